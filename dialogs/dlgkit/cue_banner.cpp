// The cue banner: GTK 3 hides an entry's placeholder while the entry has the
// focus, so the hint is drawn here, after the entry has drawn itself, while
// the entry is empty, where its text would begin.
#include <gtk/gtk.h>
#include <wx/graphics.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <memory>

#include "dialogs/dlgkit/controls.h"

namespace Dlgkit {
namespace {

const char kCueKey[] = "tolvane-cue-banner";

struct Cue {
    wxTextCtrl* edit;
    wxString hint;
};

gboolean DrawCue(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* cue = static_cast<Cue*>(data);
    if (cue->hint.empty() || gtk_entry_get_text_length(GTK_ENTRY(widget)) != 0) return FALSE;
    int x = 0;
    int y = 0;
    gtk_entry_get_layout_offsets(GTK_ENTRY(widget), &x, &y);
    std::unique_ptr<wxGraphicsContext> gc(
        wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr));
    if (!gc) return FALSE;
    gc->SetFont(cue->edit->GetFont(), wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
    gc->DrawText(cue->hint, x, y);
    return FALSE;
}

void FreeCue(gpointer data) {
    delete static_cast<Cue*>(data);
}

}  // namespace

void SetCueBanner(wxTextCtrl* edit, const wxString& hint) {
    if (edit == nullptr || edit->IsMultiLine()) return;
    GtkWidget* widget = GTK_WIDGET(edit->GetHandle());
    if (widget == nullptr || !GTK_IS_ENTRY(widget)) return;
    auto* cue = static_cast<Cue*>(g_object_get_data(G_OBJECT(widget), kCueKey));
    if (cue == nullptr) {
        cue = new Cue{edit, hint};
        g_signal_connect_after(widget, "draw", G_CALLBACK(DrawCue), cue);
        g_object_set_data_full(G_OBJECT(widget), kCueKey, cue, FreeCue);
    }
    cue->hint = hint;
    gtk_widget_queue_draw(widget);
}

wxString GetCueBanner(const wxTextCtrl* edit) {
    if (edit == nullptr) return {};
    GtkWidget* widget = GTK_WIDGET(const_cast<wxTextCtrl*>(edit)->GetHandle());
    if (widget == nullptr) return {};
    auto* cue = static_cast<Cue*>(g_object_get_data(G_OBJECT(widget), kCueKey));
    return cue != nullptr ? cue->hint : wxString();
}

}  // namespace Dlgkit
