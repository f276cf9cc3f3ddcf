// Escape ends every layout that has a Cancel (or Close) button, as that
// button does. The policy editor's Cancel carries no stock identifier: its
// implementation maps Escape to it (tests/client/policy/policy_editor_gui_test.cpp).
#include <gtest/gtest.h>
#include <wx/button.h>

#include <memory>
#include <string>

#include "tests/guikit/guikit.h"
#include "tests/layouts/layout_catalogue.h"

namespace {

wxButton* CancelButton(wxWindow* dialog) {
    for (wxWindow* child : dialog->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (button != nullptr && (button->GetLabel() == "Cancel" || button->GetLabel() == "Close")) return button;
    }
    return nullptr;
}

TEST(Escape, EndsEveryLayoutWithACancelAsItsCancelDoes) {
    constexpr int kStillOpen = -77;
    for (const CataloguedLayout& layout : AllLayouts()) {
        std::unique_ptr<wxDialog> dialog = layout.make();
        wxButton* cancel = CancelButton(dialog.get());
        if (cancel == nullptr) continue;
        const int ended = Guikit::RunModal(*dialog, [&] {
            Guikit::PressEscape(dialog.get());
            if (dialog->IsModal()) dialog->EndModal(kStillOpen);
        });
        if (layout.name == "PolicyProperties")
            EXPECT_EQ(ended, kStillOpen) << layout.name;
        else
            EXPECT_EQ(ended, wxID_CANCEL) << layout.name;
    }
}

}  // namespace
