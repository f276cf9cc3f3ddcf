// The three pages of the personalization wizard (PersonalizePin,
// PersonalizePq, PersonalizeDesc) show one after another in one place, so they
// share one frame and one size: the largest natural size of the three.
#pragma once

class wxDialog;
class wxSizer;

// Ends a wizard page's layout: gives its top sizer the shared size as its
// minimum and fits the page to it.
void FitWizardPage(wxDialog* page, wxSizer* top);
