// Hand-offs to the desktop: a failure is told once, in the one box's words.
#include "dialogs/message_box/open_address.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <string>
#include <vector>

#include "dialogs/message_box/message_box.h"
#include "platform/shell_open.h"

namespace {

// The address chooses the first sentence and the result code the second. A mailto address is
// replaced by "the email draft", which keeps its subject and body out of the box. The byte FF is
// not valid UTF-8, so that address cannot be shown and "the address" stands in for it.
TEST(OpenFailureText, NamesWhatAndWhy) {
    const struct {
        std::string address;
        int result;
        std::wstring text;
    } cases[] = {
        {"https://lessons.example/LiveSession.php?t=7", Platform::kShellOpenNoHandler,
         L"Failed to open https://lessons.example/LiveSession.php?t=7. No application is associated with the "
         L"specified file for this operation."},
        {"mailto:?subject=P&body=vnv://h/7/", Platform::kShellOpenNoHandler,
         L"Failed to open the email draft. No application is associated with the specified file for this "
         L"operation."},
        {"javascript:alert(1)", Platform::kShellOpenRefused,
         L"Failed to open javascript:alert(1). One or more parameters are incorrect."},
        {"https://x/\xff", Platform::kShellOpenRefused,
         L"Failed to open the address. One or more parameters are incorrect."},
    };
    for (const auto& c : cases) EXPECT_EQ(c.text, OpenFailureText(c.address, c.result)) << c.address;
}

TEST(OpenAddressOrTell, OneBoxForAFailureNoneForSuccess) {
    int answer = Platform::kShellOpenOk;
    std::vector<std::string> opened;
    // The hook reads answer by reference, so changing that variable between two calls changes what
    // the next opening returns.
    const Platform::ShellOpenHook previousOpen = Platform::SetShellOpenHook([&](const std::string& address) {
        opened.push_back(address);
        return answer;
    });
    std::vector<MessageBoxRequest> boxes;
    const MessageBoxHook previousBox = SetMessageBoxHook([&](const MessageBoxRequest& box) {
        boxes.push_back(box);
        return wxOK;
    });

    EXPECT_EQ(Platform::kShellOpenOk, OpenAddressOrTell("https://a.example/", nullptr));
    EXPECT_TRUE(boxes.empty());
    answer = Platform::kShellOpenNoHandler;
    EXPECT_EQ(Platform::kShellOpenNoHandler, OpenAddressOrTell("https://b.example/", nullptr));
    // The hook would still answer kShellOpenNoHandler here. Getting kShellOpenRefused, with this
    // address absent from opened below, shows that the refusal comes before the hook is reached.
    EXPECT_EQ(Platform::kShellOpenRefused, OpenAddressOrTell("file:///etc/passwd", nullptr));

    // Both hooks refer to locals of this test, so they are put back before the ASSERT below, which
    // could leave the function early.
    Platform::SetShellOpenHook(previousOpen);
    SetMessageBoxHook(previousBox);
    EXPECT_EQ((std::vector<std::string>{"https://a.example/", "https://b.example/"}), opened);
    // Three calls give two boxes: the success adds none, and each failure adds one.
    ASSERT_EQ(2u, boxes.size());
    EXPECT_EQ("Operation Failed", boxes[0].caption);
    EXPECT_EQ(wxOK | wxICON_ERROR, boxes[0].style);
    EXPECT_EQ(OpenFailureText("https://b.example/", Platform::kShellOpenNoHandler), boxes[0].message);
    EXPECT_EQ(OpenFailureText("file:///etc/passwd", Platform::kShellOpenRefused), boxes[1].message);
}

}  // namespace
