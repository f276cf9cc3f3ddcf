/*
 * Builds the dialog for a token's built-in smart card: target and status rows, a certificate list
 * with View and Remove, a form to import a PFX file, and a way to the PIV settings. One column
 * sizer holds these sections, with a button row below it. The certificate list starts empty, so
 * the dialog depends on its implementation class to fill it and to carry out the operations. The
 * links made at the end of the constructor are undone by the destructor through the same
 * LinkEvents list.
 */
#include "dialogs/layouts/modify_certificates.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/token_form_rows.h"

ModifyCertificates::ModifyCertificates(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, wxDialogNameStr);
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* topSizer = new wxBoxSizer(wxVERTICAL);
    topSizer->SetMinSize(wxSize(464, 442));
    auto* column = new wxBoxSizer(wxVERTICAL);

    column->Add(BuildTargetRows(this, {modifyingLabel, targetText, currentStatusLabel, currentStatusText},
                                "Modifying USB token:", "Please connect a USB token...", 310),
                0, wxTOP, 10);

    statusLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(statusLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);

    auto* slotsRow = new wxBoxSizer(wxHORIZONTAL);
    auto* listColumn = new wxBoxSizer(wxVERTICAL);
    // The count of 0 and the null array make an empty list. Its height is left open at -1, and
    // wxEXPAND stretches it to the height of the row it shares with the notice and buttons.
    certificateList = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(170, -1), 0, nullptr,
                                    wxLB_SINGLE | wxLB_ALWAYS_SB);
    listColumn->Add(certificateList, 1, wxEXPAND);
    slotsRow->Add(listColumn, 1, wxEXPAND);
    auto* noticeColumn = new wxBoxSizer(wxVERTICAL);
    slotsNotice = NewStaticText(this,
                                "The USB token built-in smart card has slots\n"
                                "for up to twenty four certificates and their\n"
                                "corresponding private keys. Certificates can\n"
                                "be imported from PFX files using a Master\n"
                                "token (see below). This software supports\n"
                                "importing RSA and ECC key pairs.");
    noticeColumn->Add(slotsNotice, 0, wxLEFT, 10);
    auto* slotButtons = new wxBoxSizer(wxHORIZONTAL);
    slotButtons->AddStretchSpacer();
    viewButton = new wxButton(this, wxID_ANY, "View");
    slotButtons->Add(viewButton, 0, wxALIGN_BOTTOM | wxRIGHT, 15);
    removeButton = new wxButton(this, wxID_ANY, "Remove");
    slotButtons->Add(removeButton, 0, wxALIGN_BOTTOM);
    noticeColumn->Add(slotButtons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
    slotsRow->Add(noticeColumn, 0, wxEXPAND);
    column->Add(slotsRow, 0, wxEXPAND);

    // The box belongs to its sizer; the import controls stay children of the dialog.
    auto* importBox = new wxStaticBoxSizer(wxVERTICAL, this, "Import Certificate From File");
    // Labels take the first column and fields the second. A text field and its button must share
    // one cell, so each such pair gets a row sizer of its own; added singly, the button would slip
    // into the label column of the next row.
    auto* importGrid = new wxFlexGridSizer(2, 0, 0);
    slotLabel = NewStaticText(this, "Slot To Fill:");
    importGrid->Add(slotLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The order fixes the meaning of the selection: index 0 is slot 1 and index 3 is slot 4. The
    // count of 4 passed to wxChoice must match this array, since a larger one would read past its
    // end and a smaller one would hide slots.
    const wxString slotItems[] = {"1. Authentication Certificate", "2. Signature Certificate",
                                  "3. Encryption Certificate",
                                  "4. Card Authentication Certificate (PIN not verified)"};
    slotChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, slotItems);
    // A wxChoice may start with nothing selected; this makes the index read from it valid from the
    // start.
    slotChoice->SetSelection(0);
    importGrid->Add(slotChoice, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    pfxFileLabel = NewStaticText(this, "PFX File name:");
    importGrid->Add(pfxFileLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
    pfxFileText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(240, -1));
    fileRow->Add(pfxFileText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    browseButton = new wxButton(this, wxID_ANY, "Browse");
    fileRow->Add(browseButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    importGrid->Add(fileRow, 0, wxALIGN_CENTER_VERTICAL);
    filePasswordLabel = NewStaticText(this, "File Password:");
    importGrid->Add(filePasswordLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* passwordRow = new wxBoxSizer(wxHORIZONTAL);
    // Without wxTE_PROCESS_ENTER no wxEVT_TEXT_ENTER would be sent, and Enter could press the
    // default button, which is Close, instead of starting the import.
    filePasswordText = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(240, -1),
                                      wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    passwordRow->Add(filePasswordText, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    importButton = new wxButton(this, wxID_ANY, "Import");
    passwordRow->Add(importButton, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    importGrid->Add(passwordRow, 0, wxALIGN_CENTER_VERTICAL);
    importBox->Add(importGrid, 0, wxALIGN_CENTER_HORIZONTAL);
    column->Add(importBox, 0, wxEXPAND | wxTOP, 10);

    auto* pivRow = new wxBoxSizer(wxHORIZONTAL);
    pivNotice = NewStaticText(this,
                              "The built-in smart card can also be initialized by third party PIV\n"
                              "provisioning software. In this case, the third party software must know\n"
                              "a PIV Card Management Key that was set on the USB token beforehand.\n"
                              "Only enable PIV provisioning if you intend to use it. (Advanced Feature)");
    pivRow->Add(pivNotice, 0);
    auto* pivColumn = new wxBoxSizer(wxVERTICAL);
    // The stretch spacer pushes the button to the bottom, level with the end of the notice. That
    // works only because this column is added with wxEXPAND, which gives it the full height of the
    // row.
    pivColumn->AddStretchSpacer();
    pivSettingsButton = new wxButton(this, wxID_ANY, "PIV Settings");
    pivColumn->Add(pivSettingsButton, 0, wxALIGN_RIGHT);
    pivRow->Add(pivColumn, 1, wxEXPAND | wxLEFT, 10);
    column->Add(pivRow, 0, wxEXPAND | wxTOP, 10);

    buttonsLine = new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_HORIZONTAL);
    column->Add(buttonsLine, 0, wxEXPAND | wxTOP | wxBOTTOM, 10);
    topSizer->Add(column, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 15);

    AddSpacingRow(topSizer, -1, 1);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    differentOperationButton = new wxButton(this, wxID_ANY, "Different Operation");
    differentOperationButton->SetToolTip("Choose a different Master operation");
    buttonRow->Add(differentOperationButton, 0);
    buttonRow->AddStretchSpacer();
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    closeButton->SetDefault();
    buttonRow->Add(closeButton, 0);
    topSizer->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(topSizer, true);
    Layout();
    topSizer->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

ModifyCertificates::~ModifyCertificates() {
    LinkEvents(LayoutEvents(this, false));
}

// closeButton is not linked, since wxDialog itself ends the dialog for wxID_CANCEL. The other
// buttons have generated identifiers that wxDialog ignores, so a click on them has an effect only
// through an override.
void ModifyCertificates::LinkEvents(LayoutEvents&& events) {
    // The dialog is both source and sink here. Skipping lets wx run its own handler, which
    // transfers data to the controls through their validators, so an override that wants this must
    // skip too.
    events.Link(this, wxEVT_INIT_DIALOG, wxInitDialogEventHandler(ModifyCertificates::OnInitDialog));
    events.Link(viewButton, wxEVT_BUTTON, wxCommandEventHandler(ModifyCertificates::OnView));
    events.Link(removeButton, wxEVT_BUTTON, wxCommandEventHandler(ModifyCertificates::OnRemove));
    events.Link(browseButton, wxEVT_BUTTON, wxCommandEventHandler(ModifyCertificates::OnBrowse));
    // Enter in the password field and the Import button share one handler, so an override of
    // OnImport must not assume that the event comes from the button.
    events.Link(filePasswordText, wxEVT_TEXT_ENTER, wxCommandEventHandler(ModifyCertificates::OnImport));
    events.Link(importButton, wxEVT_BUTTON, wxCommandEventHandler(ModifyCertificates::OnImport));
    events.Link(pivSettingsButton, wxEVT_BUTTON, wxCommandEventHandler(ModifyCertificates::OnPivSettings));
    events.Link(differentOperationButton, wxEVT_BUTTON,
                wxCommandEventHandler(ModifyCertificates::OnDifferentOperation));
}
