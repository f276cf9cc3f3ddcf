/*
 * Holds the dialog layouts as constant tables and looks one up by its id. Each template refers to
 * its control array through a span, so rows can be added to an array without updating a count.
 * Everything has static storage, so returned pointers stay valid and callers must not free them.
 */
#include "dialogs/dlgkit/templates.h"

namespace Dlgkit {
namespace {

using K = TemplateControlKind;

// 3141: a two-line header (title 3238, subtitle 3239) over a rule.
constexpr TemplateControl kHeader3141[] = {
    {3238, K::kStaticText, 10, 6, 259, 13, L"", true, false, 0},
    {3239, K::kStaticText, 10, 19, 259, 11, L"", true, false, 0},
    {kNoId, K::kBitmap, 0, 36, 282, 2, nullptr, true, false, 3209},
};

// 3142: the footer bar.
constexpr TemplateControl kFooter3142[] = {
    {1, K::kDefaultButton, 166, 8, 50, 14, L"OK", true, true, 0},
    {2, K::kButton, 223, 8, 50, 14, L"Cancel", true, true, 0},
    {kNoId, K::kBitmap, 0, 0, 282, 1, nullptr, true, false, 3210},
    {3212, K::kButton, 10, 8, 50, 14, L"Button1", false, true, 0},
    {3213, K::kButton, 67, 8, 50, 14, L"Button2", false, true, 0},
    {3229, K::kLink, 11, 11, 147, 11, L"<a>SysLink1</a>", false, true, 0},
};

// 3214: "Choose a Soft-Token User".
constexpr TemplateControl kChooser3214[] = {
    {3201, K::kReportList, 10, 7, 226, 74, nullptr, true, true, 0},
    {3229, K::kLink, 10, 91, 170, 10,
     L"<a id=\"add\">Add New User</a> | <a id=\"del\">Delete User</a> | <a id=\"pin\">Change PIN</a>", true,
     true, 0},
    {1, K::kDefaultButton, 187, 88, 50, 14, L"Continue", true, true, 0},
};

// 3216: the brand header.
constexpr TemplateControl kBrand3216[] = {
    {kNoId, K::kBitmap, 0, 51, 282, 2, nullptr, true, false, 3209},
    {kNoId, K::kBitmap, 11, 8, 143, 35, nullptr, true, false, 3218},
    {3239, K::kStaticText, 59, 28, 210, 16, L"", true, false, 0},
};

// An empty span, as in 3123, means the template brings no controls. Bitmap and list rows carry a
// null text, which code reading the rows has to allow for. Control ids such as 3229 recur across
// templates, so an id identifies a control only within its own template.
constexpr DialogTemplate kTemplates[] = {
    {3123, TemplateKind::kModalPopup, L"", 283, 70, {}},
    {3141, TemplateKind::kChildPanel, L"", 283, 39, kHeader3141},
    {3142, TemplateKind::kChildPanel, L"", 283, 31, kFooter3142},
    {3214, TemplateKind::kModalPopup, L"Choose a Soft-Token User", 247, 110, kChooser3214},
    {3216, TemplateKind::kChildPanel, L"", 283, 53, kBrand3216},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    // Iterates by reference because the address of the entry is returned; a copy would be gone
    // after the loop.
    for (const DialogTemplate& t : kTemplates)
        if (t.id == id) return &t;
    return nullptr;
}

}  // namespace Dlgkit
