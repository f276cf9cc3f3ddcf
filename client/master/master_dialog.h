// What the Master-operation dialogs share: the unlocked Master they work
// with, a token client of their own for the token they work on (the target),
// and the 500 ms poll that notices tokens plugged in or pulled out.
//
// The poll's timer fires inside nested event loops too (message boxes, a
// dialog opened from a handler). A refresh there could select another target
// behind a question and have it written after the answer, or end this dialog
// while a nested one runs, whose ShowModal then never returns. So every
// handler that can open a nested loop holds a PollPause; the poll skips its
// ticks meanwhile and looks once when the last pause ends.
#pragma once

#include <wx/timer.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

#include "account/token_client.h"
#include "client/busy_cursor.h"
#include "dialogs/dlgkit/worker.h"

class wxChoice;
class wxCloseEvent;
class wxCommandEvent;
class wxDialog;
class wxStaticText;
class wxString;
class wxWindow;

namespace Varnock {

// What a Master dialog shows where a token goes until its first read has ended.
inline constexpr wchar_t kReadingTokensText[] = L"Reading tokens\u2026";

// Results of the operation dialogs, as the Master operations loop reads them.
inline constexpr int kDifferentOperation = 5008;
inline constexpr int kRepeatMasterOperation = 5007;
inline constexpr int kMasterPollMs = 500;

class MasterDlg {
public:
    // `dialog` is the operation dialog this base belongs to (already built);
    // `master` holds the unlocked Master and outlives the dialog.
    MasterDlg(wxDialog& dialog, Token& master);
    ~MasterDlg();
    MasterDlg(const MasterDlg&) = delete;
    MasterDlg& operator=(const MasterDlg&) = delete;

    bool isGrandMaster;
    Token* masterToken;
    TokenClient targetClient;  // no parent window; shows nothing itself

    // Held by a handler around anything that may run a nested event loop.
    class PollPause {
    public:
        explicit PollPause(MasterDlg& owner);
        ~PollPause();
        PollPause(const PollPause&) = delete;
        PollPause& operator=(const PollPause&) = delete;

    private:
        MasterDlg& owner_;
    };

    // True once the dialog has been ended by EndOnce.
    bool Ending() const { return ending_; }

    // Runs `work` on a worker and returns its result: token reads and writes
    // only, no window. The dialog keeps painting meanwhile, takes no input
    // but a close (kept until the read or the handler around the work has
    // ended), and shows "Please wait..." when the work lasts. The poll skips its
    // ticks meanwhile: its look would wait for the handle the work holds.
    template <typename Work>
    auto TokenWork(Work&& work) -> decltype(work());

    // The busy state of a handler across its steps: the busy cursor, and the
    // dialog keeps its notice and takes no input between the steps. Ended
    // before every box and prompt.
    class Busy {
    public:
        explicit Busy(MasterDlg& owner);

    private:
        BusyCursorScope cursor_;
        Dlgkit::BusyScope scope_;
    };

    // The target of the dialogs that work on any token: the one targetClient
    // holds while it stays connected, else the first other token plugged in
    // (of any kind for a GrandMaster or a Master of version 114 or more,
    // else ordinary tokens only), selected in targetClient.
    enum class Target { kMasterGone, kNone, kSame, kNew };
    Target FindAnyTarget();

    // Before the first read: the level choice as a token of the Master's own
    // model and version has it, disabled, so that the dialog takes the size
    // it most likely keeps once the target is read. No token I/O: the
    // Master handle's cached state.
    void ShowLikelyLevels(wxChoice* choice);

protected:
    // At the end of the dialog's initialisation. Once the dialog has been
    // painted: runs `firstRead` (the dialog's reads that the first refresh
    // needs), brings the change counter up to date, runs `refresh` and then
    // polls every 500 ms, running `refresh` whenever a reader came or went.
    // `firstRead` runs on a worker (token reads only). Once the first refresh
    // has ended, `readyFocus` (when given) takes the focus.
    void StartTokenPoll(std::function<void()> refresh, std::function<void()> firstRead = nullptr,
                        wxWindow* readyFocus = nullptr);
    // After an operation's handler: the focus goes back to the control it
    // took when the dialog was ready, unless the handler put it on a field of
    // its own (neither the default button nor Close). Left on the default
    // button, a second Enter (one meant for the last box) would run the
    // operation again unasked.
    void FocusReadyControl();
    // Ends the dialog with `code`, once: the timer stops first, and an end
    // asked for by the first refresh is deferred until that has ended (and,
    // before the dialog's loop runs, EndModal would leave a dead dialog).
    void EndOnce(int code);

private:
    class Poll : public wxTimer {
    public:
        explicit Poll(MasterDlg& owner) : owner_(owner) {}
        void Notify() override { owner_.Look(); }

    private:
        MasterDlg& owner_;
    };

    // One poll step: refresh on a reader change.
    void Look();
    int RunTokenWork(std::function<int()> work);
    // Close, Escape and the close box while token work runs: the dialog
    // cannot end inside the work's loop, so the wish is kept and honoured
    // once the read or the handler around the work has ended.
    void OnCloseBox(wxCloseEvent& event);
    void OnCloseButton(wxCommandEvent& event);
    void HonourClose();

    wxDialog& dialog_;
    Poll poll_{*this};
    std::function<void()> refresh_;
    wxWindow* readyFocus_ = nullptr;
    int32_t changeCounter_ = 0;
    int pauses_ = 0;
    int working_ = 0;
    bool starting_ = false;
    bool ending_ = false;
    bool refreshing_ = false;
    bool closeAsked_ = false;
};

template <typename Work>
auto MasterDlg::TokenWork(Work&& work) -> decltype(work()) {
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        RunTokenWork([&] {
            work();
            return 0;
        });
    } else {
        Result result{};
        RunTokenWork([&] {
            result = work();
            return 0;
        });
        return result;
    }
}

// Shows `plain` (literally) in `text` wrapped at `width` pixels. Wrap writes its line
// breaks into the label, so each re-wrap starts again from the plain text.
void RewrapText(wxStaticText* text, const wxString& plain, int width);

// Keeps room for two lines in `text` (a target's name with its identifier
// below), so that the dialog keeps its size when the first read fills it.
void ReserveTwoLines(wxStaticText* text);

// Sizes the dialog to the rows now shown, smaller too: its first fit would
// otherwise stay its minimum and keep the space of hidden rows.
void FitToShownRows(wxDialog& dialog);

}  // namespace Varnock
