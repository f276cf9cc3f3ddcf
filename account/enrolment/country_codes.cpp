/*
 * Turns one comma-separated text of countries and calling codes into the lines of a combo box, and
 * a chosen line back into its code. CountryComboItems cuts the text into entries and writes each
 * as name, two blanks, "+" and code; FillCountryCombo puts them into the control.
 * CountryCodeFromItem relies on that "+", so no country name in the text may contain one.
 */
#include "account/enrolment/country_codes.h"

#include <wx/ctrlsub.h>

// Name, optionally a blank and a parenthesised note, "=", the calling code.
// Native names in other scripts are stored as question marks; none is shown.
const wchar_t CountryDialCodeList[] =
    L"Afghanistan (\?\?\?\?\?\?\?\?\?\?)=93,Albania (Shqipëri)=355,Algeria=213,American "
    L"Samoa=1684,Andorra=376,Angola=244,"
    L"Anguilla=1264,Antigua and Barbuda=1268,Argentina=54,Armenia=374,Aruba=297,Australia=61,Austria=43,"
    L"Azerbaijan=994,Bahamas=1242,Bahrain=973,Bangladesh=880,Barbados=1246,Belarus=375,Belgium=32,Belize=501,"
    L"Benin=229,Bermuda=1441,Bhutan=975,Bolivia=591,Bosnia and Herzegovina=387,Botswana=267,Brazil=55,"
    L"British Indian Ocean Territory=246,British Virgin Islands=1284,Brunei=673,Bulgaria=359,Burkina "
    L"Faso=226,"
    L"Burundi=257,Cambodia=855,Cameroon=237,Canada=1,Cape Verde=238,Caribbean Netherlands=599,"
    L"Cayman Islands=1345,Central African Republic=236,Chad=235,Chile=56,China=86,Christmas Island=61,"
    L"Cocos (Keeling) Islands=61,Colombia=57,Comoros=269,Congo (DRC) (Jamhuri ya Kidemokrasia ya Kongo)=243,"
    L"Congo (Republic) (Congo-Brazzaville)=242,Cook Islands=682,Costa Rica=506,Côte d’Ivoire=225,Croatia=385,"
    L"Cuba=53,Curaçao=599,Cyprus=357,Czech Republic=420,Denmark=45,Djibouti=253,Dominica=1767,"
    L"Dominican Republic=1,Ecuador=593,Egypt=20,El Salvador=503,Equatorial "
    L"Guinea=240,Eritrea=291,Estonia=372,"
    L"Ethiopia=251,Falkland Islands=500,Faroe Islands=298,Fiji=679,Finland=358,France=33,French Guiana=594,"
    L"French Polynesia=689,Gabon=241,Gambia=220,Georgia=995,Germany=49,Ghana=233,Gibraltar=350,Greece=30,"
    L"Greenland=299,Grenada=1473,Guadeloupe=590,Guam=1671,Guatemala=502,Guernsey=44,Guinea=224,"
    L"Guinea-Bissau=245,Guyana=592,Haiti=509,Honduras=504,Hong Kong=852,Hungary=36,Iceland=354,India=91,"
    L"Indonesia=62,Iran=98,Iraq=964,Ireland=353,Isle of Man=44,Israel=972,Italy=39,Jamaica=1876,Japan=81,"
    L"Jersey=44,Jordan=962,Kazakhstan=7,Kenya=254,Kiribati=686,Kuwait=965,Kyrgyzstan=996,Laos=856,Latvia=371,"
    L"Lebanon=961,Lesotho=266,Liberia=231,Libya=218,Liechtenstein=423,Lithuania=370,Luxembourg=352,Macau=853,"
    L"Macedonia (FYROM) "
    L"(\?\?\?\?\?\?\?\?\?\?)=389,Madagascar=261,Malawi=265,Malaysia=60,Maldives=960,Mali=223,Malta=356,"
    L"Marshall Islands=692,Martinique=596,Mauritania=222,Mauritius=230,Mayotte=262,Mexico=52,Micronesia=691,"
    L"Moldova=373,Monaco=377,Mongolia=976,Montenegro=382,Montserrat=1664,Morocco=212,Mozambique=258,Myanmar="
    L"95,"
    L"Namibia=264,Nauru=674,Nepal=977,Netherlands=31,New Caledonia=687,New "
    L"Zealand=64,Nicaragua=505,Niger=227,"
    L"Nigeria=234,Niue=683,Norfolk Island=672,North Korea=850,Northern Mariana "
    L"Islands=1670,Norway=47,Oman=968,"
    L"Pakistan=92,Palau=680,Palestine=970,Panama=507,Papua New "
    L"Guinea=675,Paraguay=595,Peru=51,Philippines=63,"
    L"Poland=48,Portugal=351,Puerto Rico=1,Qatar=974,Réunion=262,Romania=40,Russia=7,Rwanda=250,"
    L"Saint Barthélemy=590,Saint Helena=290,Saint Kitts and Nevis=1869,Saint Lucia=1758,"
    L"Saint Martin (Saint-Martin (partie française))=590,Saint Pierre and Miquelon=508,"
    L"Saint Vincent and the Grenadines=1784,Samoa=685,San Marino=378,São Tomé and Príncipe=239,Saudi "
    L"Arabia=966,"
    L"Senegal=221,Serbia=381,Seychelles=248,Sierra Leone=232,Singapore=65,Sint Maarten=1721,Slovakia=421,"
    L"Slovenia=386,Solomon Islands=677,Somalia=252,South Africa=27,South Korea=82,South Sudan=211,Spain=34,"
    L"Sri Lanka=94,Sudan=249,Suriname=597,Svalbard and Jan Mayen=47,Swaziland=268,Sweden=46,Switzerland=41,"
    L"Syria=963,Taiwan=886,Tajikistan=992,Tanzania=255,Thailand=66,Timor-Leste=670,Togo=228,Tokelau=690,"
    L"Tonga=676,Trinidad and Tobago=1868,Tunisia=216,Turkey=90,Turkmenistan=993,Turks and Caicos "
    L"Islands=1649,"
    L"Tuvalu=688,U.S. Virgin Islands=1340,Uganda=256,Ukraine=380,United Arab Emirates=971,United Kingdom=44,"
    L"United States=1,Uruguay=598,Uzbekistan=998,Vanuatu=678,Vatican City=39,Venezuela=58,Vietnam=84,"
    L"Wallis and Futuna=681,Western Sahara=212,Yemen=967,Zambia=260,Zimbabwe=263,Åland Islands=358";

std::vector<std::wstring> CountryComboItems() {
    // The two fixed lines come first, so Afghanistan has index 2. The United States appears again
    // at its alphabetical place, with the same text as the second line.
    std::vector<std::wstring> items{L"Select a Country (for phone number)", L"United States  +1"};
    // The views below point into the static array; only the finished items are copied into
    // strings.
    std::wstring_view list = CountryDialCodeList;
    size_t start = 0;
    // After the last entry end is list.size(), so start moves one past it and the loop stops. An
    // empty text makes one pass and adds nothing.
    while (start <= list.size()) {
        size_t end = list.find(L',', start);
        if (end == std::wstring_view::npos) end = list.size();
        std::wstring_view entry = list.substr(start, end - start);
        // Advanced before the check for "=", so that skipping an entry cannot repeat it forever.
        start = end + 1;
        size_t equals = entry.find(L'=');
        // Pieces without "=", such as the empty one after a trailing comma, give no item.
        if (equals == std::wstring_view::npos) continue;
        std::wstring_view name = entry.substr(0, equals);
        size_t paren = name.find(L'(');
        // Index paren - 1 is the blank before the note: in "Albania (Shqipëri)" the "(" is at 8,
        // so 7 characters remain and the item reads "Albania  +355". The first "(" decides, so
        // both Congo entries show the same name and differ only by +243 and +242.
        if (paren != std::wstring_view::npos && paren > 0) name = name.substr(0, paren - 1);
        items.push_back(std::wstring(name) + L"  +" + std::wstring(entry.substr(equals + 1)));
    }
    return items;
}

// The "+" stays in the result: "Albania  +355" gives "+355". The opening prompt has none and gives
// an empty text.
std::wstring CountryCodeFromItem(std::wstring_view item) {
    size_t plus = item.find(L'+');
    return plus == std::wstring_view::npos ? std::wstring() : std::wstring(item.substr(plus));
}

void FillCountryCombo(wxItemContainer* combo) {
    if (combo == nullptr) return;
    // Without this a second call would append the list again.
    combo->Clear();
    for (const std::wstring& item : CountryComboItems()) combo->Append(item);
    // Comes last because the item must exist to be selected; it is the prompt, which carries no
    // code.
    combo->SetSelection(0);
}
