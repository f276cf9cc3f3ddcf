/*
 * Builds a menu dialog of six picture buttons with captions, from which the user picks one
 * operation. The constructor creates the controls row by row, lays them out in a three-column grid
 * inside a titled box, fits the window and links each picture button to its own virtual handler.
 * Those handlers only skip the event, so choosing an operation has an effect only through an
 * implementation class. The destructor undoes the links before wx deletes the child controls.
 */
#include "dialogs/layouts/master_menu.h"

#include <wx/sizer.h>

#include "dialogs/layouts/layout_images.h"
#include "dialogs/layouts/layout_support.h"

namespace {

wxBitmapButton* NewOperationButton(wxWindow* dialog, const char* const* xpm, const wxString& toolTip) {
    // The wxBitmap made from the XPM data is a temporary; wx bitmaps are reference counted, so the
    // button keeps the picture after the temporary is gone.
    auto* button =
        new wxBitmapButton(dialog, wxID_ANY, wxBitmap(xpm), wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW);
    button->SetToolTip(toolTip);
    return button;
}

}  // namespace

MasterMenu::MasterMenu(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(380, 370));
    auto* inner = new wxBoxSizer(wxVERTICAL);

    introText = NewStaticText(this, "Please select one of the following Master management operations:");
    inner->Add(introText, 0, wxTOP | wxBOTTOM, 10);

    // The box is created before the buttons because they are its siblings, children of the dialog,
    // and wx wants a static box to exist before the controls it surrounds.
    auto* operations = new wxStaticBoxSizer(wxVERTICAL, this, "Master Operations");
    // With 0 rows given, wx derives them from the content: twelve items in three columns make four
    // rows. Items fill the grid from left to right, so three buttons must be added before their
    // three captions, in the same order.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const int buttonFlags = wxALIGN_CENTER_HORIZONTAL | wxALL;
    // Captions leave out wxTOP: the 5 pixels below each button already separate the two, and a top
    // border would double the gap to 10.
    const int captionFlags = wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxBOTTOM;

    registerButton = NewOperationButton(this, RegisterOperationXpm,
                                        "Register new USB tokens to a Master, or register\n"
                                        "new Masters to a GrandMaster.");
    registerButton->SetDefault();
    grid->Add(registerButton, 0, buttonFlags, 5);
    duplicateButton = NewOperationButton(
        this, DuplicateOperationXpm,
        "Create duplicates of a USB token with a Master, or duplicates of a Master with a GrandMaster.");
    grid->Add(duplicateButton, 0, buttonFlags, 5);
    modifyButton = NewOperationButton(this, ModifyOperationXpm,
                                      "Change the groups and personalization of existing USB tokens. "
                                      "Unregistered Masters can only add groups to USB tokens.");
    grid->Add(modifyButton, 0, buttonFlags, 5);

    registerCaption = NewStaticText(this, "Register USB tokens", wxSize(-1, 20));
    grid->Add(registerCaption, 0, captionFlags, 5);
    duplicateCaption = NewStaticText(this, "Duplicate USB tokens");
    grid->Add(duplicateCaption, 0, captionFlags, 5);
    modifyCaption = NewStaticText(this, "Modify USB tokens");
    grid->Add(modifyCaption, 0, captionFlags, 5);

    clearButton = NewOperationButton(
        this, ClearOperationXpm,
        "Clear all data on USB tokens with a Master, or all data on Masters with a GrandMaster.");
    grid->Add(clearButton, 0, buttonFlags, 5);
    createGroupsButton = NewOperationButton(
        this, GroupOperationXpm, "Create or rename groups on the connected Master, or GrandMaster, token.");
    grid->Add(createGroupsButton, 0, buttonFlags, 5);
    smartCardsButton =
        NewOperationButton(this, SmartCardOperationXpm,
                           "Set up or reconfigure the PIV smart cards that are built into USB tokens.");
    grid->Add(smartCardsButton, 0, buttonFlags, 5);

    clearCaption = NewStaticText(this, "Clear USB tokens");
    grid->Add(clearCaption, 0, captionFlags, 5);
    createGroupsCaption = NewStaticText(this, "Create Groups");
    grid->Add(createGroupsCaption, 0, captionFlags, 5);
    smartCardsCaption = NewStaticText(this, "Manage Smart Cards");
    grid->Add(smartCardsCaption, 0, captionFlags, 5);

    operations->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL);
    inner->Add(operations, 0, wxEXPAND);

    noticeText = NewStaticText(this,
                               "Most Master management requires that the USB tokens be registered\n"
                               "to the Master. So be sure to register your USB tokens to a Master Token\n"
                               "before using them.");
    inner->Add(noticeText, 0, wxTOP, 10);
    top->Add(inner, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 15);

    // This is the only row with a proportion, so it takes all spare height: if the others need 340
    // of the minimum 370 pixels, it gets 30.
    AddSpacingRow(top, 10, 1);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    closeButton = new wxButton(this, wxID_CANCEL, "Close");
    buttonRow->Add(closeButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);

    SetSizer(top, true);
    Layout();
    top->Fit(this);

    LinkEvents(LayoutEvents(this, true));
}

MasterMenu::~MasterMenu() {
    LinkEvents(LayoutEvents(this, false));
}

// closeButton is absent because wxDialog itself ends the dialog for wxID_CANCEL. The handlers are
// virtual, so a link made here reaches the override in an implementation class.
void MasterMenu::LinkEvents(LayoutEvents&& events) {
    events.Link(registerButton, wxEVT_BUTTON, wxCommandEventHandler(MasterMenu::OnRegister));
    events.Link(duplicateButton, wxEVT_BUTTON, wxCommandEventHandler(MasterMenu::OnDuplicate));
    events.Link(modifyButton, wxEVT_BUTTON, wxCommandEventHandler(MasterMenu::OnModify));
    events.Link(clearButton, wxEVT_BUTTON, wxCommandEventHandler(MasterMenu::OnClear));
    events.Link(createGroupsButton, wxEVT_BUTTON, wxCommandEventHandler(MasterMenu::OnCreateGroups));
    events.Link(smartCardsButton, wxEVT_BUTTON, wxCommandEventHandler(MasterMenu::OnManageSmartCards));
}
