// Scripted answers for ShowMessageBox during tests.
#include <deque>
#include <string>

#include "tests/guikit/guikit.h"
#include "tests/guikit/harness.h"

namespace Guikit {
namespace {

struct Script {
    std::deque<int> answers;
    std::vector<MessageBoxRequest> shown;
};

Script& Current() {
    static Script script;
    return script;
}

int Answer(const MessageBoxRequest& box) {
    Script& script = Current();
    script.shown.push_back(box);
    if (script.answers.empty()) {
        Fail("unexpected message box \"" + box.caption.ToStdString() + "\": " + box.message.ToStdString());
        return (box.style & wxCANCEL) ? wxCANCEL : (box.style & wxNO) ? wxNO : wxOK;
    }
    int answer = script.answers.front();
    script.answers.pop_front();
    return answer;
}

}  // namespace

void ScriptMessageBoxes(std::vector<int> answers) {
    Current().answers.insert(Current().answers.end(), answers.begin(), answers.end());
}

const std::vector<MessageBoxRequest>& ShownMessageBoxes() {
    return Current().shown;
}

void Harness::StartMessageBoxScript() {
    Current() = {};
    SetMessageBoxHook(Answer);
}

void Harness::FinishMessageBoxScript() {
    if (!Current().answers.empty())
        Fail(std::to_string(Current().answers.size()) + " scripted message-box answer(s) left unused");
    Current() = {};
}

}  // namespace Guikit
