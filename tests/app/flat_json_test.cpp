// The sign-in server's flat JSON replies.
#include "app/flat_json.h"

#include <gtest/gtest.h>

namespace {

// `result` is 0 for a parsed object and 87 for a refused text; `map` is what the caller's map
// holds afterwards.
struct JsonCase {
    const char* name;
    std::string text;
    int result;
    ReplyMap map;
};

TEST(ParseFlatJsonObject, Table) {
    // A refused object leaves no partial result: the text with the line break has a good first
    // entry, a=1, and still ends with an empty map. An unclosed value is no error as long as a
    // brace follows: {"a":"xyz} gives xyz, while in {"a":"x}y"} the quote ends the value and the
    // brace stays in it.
    const JsonCase cases[] = {
        {"two quoted entries",
         R"({"URL":"https:\/\/x\/p","SchoolID":"12"})",
         0,
         {{"URL", "https://x/p"}, {"SchoolID", "12"}}},
        {"number, true and null keep their text",
         R"({"n":42,"t":true,"z":null})",
         0,
         {{"n", "42"}, {"t", "true"}, {"z", "null"}}},
        {"blanks and commas between entries", R"({ "a":"1" ,, "b":"2" })", 0, {{"a", "1"}, {"b", "2"}}},
        {"repeated key keeps the last", R"({"a":"1","a":"2"})", 0, {{"a", "2"}}},
        {"empty object", "{}", 0, {}},
        {"empty value", R"({"Message":""})", 0, {{"Message", ""}}},
        {"unclosed value ends at the brace", R"({"a":"xyz})", 0, {{"a", "xyz"}}},
        {"brace inside a value", R"({"a":"x}y"})", 0, {{"a", "x}y"}}},
        {"escaped slash, number, value with a comma", R"({"a":"x\/y","n":12,"c":"p,q"})", 87, {}},
        {"blank after the colon", R"({"a": "b"})", 87, {}},
        {"line break between entries", "{\"a\":\"1\",\n\"b\":\"2\"}", 87, {}},
        {"unquoted key", R"({a:"1"})", 87, {}},
        {"key without colon", R"({"a" :"1"})", 87, {}},
        {"escaped quote ends the value", R"({"a":"x\"y"})", 87, {}},
        {"nested object", R"({"a":{"b":"c"}})", 87, {}},
        {"no closing brace", R"({"a":"1")", 87, {}},
        {"html page", "<html><body>Error</body></html>", 87, {}},
        {"empty text", "", 87, {}},
    };
    for (const JsonCase& c : cases) {
        // A new map for each case, so that no entry of an earlier row can pass for a result.
        ReplyMap map;
        EXPECT_EQ(ParseFlatJsonObject(map, c.text), c.result) << c.name;
        EXPECT_EQ(map, c.map) << c.name;
    }
}

// The table starts from empty maps and cannot tell "left alone" from "emptied". Here an entry is
// present beforehand, and a text that does not begin as an object must not touch it.
TEST(ParseFlatJsonObject, TextThatIsNoObjectLeavesTheMapAsItWas) {
    ReplyMap map{{"kept", "1"}};
    EXPECT_EQ(ParseFlatJsonObject(map, "[]"), 87);
    EXPECT_EQ(map, (ReplyMap{{"kept", "1"}}));
}

TEST(ParseReplyBody, Table) {
    const struct {
        const char* name;
        std::string body;
        ReplyMap map;
    } cases[] = {
        {"object in an array of one",
         R"([{"SID":"s","SSLOCATION":"https:\/\/h\/"}])",
         {{"SID", "s"}, {"SSLOCATION", "https://h/"}}},
        {"plain object", R"({"Message":"Wrong password"})", {{"Message", "Wrong password"}}},
        {"only one bracket pair is taken off", R"([[{"a":"1"}]])", {}},
        {"html error page", "<html>500</html>", {}},
        {"failed parse empties", R"({"a":"1","b": "2"})", {}},
        {"empty body", "", {}},
    };
    for (const auto& c : cases) {
        // The old entry has to go in each case. Unlike ParseFlatJsonObject, which leaves the map
        // alone for "[]", this function empties it when the body holds no object, so a caller
        // never sees an earlier reply.
        ReplyMap map{{"stale", "x"}};
        ParseReplyBody(map, c.body);
        EXPECT_EQ(map, c.map) << c.name;
    }
}

}  // namespace
