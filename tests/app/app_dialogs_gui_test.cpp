// The program's own small dialogs as a user first sees them: every control
// whole and clear of the others and of the window's edge, and Escape ends
// each as its Cancel (or its only button) does.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/about_dialog.h"
#include "app/welcome_dialog.h"
#include "tests/guikit/geometry.h"
#include "tests/guikit/guikit.h"

namespace {

struct Row {
    const char* name;
    std::function<std::unique_ptr<wxDialog>()> make;
    int escape;  // what Escape ends the dialog with
};

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"About", [] { return std::make_unique<CAboutDlg>(nullptr); }, wxID_OK},
        {"Welcome", [] { return std::make_unique<CWelcomeDlg>(nullptr); }, wxID_CANCEL},
    };
    return rows;
}

TEST(AppDialogs, EachControlIsWholeAndClearOfTheOthers) {
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<wxDialog> dialog = row.make();
        std::vector<std::string> faults;
        Guikit::RunModal(*dialog, [&] {
            ASSERT_TRUE(Guikit::RunUntil([&] { return dialog->IsShownOnScreen(); }));
            Guikit::Settle();
            const std::vector<wxWindow*> controls = Guikit::ShownControls(dialog.get());
            Guikit::CheckSizes(controls, faults);
            Guikit::CheckNeighbours(controls, faults);
            Guikit::CheckEdges(dialog.get(), controls, faults);
            dialog->EndModal(wxID_OK);
        });
        for (const std::string& fault : faults) ADD_FAILURE() << fault;
    }
}

TEST(AppDialogs, EscapeEndsEachAsItsCancelDoes) {
    constexpr int kStillOpen = -77;
    for (const Row& row : Rows()) {
        std::unique_ptr<wxDialog> dialog = row.make();
        EXPECT_EQ(row.escape, Guikit::RunModal(*dialog, [&] {
                      Guikit::PressEscape(dialog.get());
                      if (dialog->IsModal()) dialog->EndModal(kStillOpen);
                  })) << row.name;
    }
}

}  // namespace
