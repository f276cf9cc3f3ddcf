#include "vault/items/session_actions.h"

#include <gtest/gtest.h>

namespace {

using Varnock::SessionActionRecord;

struct Step {
    int code;
    const char* path;
};

struct Out {
    int code;
    const char* path;
    const char* text;
    uint64_t time;
};

TEST(SessionActionsTest, FoldsTemporaryFileSteps) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Out> expected;
    };
    const char* x = "\\docs\\a.txt";
    const char* xt = "\\docs\\a.txt~ZR.TMP";
    const Case cases[] = {
        {"update, download first",
         {{3, x}, {7, x}, {8, xt}, {4, xt}, {5, xt}, {6, xt}, {8, x}},
         {{4, x, "Updated", 1}}},
        {"update, copy first",
         {{7, x}, {8, xt}, {3, x}, {4, xt}, {5, xt}, {6, xt}, {8, x}},
         {{4, x, "Updated", 1}}},
        {"upload", {{1, xt}, {5, xt}, {6, xt}, {8, x}}, {{1, x, "Uploaded", 1}}},
        {"new folder renamed",
         {{1, "\\docs\\New folder"}, {6, "\\docs\\New folder"}, {8, "\\docs\\Reports"}},
         {{1, "\\docs\\Reports", "Created", 1}}},
        {"nine characters are no new folder",
         {{1, "ew folder"}, {6, "ew folder"}, {8, "\\b"}},
         {{1, "ew folder", "Created", 1}, {6, "ew folder", "Moved", 2}, {8, "\\b", "To", 3}}},
        {"created and written", {{1, x}, {5, x}}, {{1, x, "Created", 1}}},
        {"copy to the temporary file vanishes", {{7, x}, {8, xt}, {2, "\\b"}}, {{2, "\\b", "Removed", 3}}},
        {"repeated removal once", {{2, x}, {2, x}}, {{2, x, "Removed", 1}}},
        {"removal around a download",
         {{2, x}, {3, x}, {2, x}},
         {{2, x, "Removed", 1}, {3, x, "Downloaded", 2}, {2, x, "Removed", 3}}},
        {"lone write to a temporary file dropped", {{4, xt}}, {}},
        {"lone move of a temporary file kept", {{6, xt}}, {{6, xt, "Moved", 1}}},
        {"temporary text inside the path is no temporary file",
         {{4, "a~ZR.TMPb~ZR.TMP"}},
         {{4, "a~ZR.TMPb~ZR.TMP", "Modified", 1}}},
        {"unknown code", {{42, x}}, {{42, x, "Unknown", 1}}},
        {"update cut short",
         {{3, x}, {7, x}, {8, xt}, {4, xt}, {5, xt}, {6, xt}},
         {{3, x, "Downloaded", 1}, {6, xt, "Moved", 6}}},
    };
    for (const Case& c : cases) {
        std::vector<SessionActionRecord> raw;
        uint64_t time = 1;
        for (const Step& s : c.steps) raw.push_back({s.path, time++, s.code, ""});
        std::vector<SessionActionRecord> out;
        Varnock::FoldSessionActions(raw, out);
        ASSERT_EQ(c.expected.size(), out.size()) << c.name;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(c.expected[i].code, out[i].action_code) << c.name << " #" << i;
            EXPECT_EQ(c.expected[i].path, out[i].path) << c.name << " #" << i;
            EXPECT_EQ(c.expected[i].text, out[i].action_text) << c.name << " #" << i;
            EXPECT_EQ(c.expected[i].time, out[i].time) << c.name << " #" << i;
        }
    }
}

}  // namespace
