/*
 * Builds the page that offers up to three personal questions with their answers. Two local helpers
 * make the repeated controls: one fills an editable drop-down from a row of the question table and
 * works out its minimum width, the other makes an answer field that starts disabled. The
 * constructor pairs them in a grid, fits the page and links the events. All six inputs share one
 * text handler, where an override can react to a chosen or typed question.
 */
#include "dialogs/layouts/personalize_pq.h"

#include <wx/arrstr.h>
#include <wx/sizer.h>

#include <algorithm>

#include "dialogs/layouts/layout_support.h"
#include "dialogs/layouts/wizard_page_size.h"

namespace {

// Is both the first item and the starting text of each box, so the question in column q of the
// table sits at list index q + 1. For example, kQuestions[0][2], the mother's city of birth, is
// item 3 of the first box.
const char kNoQuestion[] = "Please select a question (optional)";

// Each box offers its own eight questions after the placeholder.
const char* const kQuestions[3][8] = {
    {"With what company did you hold your first job?", "What is your oldest sibling's middle name?",
     "In what city was your mother born?", "What was the nickname of your grandfather?",
     "In what city were you living at age 16?", "In what city were you born?",
     "What was your favorite subject in school?", "What street did your high school best friend live on?"},
    {"What was your high school mascot?", "How old were you at your wedding?",
     "What year did you graduate from high school?", "In what city was your father born?",
     "What is your paternal grandmother's first name?", "What was the first name of your first manager?",
     "What was the first live concert you attended?", "In what city did you honeymoon?"},
    {"What was your favorite restaurant in college?", "What was the name of your first pet?",
     "Name of the first company you worked for?", "In what city were you married?",
     "What is your paternal grandfather's first name?", "What is the first name of your first child?",
     "What is the name of your first employer?", "What is the first name of your first niece/nephew?"},
};

// The box argument picks a row of kQuestions and must be 0, 1 or 2, as it is not checked. Without
// wxCB_READONLY the text can also be typed, so the value need not match any list item. The dialog
// owns the returned control.
wxComboBox* NewQuestionCombo(wxWindow* dialog, int box, const wxString& toolTip) {
    wxArrayString items;
    items.Add(kNoQuestion);
    // Walks all eight slots of the row; a row with fewer strings would hand null pointers to Add.
    for (const char* question : kQuestions[box]) items.Add(question);
    auto* combo = new wxComboBox(dialog, wxID_ANY, kNoQuestion, wxDefaultPosition, wxSize(275, -1), items,
                                 wxCB_DROPDOWN);
    // At least wide enough to show the placeholder whole (longer questions
    // scroll). The box's best width is its longest question plus its button
    // and frame; the entry's own text margins come on top, which GTK reports
    // only once the box is drawn.
    const int kTextMargins = 12;
    int longest = 0;
    for (const wxString& item : items) longest = std::max(longest, combo->GetTextExtent(item).GetWidth());
    // What remains of the best width after the longest text is the button and frame. With a
    // longest text of 330 and a best width of 370, frame is 40; a placeholder 240 wide then needs
    // 240 + 40 + 12 = 292, which beats 275. One 200 wide needs 252, so 275 stays.
    const int frame = combo->GetBestSize().GetWidth() - longest;
    combo->SetMinSize(
        wxSize(std::max(275, combo->GetTextExtent(kNoQuestion).GetWidth() + frame + kTextMargins), -1));
    combo->SetToolTip(toolTip);
    return combo;
}

wxTextCtrl* NewAnswerEdit(wxWindow* dialog, const wxString& toolTip) {
    auto* edit = new wxTextCtrl(dialog, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(275, -1));
    edit->SetMaxLength(64);
    edit->SetToolTip(toolTip);
    // Stays disabled until code outside this helper enables it, so no answer can be typed while
    // its question is still the placeholder.
    edit->Enable(false);
    return edit;
}

}  // namespace

PersonalizePq::PersonalizePq(wxWindow* parent, const wxString& title, const wxSize& size) {
    Create(parent, wxID_ANY, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE, "dialog");
    SetSizeHints(wxDefaultSize, wxDefaultSize);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->SetMinSize(wxSize(400, 280));
    auto* block = new wxBoxSizer(wxVERTICAL);

    instructionText =
        NewStaticText(this, "Please choose one or more personal questions to save on this token.");
    block->Add(instructionText, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    block->AddStretchSpacer(1);

    // Twelve controls in two columns give six rows, with each question directly above its answer.
    // Tab follows the order of creation, so it moves from a question to its answer.
    auto* grid = new wxFlexGridSizer(0, 2, 5, 5);
    grid->SetFlexibleDirection(wxBOTH);
    grid->SetNonFlexibleGrowMode(wxFLEX_GROWMODE_SPECIFIED);
    const int labelFlags = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    // A question box may end up wider than 275; wxEXPAND then stretches the answer fields to the
    // same column width.
    const int fieldFlags = wxEXPAND | wxALIGN_CENTER_VERTICAL;

    question1Label = NewStaticText(this, "Question 1:");
    grid->Add(question1Label, 0, labelFlags);
    question1Combo = NewQuestionCombo(this, 0, "Choose your first personal question");
    grid->Add(question1Combo, 0, fieldFlags);
    answer1Label = NewStaticText(this, "Answer 1:");
    grid->Add(answer1Label, 0, labelFlags);
    answer1Edit = NewAnswerEdit(this, "Answer your first personal question");
    grid->Add(answer1Edit, 0, fieldFlags);

    question2Label = NewStaticText(this, "Question 2:");
    grid->Add(question2Label, 0, labelFlags);
    question2Combo = NewQuestionCombo(this, 1, "Choose your second personal question");
    grid->Add(question2Combo, 0, fieldFlags);
    answer2Label = NewStaticText(this, "Answer 2:");
    grid->Add(answer2Label, 0, labelFlags);
    answer2Edit = NewAnswerEdit(this, "Answer your second personal question");
    grid->Add(answer2Edit, 0, fieldFlags);

    question3Label = NewStaticText(this, "Question 3:");
    grid->Add(question3Label, 0, labelFlags);
    question3Combo = NewQuestionCombo(this, 2, "Choose your third personal question");
    grid->Add(question3Combo, 0, fieldFlags);
    answer3Label = NewStaticText(this, "Answer 3:");
    grid->Add(answer3Label, 0, labelFlags);
    answer3Edit = NewAnswerEdit(this, "Answer your third personal question");
    grid->Add(answer3Edit, 0, fieldFlags);

    block->Add(grid, 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT, 10);
    block->AddStretchSpacer(1);
    top->Add(block, 1, wxALIGN_CENTER_HORIZONTAL);

    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    buttonRow->AddStretchSpacer(1);
    backButton = new wxButton(this, wxID_ANY, "< Back");
    buttonRow->Add(backButton, 0, wxRIGHT, 5);
    // Starts enabled, unlike the forward buttons of the other two steps, in keeping with the
    // placeholder that calls a question optional.
    nextButton = new wxButton(this, wxID_ANY, "Next >");
    nextButton->SetDefault();
    buttonRow->Add(nextButton, 0);
    top->Add(buttonRow, 0, wxEXPAND | wxALL, 15);

    SetSizer(top, true);
    FitWizardPage(this, top);

    LinkEvents(LayoutEvents(this, true));
}

// Runs before wxDialog destroys the children, so the pointers that LinkEvents reads are still
// valid.
PersonalizePq::~PersonalizePq() {
    LinkEvents(LayoutEvents(this, false));
}

void PersonalizePq::LinkEvents(LayoutEvents&& events) {
    // The casts give the braced list a single element type, as wxComboBox and wxTextCtrl pointers
    // could not be deduced together. An override of the handler that calls SetValue on one of
    // these fields triggers it again; ChangeValue does not.
    for (wxWindow* field : {static_cast<wxWindow*>(question1Combo), static_cast<wxWindow*>(question2Combo),
                            static_cast<wxWindow*>(question3Combo), static_cast<wxWindow*>(answer1Edit),
                            static_cast<wxWindow*>(answer2Edit), static_cast<wxWindow*>(answer3Edit)})
        events.Link(field, wxEVT_TEXT, wxCommandEventHandler(PersonalizePq::OnQuestionAnswerText));
    events.Link(backButton, wxEVT_BUTTON, wxCommandEventHandler(PersonalizePq::OnBack));
    events.Link(nextButton, wxEVT_BUTTON, wxCommandEventHandler(PersonalizePq::OnNext));
}
