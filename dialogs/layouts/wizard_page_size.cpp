#include "dialogs/layouts/wizard_page_size.h"

#include <wx/dialog.h>
#include <wx/sizer.h>

#include "dialogs/layouts/personalize_desc.h"
#include "dialogs/layouts/personalize_pin.h"
#include "dialogs/layouts/personalize_pq.h"

namespace {

// Set while the pages are built to be measured: they then keep their own size.
bool measuring = false;

// Measured once: the pages' contents and the font do not change while the
// program runs.
wxSize SharedSize() {
    static wxSize shared;
    if (shared == wxSize()) {
        measuring = true;
        PersonalizePin pin(nullptr, wxEmptyString);
        PersonalizePq questions(nullptr, wxEmptyString);
        PersonalizeDesc description(nullptr, wxEmptyString);
        measuring = false;
        for (wxDialog* page : {static_cast<wxDialog*>(&pin), static_cast<wxDialog*>(&questions),
                               static_cast<wxDialog*>(&description)})
            shared.IncTo(page->GetSizer()->GetMinSize());
    }
    return shared;
}

}  // namespace

void FitWizardPage(wxDialog* page, wxSizer* top) {
    if (!measuring) top->SetMinSize(SharedSize());
    page->Layout();
    top->Fit(page);
}
