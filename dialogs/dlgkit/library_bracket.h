// The dialog library's bracket: a reference-counted wxInitialize before wx
// work and wxUninitialize after it, for code that may run where no wx
// application has been started. While an application runs (the program, the
// GUI tests) the pair is skipped: an inner wxUninitialize after wxEntryStart
// deletes the running application and the next window crashes.
#pragma once

namespace Dlgkit {

class DialogLibraryBracket {
public:
    DialogLibraryBracket();
    ~DialogLibraryBracket();
    DialogLibraryBracket(const DialogLibraryBracket&) = delete;
    DialogLibraryBracket& operator=(const DialogLibraryBracket&) = delete;

    // The library can be used inside the bracket (an application runs, or
    // this bracket started it).
    bool Ready() const { return ready_; }

private:
    bool initialized_ = false;  // this bracket called wxInitialize
    bool ready_ = false;
};

}  // namespace Dlgkit
