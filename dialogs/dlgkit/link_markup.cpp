/*
 * Parses link markup in one pass from left to right into text runs and a list of links; each run
 * carries the index of its link, or -1. A "<" that starts no recognised tag is copied as text, so
 * malformed input still yields a result instead of an error. Only one anchor can be open at a
 * time, which makes "<a" inside an anchor plain text.
 */
#include "dialogs/dlgkit/link_markup.h"

namespace Dlgkit {
namespace {

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

wchar_t Lower(wchar_t c) {
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
}

// `at` must not exceed the text's size, since the subtraction is unsigned. `prefix` must be given
// in lower case, because only the text is lowered.
bool StartsWithNoCase(std::wstring_view text, size_t at, std::wstring_view prefix) {
    if (text.size() - at < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[at + i]) != prefix[i]) return false;
    return true;
}

// The href and id of an opening anchor, from the text between "<a" and ">".
LinkMarkupItem ParseAttributes(std::wstring_view tag) {
    LinkMarkupItem item;
    size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && IsSpace(tag[i])) ++i;
        size_t nameStart = i;
        while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != L'=') ++i;
        std::wstring name;
        for (size_t k = nameStart; k < i; ++k) name.push_back(Lower(tag[k]));
        while (i < tag.size() && IsSpace(tag[i])) ++i;
        std::wstring value;
        if (i < tag.size() && tag[i] == L'=') {
            ++i;
            while (i < tag.size() && IsSpace(tag[i])) ++i;
            if (i < tag.size() && (tag[i] == L'"' || tag[i] == L'\'')) {
                wchar_t quote = tag[i++];
                size_t close = tag.find(quote, i);
                // A quote left open takes the rest of the tag. The position then ends one past the
                // tag's size, which the `i < tag.size()` tests tolerate.
                if (close == std::wstring_view::npos) close = tag.size();
                value = tag.substr(i, close - i);
                i = close + 1;
            } else {
                size_t valueStart = i;
                while (i < tag.size() && !IsSpace(tag[i])) ++i;
                value = tag.substr(valueStart, i - valueStart);
            }
        }
        // Other attributes are read and dropped. When a name is repeated, the last value wins.
        if (name == L"href")
            item.href = value;
        else if (name == L"id")
            item.id = value;
        if (name.empty() && i < tag.size()) ++i;  // a stray "=": move on
    }
    return item;
}

// The end of the quoted-aware tag that starts at `open` ("<"), or npos.
size_t TagEnd(std::wstring_view text, size_t open) {
    wchar_t quote = 0;
    for (size_t i = open + 1; i < text.size(); ++i) {
        wchar_t c = text[i];
        // Inside quotes both ">" and "<" are ordinary characters: for <a id=">"> the result is 9,
        // the final bracket, not 7.
        if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == L'"' || c == L'\'') {
            quote = c;
        } else if (c == L'>') {
            return i;
        } else if (c == L'<') {
            return std::wstring_view::npos;  // a new tag begins: this one never closed
        }
    }
    return std::wstring_view::npos;
}

}  // namespace

std::wstring LinkMarkup::PlainText() const {
    std::wstring text;
    for (const LinkMarkupRun& run : runs) text += run.text;
    return text;
}

// For example, Go <a id="x">here</a>. gives the runs "Go " with -1, "here" with 0 and "." with -1,
// and one link whose id is x.
LinkMarkup ParseLinkMarkup(std::wstring_view text) {
    LinkMarkup markup;
    int open = -1;  // the anchor being read
    auto append = [&](std::wstring_view part) {
        if (part.empty()) return;
        // Text is joined to the last run while the link stays the same, so "a < b", appended in
        // three parts, ends as one run.
        if (markup.runs.empty() || markup.runs.back().link != open)
            markup.runs.push_back({std::wstring(), open});
        markup.runs.back().text.append(part);
    };
    size_t i = 0;
    while (i < text.size()) {
        size_t lt = text.find(L'<', i);
        if (lt == std::wstring_view::npos) {
            append(text.substr(i));
            break;
        }
        append(text.substr(i, lt - i));
        // The character after "<a" is checked so that a tag such as <abbr> stays text.
        if (open < 0 && StartsWithNoCase(text, lt, L"<a") && lt + 2 < text.size() &&
            (IsSpace(text[lt + 2]) || text[lt + 2] == L'>')) {
            size_t end = TagEnd(text, lt);
            if (end != std::wstring_view::npos) {
                markup.links.push_back(ParseAttributes(text.substr(lt + 2, end - lt - 2)));
                open = static_cast<int>(markup.links.size()) - 1;
                // An anchor with no text still counts as a link: give it a run.
                markup.runs.push_back({std::wstring(), open});
                i = end + 1;
                continue;
            }
        } else if (open >= 0 && StartsWithNoCase(text, lt, L"</a>")) {
            open = -1;
            i = lt + 4;
            continue;
        }
        // Only the "<" is consumed. Scanning resumes right behind it, so an anchor following an
        // unknown tag is still found.
        append(text.substr(lt, 1));
        i = lt + 1;
    }
    // Runs left empty by anchors with no text are dropped; the links stay.
    std::vector<LinkMarkupRun> runs;
    // Only runs are removed, so link indexes stay valid. Two plain runs can end up side by side,
    // as in x<a></a>y.
    for (LinkMarkupRun& run : markup.runs)
        if (!run.text.empty()) runs.push_back(std::move(run));
    markup.runs = std::move(runs);
    return markup;
}

}  // namespace Dlgkit
