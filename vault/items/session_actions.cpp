/*
 * Condenses raw file actions into a shorter list in a single forward pass. At each position
 * FoldSessionActions tries its patterns from the longest to the shortest; a match consumes all its
 * steps and yields at most one record. What matches nothing is handled alone: most steps on
 * temporary files are dropped, and the rest get their plain text unless they repeat the last
 * output record.
 */
#include "vault/items/session_actions.h"

#include <initializer_list>
#include <string_view>

namespace Varnock {
namespace {

constexpr std::string_view kTempSuffix = "~ZR.TMP";
constexpr std::string_view kNewFolder = "New folder";

struct Step {
    int32_t code;
    bool temp;  // the path is X followed by "~ZR.TMP", else X itself
};

// Whether the actions from `at` are exactly the steps on path X.
bool Matches(const std::vector<SessionActionRecord>& r, size_t at, const std::string& x,
             std::initializer_list<Step> steps) {
    const std::string temp = x + std::string(kTempSuffix);
    size_t i = at;
    for (const Step& step : steps) {
        // The index is not checked here, so callers first make sure that the list holds as many
        // records from `at` as there are steps.
        if (r[i].action_code != step.code || r[i].path != (step.temp ? temp : x)) return false;
        ++i;
    }
    return true;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The first "~ZR.TMP" in the path is where the path ends.
bool IsTempPath(std::string_view path) {
    // "a~ZR.TMP" qualifies and "a~ZR.TMP.bak" does not. "a~ZR.TMPb~ZR.TMP" does not either,
    // because the first match ends before the path does.
    size_t at = path.find(kTempSuffix);
    return at != std::string_view::npos && at + kTempSuffix.size() == path.size();
}

SessionActionRecord Folded(const SessionActionRecord& first, int32_t code, const char* text) {
    // Starting from a copy keeps the first step's path and time. Callers overwrite the path when
    // the result belongs to another file.
    SessionActionRecord record = first;
    record.action_code = code;
    record.action_text = text;
    return record;
}

}  // namespace

std::string ActionText(int32_t code) {
    switch (code) {
        case kActionCreated:
            return "Created";
        case kActionRemoved:
            return "Removed";
        case kActionDownloaded:
            return "Downloaded";
        case kActionModified:
        case kActionWritten:
            return "Modified";
        case kActionMoved:
            return "Moved";
        case kActionCopied:
            return "Copied";
        case kActionTo:
            return "To";
        default:
            return "Unknown";
    }
}

void FoldSessionActions(const std::vector<SessionActionRecord>& r, std::vector<SessionActionRecord>& out) {
    const size_t n = r.size();
    size_t u = 0;
    while (u < n) {
        const std::string& x = r[u].path;
        // An edit through a temporary copy: copy X to the temporary file, modify and write that,
        // move it back to X. The two patterns differ only in whether the download of X is recorded
        // before or after the copy. This must be tried before the two-step copy rule below, which
        // would swallow the start of the second form.
        if (u + 6 < n &&
            (Matches(r, u, x,
                     {{3, false}, {7, false}, {8, true}, {4, true}, {5, true}, {6, true}, {8, false}}) ||
             Matches(r, u, x,
                     {{7, false}, {8, true}, {3, false}, {4, true}, {5, true}, {6, true}, {8, false}}))) {
            out.push_back(Folded(r[u], kActionModified, "Updated"));
            u += 7;
            continue;
        }
        // Here the first record has the temporary path, so the real path is taken from the fourth.
        // Created, written and moved "a.txt~ZR.TMP", then to "a.txt", becomes one "Uploaded" for
        // "a.txt".
        if (u + 3 < n && Matches(r, u, r[u + 3].path, {{1, true}, {5, true}, {6, true}, {8, false}})) {
            SessionActionRecord record = Folded(r[u], kActionCreated, "Uploaded");
            record.path = r[u + 3].path;
            out.push_back(std::move(record));
            u += 4;
            continue;
        }
        // A folder created under the default name and then renamed. The result carries the new
        // name from the third record but the time of the creation.
        if (u + 2 < n && r[u].action_code == kActionCreated && EndsWith(x, kNewFolder) &&
            Matches(r, u + 1, x, {{6, false}}) && r[u + 2].action_code == kActionTo) {
            SessionActionRecord record = Folded(r[u], r[u].action_code, "Created");
            record.path = r[u + 2].path;
            out.push_back(std::move(record));
            u += 3;
            continue;
        }
        if (u + 1 < n && Matches(r, u, x, {{1, false}, {5, false}})) {
            out.push_back(Folded(r[u], r[u].action_code, "Created"));
            u += 2;
            continue;
        }
        if (u + 1 < n && Matches(r, u, x, {{7, false}, {8, true}})) {
            u += 2;  // a copy to the temporary file
            continue;
        }
        // `x` refers to the record itself, not to the index, so it stays valid after `u` moves on;
        // `r[u - 1]` below is that same record.
        const int32_t code = r[u].action_code;
        ++u;
        // Moves, copies and their targets are kept even on a temporary path, so that a move or
        // copy and the "To" after it are not torn apart.
        if (IsTempPath(x) && code != kActionMoved && code != kActionCopied && code != kActionTo) continue;
        SessionActionRecord record = Folded(r[u - 1], code, "");
        record.action_text = ActionText(code);
        // Texts are compared, not codes, so codes 4 and 5 in a row on one path give a single
        // "Modified" with the time of the first. The last record may also be one that was in `out`
        // before the call.
        if (!out.empty() && out.back().path == record.path && out.back().action_text == record.action_text)
            continue;
        out.push_back(std::move(record));
    }
}

}  // namespace Varnock
