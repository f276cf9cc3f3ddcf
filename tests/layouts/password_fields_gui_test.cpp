// The password style sits on exactly the fields that take a PIN, a password
// or a pass phrase, and on no other edit of any layout.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "dialogs/layouts/change_pin.h"
#include "dialogs/layouts/change_soft_token.h"
#include "dialogs/layouts/duplicate_token.h"
#include "dialogs/layouts/lock_personalize.h"
#include "dialogs/layouts/modify_certificates.h"
#include "dialogs/layouts/modify_token.h"
#include "dialogs/layouts/personalize_pin.h"
#include "dialogs/layouts/policy_properties.h"
#include "dialogs/layouts/policy_request_client.h"
#include "dialogs/layouts/portal_pin_prompt.h"
#include "dialogs/layouts/register_token.h"
#include "tests/layouts/layout_catalogue.h"

namespace {

using PasswordFields = std::function<std::set<wxWindow*>(wxDialog&)>;

// Makes a function that picks the password fields out of a dialog it gets later. It takes pointers
// to members, not windows, because the table below is built before any dialog exists. For
// ChangePin, three members give a set of three window pointers, read anew from each dialog passed
// in.
template <typename Dialog>
PasswordFields Fields(std::initializer_list<wxTextCtrl * Dialog::*> members) {
    // The members are copied into a vector because the array behind an initializer_list dies with
    // the expression that made it, while this function is called much later.
    return [fields = std::vector(members)](wxDialog& dialog) {
        std::set<wxWindow*> windows;
        // The cast is unchecked, so the function must be given a dialog of the type it was made
        // for. The table's key is what ties the two together.
        for (auto member : fields) windows.insert(static_cast<Dialog&>(dialog).*member);
        return windows;
    };
}

// An empty set does not skip a layout: it says that all of its edits must be plain.
PasswordFields None() {
    return [](wxDialog&) { return std::set<wxWindow*>(); };
}

// Every layout, with its password fields; the others (PersonalizePq's
// answers, PivAdmin's keys, names, descriptions, file names) are plain.
const std::map<std::string, PasswordFields> kPasswordFields = {
    {"PortalPinPrompt", Fields<PortalPinPrompt>({&PortalPinPrompt::pinEdit, &PortalPinPrompt::answerEdit})},
    {"ChangeSoftToken", Fields<ChangeSoftToken>({&ChangeSoftToken::oldPinEdit, &ChangeSoftToken::newPinEdit,
                                                 &ChangeSoftToken::verifyPinEdit})},
    {"PolicyRequestClient", Fields<PolicyRequestClient>({&PolicyRequestClient::passwordEdit})},
    {"RemoteMgr", None()},
    {"ChangePin",
     Fields<ChangePin>({&ChangePin::currentPinEdit, &ChangePin::newPinEdit, &ChangePin::verifyPinEdit})},
    {"PersonalizePin", Fields<PersonalizePin>({&PersonalizePin::pinEdit, &PersonalizePin::verifyPinEdit})},
    {"PersonalizePq", None()},
    {"PersonalizeDesc", None()},
    {"AskForRegistration", None()},
    {"MasterMenu", None()},
    {"CreateGroups", None()},
    {"EditGroup", None()},
    {"SyncMasterGroups", None()},
    {"ClearToken", None()},
    {"RegisterToken", Fields<RegisterToken>({&RegisterToken::newPinText, &RegisterToken::verifyPinText})},
    {"CustomMassStorage", None()},
    {"DuplicateToken", Fields<DuplicateToken>({&DuplicateToken::newPinText, &DuplicateToken::verifyPinText})},
    {"ModifyToken", Fields<ModifyToken>({&ModifyToken::newPinText, &ModifyToken::verifyPinText})},
    {"ChooseFlashUnlock", None()},
    {"ModifyCertificates", Fields<ModifyCertificates>({&ModifyCertificates::filePasswordText})},
    {"PolicyProperties", Fields<PolicyProperties>({&PolicyProperties::passPhraseText})},
    {"LockPersonalize",
     Fields<LockPersonalize>({&LockPersonalize::newPinText, &LockPersonalize::verifyPinText})},
    {"ManageLogs", None()},
    {"PivAdmin", None()},
    {"VaultProperties", None()},
    {"SessionHistory", None()},
    {"ItemProperties", None()},
    {"DuplicateSelector", None()},
};

// Every edit of the dialog, on its pages and inside composite controls too.
void CollectEdits(wxWindow* window, std::vector<wxTextCtrl*>& edits) {
    // Walks the window tree depth first. A child that isn't an edit is still descended into, since
    // a page or a composite control may hold edits further down.
    for (wxWindow* child : window->GetChildren()) {
        if (auto* edit = dynamic_cast<wxTextCtrl*>(child)) edits.push_back(edit);
        CollectEdits(child, edits);
    }
}

TEST(PasswordFields, ExactlyTheSecretFieldsHideWhatIsTyped) {
    for (const CataloguedLayout& layout : AllLayouts()) {
        SCOPED_TRACE(layout.name);
        auto row = kPasswordFields.find(layout.name);
        // This has to be fatal, because the code below reads the row. It also ends the whole test,
        // so layouts after the first one without a row go unchecked in that run.
        ASSERT_NE(row, kPasswordFields.end()) << "no row for this layout";
        // The dialog lives until the end of this pass. The pointers in secret and edits belong to
        // it and must not outlive it.
        std::unique_ptr<wxDialog> dialog = layout.make();
        const std::set<wxWindow*> secret = row->second(*dialog);
        std::vector<wxTextCtrl*> edits;
        CollectEdits(dialog.get(), edits);
        size_t secretSeen = 0;
        for (wxTextCtrl* edit : edits) {
            const bool isSecret = secret.count(edit) != 0;
            secretSeen += isSecret;
            // Compares in both directions. In ModifyToken, newPinText must have the flag and
            // descriptionText must not, so a missing style and a surplus one both fail.
            EXPECT_EQ(edit->HasFlag(wxTE_PASSWORD), isSecret)
                << (isSecret ? "a secret field shows what is typed" : "a plain field hides what is typed")
                << " (edit " << edit->GetRect().x << "," << edit->GetRect().y << ")";
        }
        // Catches a listed field that the walk never met, such as a null member: with two fields
        // listed and one found, 1 differs from 2.
        EXPECT_EQ(secretSeen, secret.size()) << "a password field is not an edit of the dialog";
    }
    // The loop shows that each layout has a row. Equal counts then rule out rows left behind for
    // layouts that are gone, provided the layout names are distinct.
    EXPECT_EQ(kPasswordFields.size(), AllLayouts().size());
}

}  // namespace
