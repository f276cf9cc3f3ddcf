// Replies of the sign-in server: one flat JSON object of strings, read by a
// deliberately small reader (no nesting, no escapes but "\/").
#pragma once

#include <map>
#include <string>
#include <string_view>

// Key to value, both UTF-8 as the server sent them.
using ReplyMap = std::map<std::string, std::string>;

// Fills `map` from one flat object: 0, or 87 when `text` is not such an
// object. Blanks and commas between entries are skipped; keys are quoted;
// a value runs to the next quote, comma or the closing brace, so it cannot
// hold either, and numbers, true, false and null stay as their text. A
// repeated key keeps its last value. On 87 the map is left empty, except
// that text which is not even braced leaves it untouched.
int ParseFlatJsonObject(ReplyMap& map, std::string_view text);

// A whole reply body: one leading "[" and one trailing "]" are dropped (an
// object wrapped in an array of one), then the object is parsed; anything
// that is not such an object gives an empty map.
void ParseReplyBody(ReplyMap& map, std::string_view body);
