// A token client where no toolkit application runs (a host that is no wx
// program, or a unit test): its dialog-library bracket starts and ends the
// library around its own work.
#include "account/token_client.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include "dialogs/dlgkit/library_bracket.h"

namespace {

TEST(TokenClientWithoutApplication, BuildsAndGoes) {
    ASSERT_EQ(nullptr, wxAppConsole::GetInstance());
    {
        Dlgkit::DialogLibraryBracket bracket;
        EXPECT_TRUE(bracket.Ready());
        EXPECT_NE(nullptr, wxAppConsole::GetInstance());
        Dlgkit::DialogLibraryBracket nested;  // skipped: the outer one runs the library
        EXPECT_TRUE(nested.Ready());
    }
    EXPECT_EQ(nullptr, wxAppConsole::GetInstance());
    {
        Varnock::TokenClient client;
        client.SetParentWindow(nullptr);
        EXPECT_EQ(nullptr, client.windowHost->dialogParent);
        EXPECT_EQ(&client.windowHost->messageSink, client.vaultClient.message_sink);
    }
    EXPECT_EQ(nullptr, wxAppConsole::GetInstance());
}

}  // namespace
