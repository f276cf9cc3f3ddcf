// Countries and their calling codes for the phone pages of the enrolment
// wizards.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class wxItemContainer;

// 242 entries "Name[ (note)]=code", separated by commas.
extern const wchar_t CountryDialCodeList[];

// The items of the country list, in order: "Select a Country (for phone
// number)", "United States  +1", then each entry as its name (cut before a
// "(" that is not its first character, with the blank before it) + "  +" +
// code; 244 in all.
std::vector<std::wstring> CountryComboItems();

// The selection rule: what the code edit receives for a chosen item, the
// item's text from its first "+" on ("" without one).
std::wstring CountryCodeFromItem(std::wstring_view item);

// Refills `combo` with CountryComboItems and selects the first; null does
// nothing. (The toolkit's list shows as many rows as fit on the screen.)
void FillCountryCombo(wxItemContainer* combo);
