// Every layout class, built as its implementation builds it (the title it
// passes, the default size), and every view of it a user can see: the dialog,
// or each page of its notebook in turn. Shared by the geometry check and the
// picture command.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxNotebook;

struct CataloguedLayout {
    std::string name;  // the class name
    std::function<std::unique_ptr<wxDialog>()> make;
};

// All layout classes, in the order of the dialogs' subsystems.
const std::vector<CataloguedLayout>& AllLayouts();

// The dialog's notebook, or null for a dialog without pages.
wxNotebook* FindNotebook(wxWindow* dialog);

// One view: a dialog with, where it has a notebook, one page selected.
struct LayoutView {
    std::string name;  // "PortalPinPrompt", or "VaultProperties, Group Sharing"
    wxDialog* dialog;
    wxWindow* page;  // the selected page, or null
};

// Builds each layout once and calls `look` on each of its views in turn
// (every notebook page selected once), the dialog shown on screen at its
// natural size and drawn.
void ForEachLayoutView(const std::function<void(const LayoutView&)>& look);
