// The certificates dialog on simulated Masters and targets: the slot lists,
// importing from PKCS#12 files made at test time, removing, the CHUID
// question, the certificate viewer, the PIV settings of the shown token, and
// targets swapped behind a question.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <wx/filedlg.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "client/certificates/certificate_helpers.h"
#include "client/certificates/certificate_view_dialog.h"
#include "client/certificates/modify_certificates_dialog.h"
#include "client/certificates/piv_admin_dialog.h"
#include "tests/client/master_fixture.h"
#include "tests/guikit/served_while_held.h"
#include "testkit/test_pfx.h"
#include "token/features/piv_objects.h"

namespace MasterTests {
namespace {

using Varnock::wxModifyCertificates;

// Lets the event loop run for `ms`: the poll's timer fires meanwhile.
void Pump(int ms) {
    // The deadline uses the steady clock, so a change of the system time can't shorten or stretch
    // the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Guikit::RunUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

// Converts the entries to UTF-8 strings, so that a whole list compares with one vector and a
// failure prints its texts.
std::vector<std::string> Items(const wxControlWithItems* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).utf8_string());
    return out;
}

// Gives each test a simulated Master setup and a temporary directory for its PKCS#12 files. The
// helpers take slot numbers as the dialog shows them, from 1, and convert to zero-based indexes
// themselves.
class ModifyCertificatesTest : public MasterDialogTest {
protected:
    void SetUp() override {
        MasterDialogTest::SetUp();
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/certificates-test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
        MasterDialogTest::TearDown();
    }

    // A certificate in slot `slot` (1 to 24), stored as a token stores it.
    static std::vector<uint8_t> Occupy(Testkit::TokenSimulator& sim, int slot, const std::string& name,
                                       const char* curve = "P-256") {
        Testkit::PfxSpec spec;
        spec.keyType = "EC";
        spec.curve = curve;
        spec.commonNames = {name};
        const std::vector<uint8_t> der = Testkit::MakeCertificateDer(spec);
        std::vector<uint8_t> packed;
        // The certificate is stored gzip-compressed, and the 1 passed to the encoder marks it so.
        // Plain DER goes with 0, as in the stored forms further down.
        Varnock::GzipCompress(packed, der.data(), der.size());
        sim.SetDataObject(SlotTag(sim, slot), Varnock::EncodeCertificateObject(packed, 1));
        return der;
    }
    static uint32_t SlotTag(const Testkit::TokenSimulator& sim, int slot) {
        // The object's tag depends on the token's version as well as the slot. The limit of 112 is
        // the one at which the slot count goes from 4 to 24, so set a simulator's version before
        // occupying its slots.
        return Varnock::PivSlotObjectTag(slot - 1, sim.Version() >= 112);
    }
    static bool SlotHolds(const Testkit::TokenSimulator& sim, int slot) {
        std::vector<uint8_t> content;
        // A missing object and an object with empty content both count as a free slot, so the
        // checks hold whichever of the two a removal leaves behind.
        return sim.DataObject(SlotTag(sim, slot), content) && !content.empty();
    }
    static void AddChuid(Testkit::TokenSimulator& sim) {
        // Tests that call this expect the "CHUID Exists" question before a write. Without the
        // object, the scripted answers would no longer line up with the boxes.
        sim.SetDataObject(Varnock::kTagChuid, {0x3E, 0x01, 0xAA});
    }

    std::string Pfx(const std::string& name, Testkit::PfxSpec spec = {}) {
        const std::string path = dir_ + "/" + name;
        Testkit::PfxContents contents;
        // A fatal ASSERT can't be used in a function that returns a value, so a failed write is
        // recorded here and the path is returned all the same.
        EXPECT_TRUE(Testkit::WritePfxFile(path, spec, contents)) << name;
        return path;
    }

    // Presses Import (or Enter in the password) with the answers; the
    // captions of the boxes it showed.
    static std::vector<std::string> Press(wxButton* button, std::vector<int> answers) {
        // The record of shown boxes keeps growing through a test. Remembering its length first
        // limits the result to the boxes of this click, in the order they appeared.
        const size_t before = Guikit::ShownMessageBoxes().size();
        Guikit::ScriptMessageBoxes(std::move(answers));
        Guikit::Click(button);
        std::vector<std::string> captions;
        for (size_t n = before; n < Guikit::ShownMessageBoxes().size(); ++n)
            captions.push_back(Guikit::ShownMessageBoxes()[n].caption.utf8_string());
        return captions;
    }
    static void Fill(wxModifyCertificates& dialog, const std::string& path, const std::string& password) {
        // ChangeValue, unlike SetValue, sends no text event, so filling the fields doesn't run
        // handlers as typing would.
        dialog.pfxFileText->ChangeValue(path);
        dialog.filePasswordText->ChangeValue(password);
    }
    // The choice lists the slots in order from 1, so slot 3 is at index 2.
    static void ChooseSlot(wxModifyCertificates& dialog, int slot) { Choose(dialog.slotChoice, slot - 1); }

    std::string dir_;
};

TEST_F(ModifyCertificatesTest, SlotListsFollowTheToken) {
    struct Case {
        int version;
        unsigned slots;
    } cases[] = {{111, 4}, {114, 24}};
    PlugMaster(0x81, 10);
    // Each pass uses a new serial number, 21 and then 22, so the second token can't be taken for
    // the first one coming back.
    uint32_t serial = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        Testkit::TokenSimulator& target = Blank(kOrdinaryKind, ++serial, c.version);
        Occupy(target, 1, "Ann");
        // Slot 2 gets a correctly framed object whose three content bytes are no certificate. It
        // must be listed as unexpected data and count as occupied, which makes slot 3 the first
        // empty one.
        target.SetDataObject(SlotTag(target, 2),
                             {0x70, 0x03, 0x01, 0x02, 0x03, 0x71, 0x01, 0x00, 0xFE, 0x00});
        Plug(target);
        wxModifyCertificates dialog(nullptr, MasterToken());
        Guikit::RunModal(dialog, [&] {
            EXPECT_EQ(Items(dialog.certificateList),
                      (std::vector<std::string>{" 1. Ann - ECC P256", " 2. Unexpected certificate data"}));
            ASSERT_EQ(dialog.slotChoice->GetCount(), c.slots);
            EXPECT_EQ(dialog.slotChoice->GetString(2), " 3. Empty slot");
            EXPECT_EQ(dialog.slotChoice->GetSelection(), 2) << "the first empty slot";
            EXPECT_EQ(Label(dialog.currentStatusText), "Not yet registered");
            if (c.version == 114) PictureIfAsked(&dialog, "modify_certificates");
            // The choice stays while the token stays, through reader changes.
            ChooseSlot(dialog, 4);
            Testkit::TokenSimulator& other = Blank(kOrdinaryKind, 90);
            Plug(other);
            // The waits after plugging and after unplugging let the poll see the second token come
            // and go as two separate changes.
            Pump(700);
            Unplug(other);
            Pump(700);
            EXPECT_EQ(dialog.slotChoice->GetSelection(), 3);
            EXPECT_EQ(Items(dialog.certificateList).size(), 2u);
            // Pulled out: nothing to list or act on.
            Unplug(target);
            // The dialog learns of the removal from its poll, so the empty list is waited for. The
            // other checks follow once that update has been seen.
            EXPECT_TRUE(WaitFor([&] { return dialog.certificateList->IsEmpty(); }));
            EXPECT_EQ(dialog.slotChoice->GetCount(), 0u);
            EXPECT_EQ(Label(dialog.targetText), "Please connect a USB token...");
            EXPECT_EQ(Label(dialog.currentStatusText), "None");
            EXPECT_FALSE(dialog.importButton->IsEnabled());
            EXPECT_FALSE(dialog.viewButton->IsEnabled());
            EXPECT_FALSE(dialog.removeButton->IsEnabled());
            Guikit::Click(dialog.closeButton);
        });
    }
}

TEST_F(ModifyCertificatesTest, ImportWritesKeyAndCertificate) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& target = Registered(kOrdinaryKind, 20, "Pupil");
    // With a CHUID on the token, the import has to ask before it writes, which gives the test a
    // point at which to decline.
    AddChuid(target);
    Testkit::PfxSpec spec;
    spec.rsaBits = 2048;
    spec.commonNames = {"Pupil Key"};
    const std::string path = Pfx("pupil.pfx", spec);
    wxModifyCertificates dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        // Nothing is stored yet, so the first empty slot is slot 1. Slot 3 is then chosen to show
        // that the import follows the choice and not the default.
        EXPECT_EQ(dialog.slotChoice->GetSelection(), 0);
        ChooseSlot(dialog, 3);
        Fill(dialog, path, "secret");
        // Declining the CHUID question writes nothing.
        EXPECT_EQ(Press(dialog.importButton, {wxNO}), std::vector<std::string>{"CHUID Exists"});
        EXPECT_FALSE(SlotHolds(target, 3));
        // Enter in the password field imports.
        Guikit::ScriptMessageBoxes({wxYES, wxOK});
        Guikit::Fire(dialog.filePasswordText, wxEVT_TEXT_ENTER);
        EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Import Complete");
        // The password must not stay in the field after a successful import.
        EXPECT_TRUE(dialog.filePasswordText->IsEmpty());
        EXPECT_EQ(Items(dialog.certificateList), std::vector<std::string>{" 3. Pupil Key - RSA-2048"});
        EXPECT_EQ(dialog.slotChoice->GetSelection(), 0) << "read again: the first empty slot";
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_TRUE(SlotHolds(target, 3));
    const auto& keys = target.Features().pivKeys;
    // Key references count slots from zero, so 2 is slot 3, the same slot whose certificate object
    // was checked above.
    const auto key = keys.find(Varnock::PivSlotKeyReference(2, true));
    ASSERT_NE(key, keys.end());
    EXPECT_EQ(key->second.algorithm, Varnock::kPivRsa2048);
    // The key came from the file, so the token must not record it as one generated on the token
    // itself.
    EXPECT_FALSE(key->second.generated);
}

TEST_F(ModifyCertificatesTest, ImportRefusals) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& target = Registered(kOrdinaryKind, 20, "Pupil");
    // The version is set before Occupy, which picks the object's tag by it, and before the dialog
    // opens, which then offers 4 slots.
    target.SetVersion(111);  // RSA-1024 only
    Occupy(target, 1, "Old");
    Testkit::PfxSpec rsa2048;
    const std::string big = Pfx("big.pfx", rsa2048);
    Testkit::PfxSpec noKey;
    noKey.withKey = false;
    const std::string certificateOnly = Pfx("certificate.pfx", noKey);
    const std::string text = dir_ + "/text.pfx";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the dialog reads it.
    std::ofstream(text) << "not a PKCS#12 file";
    wxModifyCertificates dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        ASSERT_EQ(dialog.slotChoice->GetCount(), 4u);
        ChooseSlot(dialog, 1);
        Fill(dialog, big, "secret");
        // The same file and password give "Unsupported Key Type" for a free slot in the last case
        // below. Getting this caption instead shows that the occupied slot is noticed before the
        // key type is judged.
        EXPECT_EQ(Press(dialog.importButton, {wxOK}), std::vector<std::string>{"Certificate Slot in Use"});
        ChooseSlot(dialog, 2);
        // Each case must end in exactly one box. A file that isn't PKCS#12 at all gets the same
        // caption as a wrong password, and the password field is the one handed back in both.
        struct Case {
            std::string path, password, caption;
            wxTextCtrl* selected;  // the field given back to the user, all selected
        } cases[] = {
            {"", "secret", "No PFX File Specified", nullptr},
            {dir_ + "/missing.pfx", "secret", "Invalid PFX File", dialog.pfxFileText},
            {text, "secret", "Password Incorrect", dialog.filePasswordText},
            {big, "wrong", "Password Incorrect", dialog.filePasswordText},
            {certificateOnly, "secret", "No Private Key with Certificate", dialog.pfxFileText},
            {big, "secret", "Unsupported Key Type", nullptr},
        };
        for (const Case& c : cases) {
            Fill(dialog, c.path, c.password);
            EXPECT_EQ(Press(dialog.importButton, {wxOK}), std::vector<std::string>{c.caption}) << c.path;
            if (c.selected) {
                long from = 0, to = 0;
                c.selected->GetSelection(&from, &to);
                // The selection has to span the whole text. The check that its end is above zero
                // rules out an empty field, where 0 to 0 would also match.
                EXPECT_EQ(to - from, static_cast<long>(c.selected->GetValue().size())) << c.caption;
                EXPECT_GT(to, 0) << c.caption;
            }
        }
        // The last box belongs to the last case, the RSA-2048 key, and its text must name the size
        // this token version does take.
        EXPECT_NE(Guikit::ShownMessageBoxes().back().message.Find("Only RSA-1024"), wxNOT_FOUND);
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_FALSE(SlotHolds(target, 2));
}

TEST_F(ModifyCertificatesTest, TokenOfAnotherMasterIsOnlyListed) {
    PlugMaster(0x81, 10);
    // The token is blank, not registered with the plugged Master. Its certificates may be listed,
    // but both ways of changing them must be refused.
    Testkit::TokenSimulator& stranger = Blank(kOrdinaryKind, 20);
    Occupy(stranger, 1, "Ann");
    Plug(stranger);
    const std::string path = Pfx("ann.pfx");
    wxModifyCertificates dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        dialog.certificateList->SetSelection(0);
        // Removal asks its own question first and checks the registration after a yes, so two
        // boxes appear here where import shows one.
        EXPECT_EQ(Press(dialog.removeButton, {wxYES, wxOK}),
                  (std::vector<std::string>{"Removing Certificate", "Missing Registered Master"}));
        // No slot is chosen here: slot 1 is occupied, so the default is slot 2, the one checked at
        // the end.
        Fill(dialog, path, "secret");
        EXPECT_EQ(Press(dialog.importButton, {wxOK}), std::vector<std::string>{"Missing Registered Master"});
        EXPECT_NE(Guikit::ShownMessageBoxes().back().message.Find("import a certificate"), wxNOT_FOUND);
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_TRUE(SlotHolds(stranger, 1));
    EXPECT_FALSE(SlotHolds(stranger, 2));
}

TEST_F(ModifyCertificatesTest, RemoveClearsTheSlot) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& target = Registered(kOrdinaryKind, 20, "Pupil");
    Occupy(target, 1, "Ann");
    Occupy(target, 5, "Bob", "P-384");
    AddChuid(target);
    wxModifyCertificates dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        // No row is selected when the dialog opens, so removal stops before it asks anything.
        EXPECT_EQ(Press(dialog.removeButton, {wxOK}),
                  std::vector<std::string>{"No Certificate Slot Selected"});
        EXPECT_NE(Guikit::ShownMessageBoxes().back().message.Find("to remove its"), wxNOT_FOUND);
        // The list holds occupied slots only, so the row is not the slot number: row 0 is slot 1
        // and row 1 is slot 5.
        dialog.certificateList->SetSelection(1);
        EXPECT_EQ(Press(dialog.removeButton, {wxNO}), std::vector<std::string>{"Removing Certificate"});
        // Either question can stop the removal. Here the first is accepted and the second
        // declined, and the slot must still hold its certificate.
        EXPECT_EQ(Press(dialog.removeButton, {wxYES, wxNO}),
                  (std::vector<std::string>{"Removing Certificate", "CHUID Exists"}));
        EXPECT_TRUE(SlotHolds(target, 5));
        // A completed removal shows no closing message, unlike an import, so the two questions are
        // all the boxes there are.
        EXPECT_EQ(Press(dialog.removeButton, {wxYES, wxYES}),
                  (std::vector<std::string>{"Removing Certificate", "CHUID Exists"}));
        EXPECT_EQ(Items(dialog.certificateList), std::vector<std::string>{" 1. Ann - ECC P256"});
        // The slot choice is refreshed together with the list, and index 4 is slot 5, now offered
        // as empty.
        EXPECT_EQ(dialog.slotChoice->GetString(4), " 5. Empty slot");
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_FALSE(SlotHolds(target, 5));
    EXPECT_TRUE(SlotHolds(target, 1));
}

// The card's write runs on a worker: with the token holding its first
// command of the write, the windows go on serving events.
TEST_F(ModifyCertificatesTest, AWriteServesEventsWhileTheTokenHoldsIt) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& target = Registered(kOrdinaryKind, 20, "Pupil");
    Occupy(target, 5, "Bob");
    AddChuid(target);
    // The transmit hook can run on the worker's thread while the user-interface thread sets and
    // reads these flags, so they are atomic.
    std::atomic<bool> writing{false}, held{false}, released{false};
    Pcsc().OnTransmit([&] {
        // Commands sent before the write pass through and leave held untouched, because writing is
        // tested first. After that, exchange returns false just once, so the first command of the
        // write waits and later ones go on.
        if (!writing || held.exchange(true)) return;
        while (!released) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    wxModifyCertificates dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        dialog.certificateList->SetSelection(0);
        // The first callback tells the helper that the token is holding a command, the second lets
        // it go. It is set up before the click, because the click starts the write.
        Guikit::ServedWhileHeld hold([&] { return held.load(); }, [&] { released = true; });
        // The write starts once the last question is answered.
        Guikit::ScriptMessageBoxes({wxYES});
        // The answer to the second question also sets writing. Commands sent earlier, while the
        // dialog still reads or asks, are therefore not held.
        Guikit::ScriptMessageBoxAction(wxYES, [&] { writing = true; }, 0);
        Guikit::Click(dialog.removeButton);
        EXPECT_TRUE(hold.Arrived());
        EXPECT_TRUE(hold.Served()) << "the write ran on the user-interface thread";
        Guikit::Click(dialog.closeButton);
    });
    // The hook refers to local variables of this test, so it is taken off before they go out of
    // scope.
    Pcsc().OnTransmit(nullptr);
    EXPECT_FALSE(SlotHolds(target, 5));
}

TEST_F(ModifyCertificatesTest, TokenSwappedBehindTheQuestionIsNotWritten) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& first = Registered(kOrdinaryKind, 20, "First");
    Testkit::TokenSimulator& second = Registered(kOrdinaryKind, 21, "Second");
    // The second token needs its registration but must be absent at the start, so that the dialog
    // shows the first one.
    Unplug(second);
    Occupy(first, 1, "Ann");
    // Both tokens have a certificate in slot 1. A removal that went by slot number alone would
    // succeed on the second token, and the check at the end would catch it.
    Occupy(second, 1, "Bob");
    wxModifyCertificates dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        dialog.certificateList->SetSelection(0);
        std::vector<std::string> captions;
        // A hook of its own replaces the scripted answers, because the swap has to happen while
        // the question is open. The previous hook is kept and put back after the click, before the
        // captured captions go away.
        MessageBoxHook script = SetMessageBoxHook([&](const MessageBoxRequest& box) {
            captions.push_back(box.caption.utf8_string());
            if (box.caption == "Removing Certificate") {
                // The question stays up while the poll's timer fires: the
                // token asked about is swapped for another.
                Unplug(first);
                Plug(second);
                // The wait is long enough for the dialog to notice the swap, so the yes arrives
                // when another token is already plugged.
                Pump(1500);
                return wxYES;
            }
            return wxOK;
        });
        Guikit::Click(dialog.removeButton);
        SetMessageBoxHook(script);
        EXPECT_EQ(captions, (std::vector<std::string>{"Removing Certificate", "USB token Not Found"}));
        Guikit::Click(dialog.closeButton);
    });
    EXPECT_TRUE(SlotHolds(second, 1)) << "a token nobody was asked about";
    EXPECT_TRUE(SlotHolds(first, 1));
}

TEST_F(ModifyCertificatesTest, ViewOpensTheViewerOverTheDialog) {
    PlugMaster(0x81, 10);
    // A blank token is enough here, since viewing changes nothing on it and needs no registration.
    Testkit::TokenSimulator& target = Blank(kOrdinaryKind, 20);
    Occupy(target, 2, "Ann Viewer", "P-384");
    Plug(target);
    wxModifyCertificates dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        EXPECT_EQ(Press(dialog.viewButton, {wxOK}), std::vector<std::string>{"No Certificate Slot Selected"});
        dialog.certificateList->SetSelection(0);
        bool shown = false;
        // The handler has to be in place before the click: the click opens the viewer modally and
        // returns once the handler has closed it.
        Guikit::OnNextModal([&](wxDialog& view) {
            auto* viewer = dynamic_cast<Varnock::wxCertificateView*>(&view);
            // A failed ASSERT leaves the handler only, not the whole test. The shown flag, set
            // after it, is what proves that the right dialog appeared.
            ASSERT_NE(viewer, nullptr);
            shown = true;
            EXPECT_EQ(viewer->GetParent(), &dialog);
            EXPECT_NE(viewer->subjectText->GetLabelText().Find("CN = Ann Viewer"), wxNOT_FOUND);
            EXPECT_EQ(viewer->keyText->GetLabelText(), "EC P-384 (384 bits)");
            PictureIfAsked(viewer, "certificate_view");
            Guikit::Click(viewer->closeButton);
        });
        Guikit::Click(dialog.viewButton);
        EXPECT_TRUE(shown);
        Guikit::Click(dialog.closeButton);
    });
}

TEST_F(ModifyCertificatesTest, ViewerTakesEveryStoredForm) {
    Testkit::PfxSpec spec;
    spec.commonNames = {"Stored Form"};
    const std::vector<uint8_t> der = Testkit::MakeCertificateDer(spec);
    std::vector<uint8_t> packed;
    Varnock::GzipCompress(packed, der.data(), der.size());
    // Covers both wrapped forms, compressed and plain, and a certificate stored without a wrapper.
    // The two that must not open the viewer are a wrapper around bytes that are no certificate and
    // an empty object.
    struct Case {
        const char* name;
        std::vector<uint8_t> stored;
        bool shown;
    } cases[] = {
        {"gzip in 70", Varnock::EncodeCertificateObject(packed, 1), true},
        {"DER in 70", Varnock::EncodeCertificateObject(der, 0), true},
        {"DER alone", der, true},
        {"no certificate", Varnock::EncodeCertificateObject({0x30, 0x01, 0x00}, 0), false},
        {"nothing", {}, false},
    };
    wxDialog owner(nullptr, wxID_ANY, "Owner");
    // The client is used without a dialog or a token, since the stored bytes are passed in
    // directly. The owner window is there to check which parent the viewer gets.
    Varnock::TokenClient client;
    client.SetParentWindow(&owner);
    for (const Case& c : cases) {
        bool shown = false;
        // A handler is set just for the forms that should open a viewer, so none is left waiting
        // for the next case.
        if (c.shown) {
            Guikit::OnNextModal([&](wxDialog& view) {
                auto* viewer = dynamic_cast<Varnock::wxCertificateView*>(&view);
                ASSERT_NE(viewer, nullptr) << c.name;
                shown = true;
                EXPECT_EQ(viewer->GetParent(), &owner) << c.name;
                EXPECT_NE(viewer->subjectText->GetLabelText().Find("CN = Stored Form"), wxNOT_FOUND)
                    << c.name;
                Guikit::Click(viewer->closeButton);
            });
        }
        client.ViewCertificate(c.stored);
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

TEST_F(ModifyCertificatesTest, BrowseFillsTheFileName) {
    PlugMaster(0x81, 10);
    const std::string path = Pfx("chosen.pfx");
    wxModifyCertificates dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        Guikit::OnNextModal([&](wxDialog& shown) {
            auto* files = dynamic_cast<wxFileDialog*>(&shown);
            ASSERT_NE(files, nullptr);
            EXPECT_EQ(files->GetParent(), &dialog);
            EXPECT_EQ(files->GetMessage(), "Choose a certificate file to import");
            EXPECT_EQ(files->GetWildcard(), "Personal Information Exchange (*.pfx;*.p12)|*.pfx;*.p12");
            // Cancelling comes first, while the field is still empty, to show that a cancelled
            // choice puts nothing into it.
            files->EndModal(wxID_CANCEL);
        });
        Guikit::Click(dialog.browseButton);
        EXPECT_TRUE(dialog.pfxFileText->IsEmpty());
        Guikit::OnNextModal([&](wxDialog& shown) {
            auto* files = dynamic_cast<wxFileDialog*>(&shown);
            ASSERT_NE(files, nullptr);
            // The path is set from inside the open chooser, and OK must wait until it reads back.
            // Ending earlier could return without the file.
            files->SetPath(path);
            // The chooser selects the file once it has read the folder.
            EXPECT_TRUE(WaitFor([&] { return files->GetPath().utf8_string() == path; }));
            files->EndModal(wxID_OK);
        });
        Guikit::Click(dialog.browseButton);
        EXPECT_EQ(dialog.pfxFileText->GetValue().utf8_string(), path);
        Guikit::Click(dialog.closeButton);
    });
}

TEST_F(ModifyCertificatesTest, PivSettingsOpenForTheShownToken) {
    PlugMaster(0x81, 10);
    Testkit::TokenSimulator& shown = Registered(kOrdinaryKind, 20, "Shown");
    // Registering leaves the token plugged in, so it is pulled out again before the dialog opens
    // and can't become the shown one.
    Testkit::TokenSimulator& later = Registered(kOrdinaryKind, 21, "Later");
    Unplug(later);
    // This is a copy taken before the settings are changed, to compare with the token's key at the
    // end.
    const std::vector<uint8_t> laterKey = later.Features().managementKey;
    wxModifyCertificates dialog(nullptr, MasterToken());
    Guikit::RunModal(dialog, [&] {
        EXPECT_NE(Label(dialog.targetText).find("Shown"), std::string::npos);
        // Listed first from now on, but not the token the dialog shows.
        Plug(later);
        Guikit::Settle();
        Guikit::OnNextModal([&](wxDialog& opened) {
            auto* settings = dynamic_cast<Varnock::wxPivAdmin*>(&opened);
            ASSERT_NE(settings, nullptr);
            EXPECT_EQ(settings->GetParent(), &dialog);
            // Setting a radio button from code sends no event, so the event is fired separately to
            // let the settings dialog react as it would to a click.
            settings->disablePivRadio->SetValue(true);
            Guikit::Fire(settings->disablePivRadio, wxEVT_RADIOBUTTON);
            Guikit::ScriptMessageBoxes({wxOK});
            Guikit::Click(settings->applyButton);
            EXPECT_EQ(Guikit::ShownMessageBoxes().back().caption, "Changes Applied");
            Guikit::Click(settings->closeButton);
        });
        Guikit::Click(dialog.pivSettingsButton);
        // Closing the settings must leave the dialog on the same token, although another one is
        // now plugged in as well.
        EXPECT_NE(Label(dialog.targetText).find("Shown"), std::string::npos);
        Guikit::Click(dialog.closeButton);
    });
    // Disabling PIV leaves the shown token without a management key, while the other token's key
    // must be unchanged. Together they prove which token the settings were applied to.
    EXPECT_TRUE(shown.Features().managementKey.empty());
    EXPECT_EQ(later.Features().managementKey, laterKey);
}

TEST_F(ModifyCertificatesTest, DifferentOperationAndMasterPulledOut) {
    PlugMaster(0x81, 10);
    wxModifyCertificates first(nullptr, MasterToken());
    // The dialog reports how it ended through its modal result, and the caller tells a wish for a
    // different operation from a lost Master by that code.
    EXPECT_EQ(Guikit::RunModal(first, [&] { Guikit::Click(first.differentOperationButton); }),
              Varnock::kDifferentOperation);
    wxModifyCertificates second(nullptr, MasterToken());
    // No button is pressed here: pulling out the Master has to close the dialog by itself, with
    // the result that asks for the operation to be repeated.
    EXPECT_EQ(Guikit::RunModal(
                  second, [&] { UnplugMaster(); }, 5),
              Varnock::kRepeatMasterOperation);
}

}  // namespace
}  // namespace MasterTests
