// Tab order where the layout fixes it: the controls are created in the
// layout's order, and real Tab keys, as a user presses them, move the focus
// through them in that order.
#include <gtest/gtest.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <vector>

#include "dialogs/layouts/choose_flash_unlock.h"
#include "dialogs/layouts/create_groups.h"
#include "dialogs/layouts/custom_mass_storage.h"
#include "tests/layouts/real_input.h"

namespace {

std::string Name(wxWindow* w) {
    if (!w) return "nothing";
    return wxString(w->GetClassInfo()->GetClassName()).ToStdString() + " \"" + w->GetLabel().ToStdString() +
           "\"";
}

// The control that has the keyboard focus, or the control of ours that holds it.
wxWindow* FocusedControl(wxWindow* dialog) {
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w->GetParent() == dialog) return w;
    return nullptr;
}

// The dialog's controls that take the focus, in the order they were created:
// the order wx itself gives Tab where the toolkit does not sort by position.
std::vector<std::string> CreationOrder(wxWindow* dialog) {
    std::vector<std::string> names;
    for (wxWindow* child : dialog->GetChildren())
        if (child->IsShown() && child->IsEnabled() && child->AcceptsFocusFromKeyboard())
            names.push_back(Name(child));
    return names;
}

struct TabOrder {
    const char* layout;
    std::function<std::unique_ptr<wxDialog>()> make;
    // The controls Tab visits, in order, starting from the first. (Past the
    // last, GTK leaves the focus nowhere for one Tab before it starts again.)
    std::function<std::vector<wxWindow*>(wxDialog&)> order;
};

template <typename Dialog>
std::function<std::vector<wxWindow*>(wxDialog&)> Order(std::vector<wxWindow* (*)(Dialog&)> controls) {
    return [controls](wxDialog& d) {
        std::vector<wxWindow*> order;
        for (auto control : controls) order.push_back(control(static_cast<Dialog&>(d)));
        return order;
    };
}
#define MEMBER(Dialog, member) [](Dialog& d) -> wxWindow* { return d.member; }

TEST(TabOrder, TabFollowsTheLayoutsOrder) {
    const TabOrder rows[] = {
        {"CustomMassStorage", [] { return std::make_unique<CustomMassStorage>(nullptr, "test"); },
         Order<CustomMassStorage>(
             {MEMBER(CustomMassStorage, startupDiskChoice), MEMBER(CustomMassStorage, encryptedFlashChoice),
              MEMBER(CustomMassStorage, spaceAllocationSlider), MEMBER(CustomMassStorage, okButton),
              MEMBER(CustomMassStorage, cancelButton)})},
        {"ChooseFlashUnlock", [] { return std::make_unique<ChooseFlashUnlock>(nullptr, "test"); },
         Order<ChooseFlashUnlock>({MEMBER(ChooseFlashUnlock, partitionChoice),
                                   MEMBER(ChooseFlashUnlock, okButton),
                                   MEMBER(ChooseFlashUnlock, cancelButton)})},
        {"CreateGroups", [] { return std::make_unique<CreateGroups>(nullptr, "test"); },
         Order<CreateGroups>({MEMBER(CreateGroups, groupList), MEMBER(CreateGroups, newGroupButton),
                              MEMBER(CreateGroups, editGroupButton), MEMBER(CreateGroups, syncNamesButton),
                              MEMBER(CreateGroups, okButton), MEMBER(CreateGroups, cancelButton)})},
    };
    for (const TabOrder& row : rows) {
        SCOPED_TRACE(row.layout);
        std::unique_ptr<wxDialog> dialog = row.make();
        const std::vector<wxWindow*> order = row.order(*dialog);
        std::vector<std::string> names;
        for (wxWindow* control : order) names.push_back(Name(control));
        EXPECT_EQ(CreationOrder(dialog.get()), names);
        ASSERT_TRUE(RealInput::ShowAndPoint(*dialog, order.front()));
        wxUIActionSimulator sim;
        for (size_t step = 1; step < order.size(); ++step) {
            wxWindow* expected = order[step];
            sim.Char(WXK_TAB);
            RealInput::RunUntil([&] { return FocusedControl(dialog.get()) == expected; });
            EXPECT_EQ(Name(FocusedControl(dialog.get())), Name(expected)) << "after Tab number " << step;
        }
        dialog->Hide();
    }
}

}  // namespace
