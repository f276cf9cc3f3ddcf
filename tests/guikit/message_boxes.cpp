// Scripted answers for ShowMessageBox during tests.
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <deque>
#include <string>
#include <utility>

#include "tests/guikit/guikit.h"
#include "tests/guikit/harness.h"

namespace Guikit {
namespace {

struct Answer {
    int button;
    std::function<void()> action;  // runs while the box is up
    int pumpMs = 0;
};

struct Script {
    std::deque<Answer> answers;
    std::vector<MessageBoxRequest> shown;
};

// Built on first use and shared by the hook and the script functions, so answers queued by a test
// are the ones AnswerBox takes.
Script& Current() {
    static Script script;
    return script;
}

// Runs the event loop for a while, as a box on screen would: timers fire.
void Pump(int ms) {
    class Stop : public wxTimer {
    public:
        explicit Stop(wxEventLoopBase& loop) : loop_(loop) {}
        void Notify() override { loop_.Exit(); }

    private:
        wxEventLoopBase& loop_;
    };
    // Runs a nested loop that only the one-shot timer here ends, so the caller blocks for about
    // `ms` while events are still served.
    wxGUIEventLoop loop;
    Stop stop(loop);
    stop.StartOnce(ms);
    loop.Run();
}

int AnswerBox(const MessageBoxRequest& box) {
    Script& script = Current();
    // Recorded before the answer is looked up, so an unexpected box also appears in
    // ShownMessageBoxes.
    script.shown.push_back(box);
    if (script.answers.empty()) {
        Fail("unexpected message box \"" + box.caption.ToStdString() + "\": " + box.message.ToStdString());
        // The failed test still needs a result to go on with, and refusal is preferred: wxYES_NO |
        // wxCANCEL gives wxCANCEL, wxYES_NO alone gives wxNO.
        return (box.style & wxCANCEL) ? wxCANCEL : (box.style & wxNO) ? wxNO : wxOK;
    }
    // Taken off the queue before the action runs, so a box that the action itself opens gets the
    // next answer, not this one again.
    Answer answer = std::move(script.answers.front());
    script.answers.pop_front();
    if (answer.action) answer.action();
    if (answer.pumpMs > 0) Pump(answer.pumpMs);
    return answer.button;
}

}  // namespace

void ScriptMessageBoxes(std::vector<int> answers) {
    for (int answer : answers) Current().answers.push_back({answer, nullptr, 0});
}

void ScriptMessageBoxAction(int answer, std::function<void()> action, int pumpMs) {
    Current().answers.push_back({answer, std::move(action), pumpMs});
}

const std::vector<MessageBoxRequest>& ShownMessageBoxes() {
    return Current().shown;
}

void Harness::StartMessageBoxScript() {
    Current() = {};
    SetMessageBoxHook(AnswerBox);
}

void Harness::FinishMessageBoxScript() {
    if (!Current().answers.empty())
        Fail(std::to_string(Current().answers.size()) + " scripted message-box answer(s) left unused");
    Current() = {};
}

}  // namespace Guikit
