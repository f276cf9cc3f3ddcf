// The dialog templates of the account dialogs, as tables: ids, kinds and
// rectangles in dialog units (dialogs/dlgkit/units.h). Controls without an id
// have kNoId.
#pragma once

#include <span>

namespace Dlgkit {

constexpr int kNoId = -1;

enum class TemplateControlKind {
    kStaticText,
    kBitmap,  // shows the bitmap `bitmap` (dialogs/dlgkit/bitmaps.h)
    kButton,
    kDefaultButton,  // Return in the dialog clicks it
    kLink,           // link control (SysLink markup)
    kReportList,     // report list: single selection, selection always shown
};

struct TemplateControl {
    int id;
    TemplateControlKind kind;
    int x, y, width, height;  // dialog units
    const wchar_t* text;
    bool visible;
    bool tabStop;
    int bitmap;  // for kBitmap
};

enum class TemplateKind {
    kModalPopup,  // caption and system menu, centred
    kChildPanel,  // a modeless child of its owner
};

struct DialogTemplate {
    int id;
    TemplateKind kind;
    const wchar_t* caption;
    int width, height;  // dialog units, the client area
    std::span<const TemplateControl> controls;
};

// Templates 3123, 3141, 3142, 3214 and 3216; null for any other id.
const DialogTemplate* FindDialogTemplate(int id);

}  // namespace Dlgkit
