/*
 * Builds the About box from nested sizers: the version above the product line, that column between
 * the icon and the button, and a margin around the row.
 */
#include "app/about_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "dialogs/dlgkit/units.h"
#include "app/app_icon.h"
#include "app/app_version.h"

CAboutDlg::CAboutDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "About Tolvane") {
    auto* icon = new wxStaticBitmap(this, wxID_ANY, App::ApplicationIcons().GetIcon(32));
    auto* version =
        new wxStaticText(this, kVersionText, wxString::Format("Tolvane, Version %d", App::kAppVersion));
    auto* line = new wxStaticText(this, wxID_ANY, "Tolvane Learning System");
    auto* ok = new wxButton(this, wxID_OK, "OK");
    // Enter presses this button; its wxID_OK lets wxDialog close the box without a handler here.
    ok->SetDefault();

    auto* texts = new wxBoxSizer(wxVERTICAL);
    texts->Add(version, 0, wxBOTTOM, Dlgkit::DialogUnitsToPixelsY(6));
    texts->Add(line);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(icon, 0, wxRIGHT, Dlgkit::DialogUnitsToPixelsX(10));
    row->Add(texts, 1);
    row->Add(ok, 0, wxLEFT, Dlgkit::DialogUnitsToPixelsX(10));
    auto* outer = new wxBoxSizer(wxVERTICAL);
    outer->Add(row, 1, wxEXPAND | wxALL, Dlgkit::DialogUnitsToPixelsX(10));
    SetSizer(outer);
    // The minimum is set before Fit, so short texts cannot shrink the box below the layout's 170
    // by 62 units.
    SetMinClientSize(wxSize(Dlgkit::DialogUnitsToPixelsX(170), Dlgkit::DialogUnitsToPixelsY(62)));
    Fit();
    Centre();
}
