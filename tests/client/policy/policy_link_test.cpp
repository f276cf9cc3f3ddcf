// Policy links as handed out: the link text, the clipboard text and the mail
// draft's address, and the draft opened through the desktop's mail handler.
#include "client/policy/policy_link.h"

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/message_box/message_box.h"
#include "platform/shell_open.h"
#include "vault/status.h"
#include "token/text.h"

namespace Varnock {
namespace {

VaultLink PolicyLink(const std::string& host, int port, const std::string& value) {
    VaultLink link;
    link.kind = kVaultLinkPolicy;
    link.host = host;
    link.port = port;
    link.value = value;
    return link;
}

const std::string kNote = "Copy the whole link.";

TEST(PolicyLink, LinkAndClipboardTexts) {
    struct Case {
        VaultLink link;
        std::wstring link_text, clipboard;
    } cases[] = {
        // The default port is left out; a policy ends with a slash.
        {PolicyLink("h", 443, "03-00-00-00-00-07"), L"vnv://h/03-00-00-00-00-07/",
         L"vnv://h/03-00-00-00-00-07/"},
        {PolicyLink("h", 8443, "03-00-00-00-00-07"), L"vnv://h:8443/03-00-00-00-00-07/",
         L"vnv://h:8443/03-00-00-00-00-07/"},
        // Separators of the value are escaped; an escape already there stays.
        {PolicyLink("h", 443, "a&b?c#d"), L"vnv://h/a&b?c#d/", L"vnv://h/a%26b%3fc%23d/"},
        {PolicyLink("h", 443, "a%3fb"), L"vnv://h/a%3fb/", L"vnv://h/a%3fb/"},
        {PolicyLink("h", 443, "100%"), L"vnv://h/100%/", L"vnv://h/100%25/"},
        // Outside ASCII: one lower-case escape per UTF-8 byte.
        {PolicyLink("h", 443, "\xc3\xa4"), L"vnv://h/\u00e4/", L"vnv://h/%c3%a4/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.link_text, PolicyLinkText(c.link)) << WideToUtf8(c.link_text);
        EXPECT_EQ(c.clipboard, PolicyLinkClipboardText(c.link)) << WideToUtf8(c.link_text);
    }

    VaultLink folder;
    folder.kind = kVaultLinkFolder;
    folder.host = "h";
    folder.port = 443;
    folder.segment = "1000000002A";
    folder.rest = "\\Reports\\2026";
    EXPECT_EQ(L"vnv://h/1000000002A/Reports/2026", PolicyLinkText(folder));
    VaultLink token;
    token.kind = kVaultLinkToken;
    token.host = "h";
    token.port = 444;
    token.value = "12-00-00-00-07";
    EXPECT_EQ(L"vnv://h:444", PolicyLinkText(token));
}

TEST(PolicyLink, MailAddresses) {
    struct Case {
        const char* subject;
        const char* introduction;
        VaultLink link;
        std::wstring address;
    } cases[] = {
        // No introduction: the body starts with the link.
        {"Varnock Policy: A & B?", "", PolicyLink("h", 443, "03-00-00-00-00-07"),
         L"mailto:?subject=Varnock%20Policy:%20A%20%26%20B%3f&body=vnv://h/03-00-00-00-00-07/"
         L"%0d%0a%0d%0aCopy%20the%20whole%20link."},
        {"P", "Hi #2", PolicyLink("h", 8443, "03-00-00-00-00-07"),
         L"mailto:?subject=P&body=Hi%20%232%0d%0a%0d%0avnv://h:8443/03-00-00-00-00-07/"
         L"%0d%0a%0d%0aCopy%20the%20"
         L"whole%20link."},
        // The link's own escapes survive the mail program's unescaping.
        {"P", "", PolicyLink("h", 443, "a%3fb&c"),
         L"mailto:?subject=P&body=vnv://h/a%253fb%2526c/%0d%0a%0d%0aCopy%20the%20whole%20link."},
        {"Pr\xc3\xbc"
         "fung 50%",
         "", PolicyLink("h", 443, "7"),
         L"mailto:?subject=Pr%c3%bcfung%2050%25&body=vnv://h/7/%0d%0a%0d%0aCopy%20the%20whole%20link."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.address, PolicyMailAddress(c.subject, c.introduction, c.link, kNote)) << c.subject;
}

TEST(PolicyLink, AnEmptyLinkRecordHandsOutNothing) {
    int opened = 0;
    Platform::SetShellOpenHook([&](const std::string&) { return ++opened, 0; });
    EXPECT_EQ(kEmptyLinkRecord, SendPolicyEmail("P", "", VaultLink{}, kNote, nullptr));
    EXPECT_EQ(kEmptyLinkRecord, CopyPolicyLink(VaultLink{}));
    EXPECT_EQ(0, opened);
    Platform::SetShellOpenHook(nullptr);
}

// The desktop's default mail handler, declared in this test's own XDG
// folders: a desktop file whose program writes its argument to a file. Each
// test runs in a process of its own (GIO keeps what it read).
class MailHandler : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/policy-mail-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        root_ = pattern;
        std::filesystem::create_directories(root_ / "data/applications");
        std::filesystem::create_directories(root_ / "config");
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root_ / "data").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root_ / "config").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    void InstallHandler() {
        const auto script = root_ / "record-mail";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << Received().string() << ".part\"\n"
                              << "mv \"" << Received().string() << ".part\" \"" << Received().string()
                              << "\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        std::ofstream(root_ / "data/applications/fake-mail.desktop")
            << "[Desktop Entry]\nType=Application\nName=Fake Mail\nExec=" << script.string()
            << " %u\nMimeType=x-scheme-handler/mailto;\n";
        std::ofstream(root_ / "config/mimeapps.list")
            << "[Default Applications]\nx-scheme-handler/mailto=fake-mail.desktop\n";
    }
    std::filesystem::path Received() const { return root_ / "received.txt"; }
    // What the handler was given, once it wrote it.
    std::string WaitForMail() {
        for (int i = 0; i < 100 && !std::filesystem::exists(Received()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::stringstream text;
        text << std::ifstream(Received()).rdbuf();
        return text.str();
    }

    std::filesystem::path root_;
};

TEST_F(MailHandler, TheDraftReachesTheDefaultHandler) {
    InstallHandler();
    const VaultLink link = PolicyLink("mgmt.example", 8443, "03-00-00-00-00-07");
    ASSERT_EQ(0, SendPolicyEmail("Varnock Policy: Art & Music", "", link, kNote, nullptr));
    EXPECT_EQ(WideToUtf8(PolicyMailAddress("Varnock Policy: Art & Music", "", link, kNote)), WaitForMail());
}

// Without a mail program the user is told why, once, and the editor adds
// nothing (the result counts as told).
TEST_F(MailHandler, NoHandlerIsToldOnce) {
    std::vector<MessageBoxRequest> boxes;
    const MessageBoxHook previous = SetMessageBoxHook([&](const MessageBoxRequest& box) {
        boxes.push_back(box);
        return wxOK;
    });
    EXPECT_EQ(kCancelledByUser, SendPolicyEmail("P", "", PolicyLink("h", 443, "03-00-00-00-00-07"), kNote, nullptr));
    SetMessageBoxHook(previous);
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Operation Failed", boxes[0].caption);
    EXPECT_EQ(
        "Failed to open the email draft. No application is associated with the specified file for this "
        "operation.",
        boxes[0].message);
    EXPECT_EQ(wxOK | wxICON_ERROR, boxes[0].style);
}

}  // namespace
}  // namespace Varnock
