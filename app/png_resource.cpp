/*
 * Finds a built-in PNG by id with a linear scan of the resource table and decodes it into a
 * wxImage.
 */
#include "app/png_resource.h"

#include <wx/image.h>
#include <wx/log.h>
#include <wx/mstream.h>

const PngResource* FindPngResource(int resource_id) {
    size_t count = 0;
    const PngResource* table = PngResourceTable(count);
    for (size_t i = 0; i < count; ++i)
        if (table[i].id == resource_id) return &table[i];
    return nullptr;
}

int LoadPngResource(wxImage& image, int resource_id) {
    const PngResource* resource = FindPngResource(resource_id);
    if (resource == nullptr) return 0;
    // LoadFile needs a registered PNG handler; wxImage takes ownership of the one added here.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxLogNull quiet;  // a failure is the result, not a log window
    wxMemoryInputStream stream(resource->data, resource->size);
    // Decoding goes into a local image, so the caller's `image` is unchanged when 0 is returned.
    wxImage loaded;
    if (!loaded.LoadFile(stream, wxBITMAP_TYPE_PNG) || !loaded.IsOk()) return 0;
    image = loaded;
    return 1;
}
