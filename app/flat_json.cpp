/*
 * Reads a sign-in reply in one forward pass: ParseReplyBody strips an array wrapper and hands the
 * rest to ParseFlatJsonObject, which cuts keys and values out by position and unescapes slashes in
 * values only. A failure midway discards the entries already read.
 */
#include "app/flat_json.h"

namespace {

constexpr int kInvalidParameter = 87;

void ReplaceEscapedSlashes(std::string& value) {
    // The search resumes after the slash just written, so a backslash left before it does not pair
    // with it again.
    for (size_t at = value.find("\\/"); at != std::string::npos; at = value.find("\\/", at + 1))
        value.replace(at, 2, "/");
}

}  // namespace

int ParseFlatJsonObject(ReplyMap& map, std::string_view text) {
    if (text.empty() || text.front() != '{' || text.back() != '}') return kInvalidParameter;
    map.clear();
    const size_t end = text.size() - 1;  // the closing brace
    size_t i = 1;
    for (;;) {
        while (i < end && (text[i] == ' ' || text[i] == ',')) ++i;
        if (i >= end) return 0;
        // In {"a":"x,y"} the value ends as x, the scan lands on y where a key's quote is due, and
        // the object is refused.
        if (text[i] != '"') break;
        size_t key_end = text.find('"', i + 1);
        if (key_end == std::string_view::npos || key_end + 1 >= text.size() || text[key_end + 1] != ':')
            break;
        std::string key(text.substr(i + 1, key_end - i - 1));
        i = key_end + 2;
        if (i < end && text[i] == '"') ++i;
        size_t value_end = i;
        while (value_end < end && text[value_end] != '"' && text[value_end] != ',') ++value_end;
        std::string value(text.substr(i, value_end - i));
        ReplaceEscapedSlashes(value);
        map[key] = std::move(value);
        i = value_end + 1;  // past the quote, comma or closing brace that ended it
    }
    map.clear();
    return kInvalidParameter;
}

void ParseReplyBody(ReplyMap& map, std::string_view body) {
    map.clear();
    if (body.empty()) return;
    if (body.front() == '[') body.remove_prefix(1);
    if (!body.empty() && body.back() == ']') body.remove_suffix(1);
    if (ParseFlatJsonObject(map, body) != 0) map.clear();
}
