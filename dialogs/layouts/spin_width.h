#pragma once

#include <wx/spinctrl.h>

#include <algorithm>

// Gives a spin control the width a layout asks for, but never less than its
// natural width: GTK complains about a spin button squeezed below it.
inline void SetSpinWidth(wxSpinCtrl* spin, int width) {
    spin->SetMinSize(wxSize(std::max(width, spin->GetBestSize().GetWidth()), -1));
}
