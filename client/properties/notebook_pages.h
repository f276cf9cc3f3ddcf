// Pages that a properties dialog drops while it is built.
#pragma once

#include <cstddef>

class wxNotebook;

namespace Varnock {

// Removes page `page`, selecting the first page first when it was selected.
// The page window stays as a hidden child until the dialog goes, so that the
// layout's pointers to its controls stay valid.
void RemoveNotebookPage(wxNotebook* notebook, size_t page);

}  // namespace Varnock
