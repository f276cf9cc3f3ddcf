// layout_pictures DIR: a PNG of every dialog layout, and of each page of a
// dialog with a notebook, written into DIR, so that anyone can look at the
// dialogs as a user sees them. Run it through scripts/layout-pictures, which
// builds it and gives it an Xvfb display.
#include <wx/app.h>
#include <wx/filename.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialogs/manners/dialog_manners.h"
#include "tests/guikit/pictures.h"
#include "tests/layouts/layout_catalogue.h"

namespace {

class PicturesApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// "ItemProperties, Access History" -> "ItemProperties-Access-History"
std::string FileName(const std::string& view) {
    std::string name;
    for (char c : view) {
        if (c == ',') continue;
        name += (c == ' ') ? '-' : c;
    }
    return name + ".png";
}

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(PicturesApp);

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layout_pictures DIR\n");
        return 2;
    }
    const wxString folder = wxString::FromUTF8(argv[1]);
    if (!wxFileName::DirExists(folder) && !wxFileName::Mkdir(folder, 0755, wxPATH_MKDIR_FULL)) {
        std::fprintf(stderr, "layout_pictures: cannot create %s\n", argv[1]);
        return 1;
    }
    setenv("NO_AT_BRIDGE", "1", 1);
    if (!wxEntryStart(argc, argv)) {
        std::fprintf(stderr, "layout_pictures: wx could not start (is DISPLAY set?)\n");
        return 1;
    }
    DialogManners::Install();
    int failures = 0, written = 0;
    if (wxTheApp->CallOnInit()) {
        ForEachLayoutView([&](const LayoutView& view) {
            const wxString path = wxFileName(folder, FileName(view.name)).GetFullPath();
            if (Guikit::SavePicture(view.dialog, path)) {
                ++written;
            } else {
                std::fprintf(stderr, "layout_pictures: could not write %s\n", path.utf8_str().data());
                ++failures;
            }
        });
        wxTheApp->OnExit();
    }
    wxEntryCleanup();
    std::printf("layout_pictures: %d pictures in %s\n", written, argv[1]);
    return failures ? 1 : 0;
}
