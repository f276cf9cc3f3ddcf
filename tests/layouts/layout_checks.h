// Shared checks of the layout tests: a recording subclass per layout class
// (RECORD one line per handler), its table of connections (ON one line per
// control and event), and the dialog-ending table.
#pragma once

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/textentry.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/guikit/guikit.h"

// Mixed into a layout class's recording subclass: each overridden handler
// notes its name and lets nothing else happen.
struct Recorder {
    std::vector<std::string> calls;
};
#define RECORD(Handler, EventType)      \
    void Handler(EventType&) override { \
        calls.push_back(#Handler);      \
    }

template <typename Dialog>
struct Connection {
    const char* source;
    wxWindow* (*control)(Dialog&);
    wxEventType type;
    const char* handler;
};
#define ON(member, type, handler)                                              \
    {                                                                          \
#member, [](auto& d) -> wxWindow* { return d.member; }, type, #handler \
    }
#define ON_DIALOG(type, handler)                                          \
    {                                                                     \
        "dialog", [](auto& d) -> wxWindow* { return &d; }, type, #handler \
    }

// Every row's event, fired on its control, reaches exactly its handler, once.
template <typename Dialog>
void ExpectEachEventReachesItsHandler(Dialog& dialog, const std::vector<Connection<Dialog>>& table) {
    for (const auto& row : table) {
        dialog.calls.clear();
        Guikit::Fire(row.control(dialog), row.type);
        EXPECT_EQ(dialog.calls, std::vector<std::string>{row.handler}) << "event from " << row.source;
    }
}

// How a dialog with its base handlers only ends after one user action.
constexpr int kStillOpen = -77;
struct Ending {
    const char* name;
    std::function<std::unique_ptr<wxDialog>()> make;
    std::function<void(wxDialog&)> act;
    int expected;  // kStillOpen: the action leaves the dialog open
};

inline void ExpectEndings(const std::vector<Ending>& table) {
    for (const Ending& row : table) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<wxDialog> dialog = row.make();
        wxDialog& d = *dialog;
        int result = Guikit::RunModal(d, [&] {
            row.act(d);
            if (d.IsModal()) d.EndModal(kStillOpen);
        });
        EXPECT_EQ(result, row.expected);
    }
}

template <typename Dialog, typename... Args>
std::function<std::unique_ptr<wxDialog>()> Make(Args... args) {
    return [=] { return std::make_unique<Dialog>(nullptr, "test", args...); };
}

// Actions of the ending table.
#define CLICK(Dialog, member) [](wxDialog& d) { Guikit::Click(static_cast<Dialog&>(d).member); }
// A button that starts disabled, once the flow has enabled it.
#define ENABLE_AND_CLICK(Dialog, member)               \
    [](wxDialog& d) {                                  \
        static_cast<Dialog&>(d).member->Enable();      \
        Guikit::Click(static_cast<Dialog&>(d).member); \
    }
inline void PressEscape(wxDialog& d) {
    Guikit::PressEscape(&d);
}
inline void CloseBox(wxDialog& d) {
    Guikit::CloseBox(d);
}

// An edit takes `max` characters from a user and no more.
struct MaxLength {
    const char* edit;
    wxTextEntry* control;
    size_t max;
};
inline void ExpectMaxLengths(const std::vector<MaxLength>& table) {
    for (const MaxLength& row : table) {
        row.control->Clear();
        Guikit::Type(row.control, wxString('7', row.max + 3));
        EXPECT_EQ(row.control->GetValue().length(), row.max) << row.edit;
    }
}
