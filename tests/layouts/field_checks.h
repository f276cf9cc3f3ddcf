// Checks of a layout's initial field states shared by the layout tests.
#pragma once

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <initializer_list>
#include <vector>

#include "tests/guikit/guikit.h"

struct LengthLimit {
    const char* name;
    wxTextCtrl* edit;
    size_t limit;  // 0: no limit of its own
};

// Typing past each edit's limit stops at the limit, as it stops a user.
inline void ExpectLengthLimits(std::initializer_list<LengthLimit> rows) {
    for (const LengthLimit& row : rows) {
        const size_t typed = row.limit ? row.limit + 5 : 300;
        const bool enabled = row.edit->IsEnabled();
        row.edit->Enable();
        row.edit->ChangeValue(wxEmptyString);
        Guikit::Type(row.edit, wxString('x', typed));
        EXPECT_EQ(row.edit->GetValue().length(), row.limit ? row.limit : typed) << row.name;
        row.edit->ChangeValue(wxEmptyString);
        row.edit->Enable(enabled);
    }
}

inline void ExpectDisabled(std::initializer_list<wxWindow*> windows) {
    for (wxWindow* w : windows)
        EXPECT_FALSE(w->IsEnabled()) << w->GetClassInfo()->GetClassName() << " " << w->GetLabel();
}

struct NotebookPage {
    const char* title;
    wxWindow* page;
    std::vector<wxWindow*> controls;
};

// The notebook holds the pages in order, and each page is the parent of its controls.
inline void ExpectPages(wxNotebook* notebook, std::initializer_list<NotebookPage> pages) {
    ASSERT_EQ(notebook->GetPageCount(), pages.size());
    size_t index = 0;
    for (const NotebookPage& p : pages) {
        EXPECT_EQ(notebook->GetPage(index), p.page) << p.title;
        EXPECT_EQ(notebook->GetPageText(index), p.title);
        for (wxWindow* control : p.controls) EXPECT_EQ(control->GetParent(), p.page) << p.title;
        ++index;
    }
}
