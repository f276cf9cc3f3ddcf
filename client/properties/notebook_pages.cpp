/*
 * Detaches a page and hides its window, since RemovePage does not destroy it; an index past the
 * end is ignored.
 */
#include "client/properties/notebook_pages.h"

#include <wx/notebook.h>

namespace Varnock {

void RemoveNotebookPage(wxNotebook* notebook, size_t page) {
    if (page >= notebook->GetPageCount()) return;
    if (notebook->GetSelection() == static_cast<int>(page)) notebook->SetSelection(0);
    wxWindow* window = notebook->GetPage(page);
    notebook->RemovePage(page);
    window->Hide();
}

}  // namespace Varnock
