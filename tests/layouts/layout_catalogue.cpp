/*
 * Holds a table of recipes for building dialogs and walks it to show each dialog on screen, page
 * by page. AllLayouts pairs names with factories, and no window exists until a factory is called.
 * ForEachLayoutView calls the factories in table order, shows each dialog, waits for it to settle,
 * and hands the caller one view per notebook page, or a single view if FindNotebook finds none. A
 * dialog is destroyed before the next one is built, so the pointers in a view are good only during
 * the callback.
 */
#include "tests/layouts/layout_catalogue.h"

#include <wx/notebook.h>

#include "dialogs/layouts/ask_for_registration.h"
#include "dialogs/layouts/change_pin.h"
#include "dialogs/layouts/change_soft_token.h"
#include "dialogs/layouts/choose_flash_unlock.h"
#include "dialogs/layouts/clear_token.h"
#include "dialogs/layouts/create_groups.h"
#include "dialogs/layouts/custom_mass_storage.h"
#include "dialogs/layouts/duplicate_selector.h"
#include "dialogs/layouts/duplicate_token.h"
#include "dialogs/layouts/edit_group.h"
#include "dialogs/layouts/item_properties.h"
#include "dialogs/layouts/lock_personalize.h"
#include "dialogs/layouts/manage_logs.h"
#include "dialogs/layouts/master_menu.h"
#include "dialogs/layouts/modify_certificates.h"
#include "dialogs/layouts/modify_token.h"
#include "dialogs/layouts/personalize_desc.h"
#include "dialogs/layouts/personalize_pin.h"
#include "dialogs/layouts/personalize_pq.h"
#include "dialogs/layouts/piv_admin.h"
#include "dialogs/layouts/policy_properties.h"
#include "dialogs/layouts/policy_request_client.h"
#include "dialogs/layouts/portal_pin_prompt.h"
#include "dialogs/layouts/register_token.h"
#include "dialogs/layouts/remote_mgr.h"
#include "dialogs/layouts/session_history.h"
#include "dialogs/layouts/sync_master_groups.h"
#include "dialogs/layouts/vault_properties.h"
#include "tests/layouts/real_input.h"

namespace {

// The factory captures the title pointer, not its text, so the characters must outlive the table;
// the string literals passed below do.
template <typename Dialog>
CataloguedLayout Entry(const char* name, const char* title) {
    // The raw pointer goes straight into a unique_ptr of the base type. Deleting through wxDialog
    // works because wx windows have virtual destructors.
    return {name, [title] { return std::unique_ptr<wxDialog>(new Dialog(nullptr, title)); }};
}

// The layouts whose implementations pass a size (always the default one).
template <typename Dialog>
CataloguedLayout SizedEntry(const char* name, const char* title) {
    return {name, [title] { return std::unique_ptr<wxDialog>(new Dialog(nullptr, title, wxDefaultSize)); }};
}

}  // namespace

const std::vector<CataloguedLayout>& AllLayouts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good. The names also form the keys of kSpacings in the geometry test, so a new entry here
    // needs its rows there too.
    static const std::vector<CataloguedLayout> layouts = {
        Entry<PortalPinPrompt>("PortalPinPrompt", "Enter USB token PIN"),
        Entry<ChangeSoftToken>("ChangeSoftToken", "Change Soft-Token PIN"),
        Entry<PolicyRequestClient>("PolicyRequestClient", "Requesting Management Policy"),
        Entry<RemoteMgr>("RemoteMgr", "Remote USB token Management"),
        SizedEntry<ChangePin>("ChangePin", "Change USB token PIN"),
        SizedEntry<PersonalizePin>("PersonalizePin", "Personalize USB token (Step 1 of 3)"),
        SizedEntry<PersonalizePq>("PersonalizePq", "Personalize USB token (Step 2 of 3)"),
        SizedEntry<PersonalizeDesc>("PersonalizeDesc", "Personalize USB token (Step 3 of 3)"),
        Entry<AskForRegistration>("AskForRegistration", "USB token Registration Needed"),
        SizedEntry<MasterMenu>("MasterMenu", "USB token Management Menu"),
        SizedEntry<CreateGroups>("CreateGroups", "Master Group List"),
        Entry<EditGroup>("EditGroup", "Edit USB token Group"),
        Entry<SyncMasterGroups>("SyncMasterGroups", "Synchronize Master Group Names"),
        SizedEntry<ClearToken>("ClearToken", "Clear a USB token"),
        SizedEntry<RegisterToken>("RegisterToken", "USB token Registration"),
        Entry<CustomMassStorage>("CustomMassStorage", "Customize Built-in Flash Disk"),
        SizedEntry<DuplicateToken>("DuplicateToken", "Duplicate a USB token"),
        SizedEntry<ModifyToken>("ModifyToken", "USB token Modification"),
        Entry<ChooseFlashUnlock>("ChooseFlashUnlock", "Unlock USB token Flash"),
        SizedEntry<ModifyCertificates>("ModifyCertificates", "Manage Built-in Smart Card"),
        Entry<PolicyProperties>("PolicyProperties", "Remote Management Policy"),
        Entry<LockPersonalize>("LockPersonalize", "Lock USB token Personalization"),
        Entry<ManageLogs>("ManageLogs", "Remote Management History"),
        SizedEntry<PivAdmin>("PivAdmin", "PIV Card Management Settings"),
        Entry<VaultProperties>("VaultProperties", "Encrypted Vault Properties"),
        Entry<SessionHistory>("SessionHistory", "Encrypted Vault Session History"),
        Entry<ItemProperties>("ItemProperties", "USB security token Properties"),
        Entry<DuplicateSelector>("DuplicateSelector", "Select Duplicate USB tokens"),
    };
    return layouts;
}

wxNotebook* FindNotebook(wxWindow* dialog) {
    // Looks at direct children only, so a notebook nested inside a panel is not found; the first
    // match wins.
    for (wxWindow* child : dialog->GetChildren())
        if (auto* notebook = dynamic_cast<wxNotebook*>(child)) return notebook;
    return nullptr;
}

void ForEachLayoutView(const std::function<void(const LayoutView&)>& look) {
    for (const CataloguedLayout& layout : AllLayouts()) {
        std::unique_ptr<wxDialog> dialog = layout.make();
        // As the implementations do; it also gives the window a known place
        // on a screen with no window manager.
        dialog->Centre(wxBOTH);
        // Show returns at once, unlike ShowModal, so the wait below has to come before the caller
        // measures or draws anything.
        dialog->Show();
        RealInput::RunUntil([&] { return dialog->IsShownOnScreen(); });
        RealInput::Settle();
        wxNotebook* notebook = FindNotebook(dialog.get());
        if (!notebook) {
            look({layout.name, dialog.get(), nullptr});
        } else {
            // Starts at page 0 whatever page the dialog opened on: ItemProperties opens on page 3,
            // yet its first view is "ItemProperties, General". Each page is settled after it is
            // selected and before `look` sees it.
            for (size_t i = 0; i < notebook->GetPageCount(); ++i) {
                notebook->SetSelection(i);
                RealInput::Settle();
                look({layout.name + ", " + notebook->GetPageText(i).ToStdString(), dialog.get(),
                      notebook->GetPage(i)});
            }
        }
        // Hiding comes while the object still exists, so events it causes can be handled before
        // the unique_ptr deletes the dialog at the end of this pass.
        dialog->Hide();
        RealInput::Settle();
    }
}
