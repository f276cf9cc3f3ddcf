// Every layout, and every page of a notebook, shown at its natural size as a
// user first sees it: no control smaller than it needs (nothing clipped), no
// two controls overlapping or touching, nothing past or against its window's
// edge, and each spacing row of the layout there with its height.
#include <gtest/gtest.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statline.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "dialogs/layouts/personalize_desc.h"
#include "dialogs/layouts/personalize_pin.h"
#include "dialogs/layouts/personalize_pq.h"
#include "tests/guikit/geometry.h"
#include "tests/layouts/layout_catalogue.h"

namespace {

// A spacing row: an empty item of a vertical box, at least `minHeight` high.
struct Spacing {
    int minHeight;
    int proportion;
};

// The spacing rows of each view, top to bottom as the sizers hold them (for a
// notebook page, the page's own). Heights are the least the layout gives.
const std::map<std::string, std::vector<Spacing>> kSpacings = {
    {"PortalPinPrompt", {}},
    {"ChangeSoftToken", {{10, 1}, {10, 1}}},
    {"PolicyRequestClient", {{9, 2}, {0, 1}, {10, 3}}},
    {"RemoteMgr", {{10, 1}, {10, 1}}},
    {"ChangePin", {}},
    {"PersonalizePin", {{0, 1}, {0, 1}}},
    {"PersonalizePq", {{0, 1}, {0, 1}}},
    {"PersonalizeDesc", {{0, 1}, {0, 1}}},
    {"AskForRegistration", {}},
    {"MasterMenu", {{0, 1}}},
    {"CreateGroups", {}},
    {"EditGroup", {}},
    {"SyncMasterGroups", {}},
    {"ClearToken", {}},
    {"RegisterToken", {{0, 1}}},
    {"CustomMassStorage", {{0, 3}, {0, 3}}},
    {"DuplicateToken", {{0, 1}}},
    {"ModifyToken", {{0, 1}}},
    {"ChooseFlashUnlock", {{0, 2}, {0, 2}}},
    {"ModifyCertificates", {{0, 1}, {0, 1}}},
    {"PolicyProperties", {{0, 1}, {0, 1}}},
    {"LockPersonalize", {{0, 2}, {0, 1}}},
    {"ManageLogs", {{0, 1}}},
    {"PivAdmin", {{0, 1}}},
    {"VaultProperties, General", {{5, 1}}},
    {"VaultProperties, Group Sharing", {}},
    {"VaultProperties, Access History", {}},
    {"SessionHistory", {{0, 1}}},
    {"ItemProperties, General", {{5, 1}}},
    {"ItemProperties, Management", {}},
    {"ItemProperties, Duplicates", {}},
    {"ItemProperties, Access History", {}},
    {"DuplicateSelector", {{0, 1}}},
};

// The empty items of vertical boxes: spacers, and sizers with nothing in them.
void CollectSpacings(wxSizer* sizer, std::vector<wxSizerItem*>& items) {
    auto* box = dynamic_cast<wxBoxSizer*>(sizer);
    const bool vertical = box && box->GetOrientation() == wxVERTICAL;
    for (wxSizerItem* item : sizer->GetChildren()) {
        wxSizer* inner = item->GetSizer();
        const bool empty = item->IsSpacer() || (inner && inner->GetChildren().IsEmpty());
        if (vertical && empty) items.push_back(item);
        if (inner) CollectSpacings(inner, items);
    }
}

void CheckSpacings(const std::string& view, wxSizer* sizer, std::vector<std::string>& faults) {
    auto expected = kSpacings.find(view);
    if (expected == kSpacings.end()) {
        faults.push_back("no spacing rows listed for this view");
        return;
    }
    std::vector<wxSizerItem*> items;
    CollectSpacings(sizer, items);
    if (items.size() != expected->second.size()) {
        std::ostringstream out;
        out << items.size() << " spacing rows where the layout has " << expected->second.size();
        faults.push_back(out.str());
        return;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const Spacing& want = expected->second[i];
        wxSizerItem* item = items[i];
        std::ostringstream out;
        out << "spacing row " << i + 1;
        if (!item->IsShown())
            faults.push_back(out.str() + " is dropped: wx counts an empty sizer as hidden");
        else if (item->GetProportion() != want.proportion)
            faults.push_back(out.str() + " has proportion " + std::to_string(item->GetProportion()) +
                             ", not " + std::to_string(want.proportion));
        else if (item->GetRect().height < want.minHeight)
            faults.push_back(out.str() + " is " + std::to_string(item->GetRect().height) + " px high, not " +
                             std::to_string(want.minHeight));
    }
}

std::vector<std::string> GeometryFaults(const LayoutView& view) {
    std::vector<std::string> faults;
    std::vector<wxWindow*> dialogControls = Guikit::ShownControls(view.dialog);
    Guikit::CheckSizes(dialogControls, faults);
    Guikit::CheckNeighbours(dialogControls, faults);
    Guikit::CheckEdges(view.dialog, dialogControls, faults);
    wxSizer* sizer = view.dialog->GetSizer();
    if (view.page) {
        std::vector<wxWindow*> pageControls = Guikit::ShownControls(view.page);
        Guikit::CheckSizes(pageControls, faults);
        Guikit::CheckNeighbours(pageControls, faults);
        Guikit::CheckEdges(view.page, pageControls, faults);
        sizer = view.page->GetSizer();
    }
    CheckSpacings(view.name, sizer, faults);
    return faults;
}

TEST(LayoutGeometry, EveryViewAtItsNaturalSizeShowsEachControlWhole) {
    std::vector<std::string> seen;
    ForEachLayoutView([&](const LayoutView& view) {
        seen.push_back(view.name);
        for (const std::string& fault : GeometryFaults(view)) ADD_FAILURE() << view.name << ": " << fault;
    });
    EXPECT_EQ(seen.size(), kSpacings.size()) << "a view without its row in the spacing table, or the reverse";
}

// The wizard's three steps open one after another in one place.
TEST(LayoutGeometry, PersonalizationStepsShareOneSize) {
    PersonalizePin pin(nullptr, "Personalize USB token (Step 1 of 3)");
    PersonalizePq questions(nullptr, "Personalize USB token (Step 2 of 3)");
    PersonalizeDesc description(nullptr, "Personalize USB token (Step 3 of 3)");
    EXPECT_EQ(questions.GetClientSize(), pin.GetClientSize());
    EXPECT_EQ(description.GetClientSize(), pin.GetClientSize());
    EXPECT_GE(pin.GetClientSize().GetWidth(), 400);
    EXPECT_GE(pin.GetClientSize().GetHeight(), 280);
}

}  // namespace
