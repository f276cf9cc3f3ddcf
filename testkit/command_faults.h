// Faults a test arms on a test double by command name: the token simulator
// (by instruction byte), the vault test server (by command tag), the HTTP(S)
// test server (by path) and the account service (by script). The next
// `count` requests of the named command get the armed fault instead of their
// answer; every other command, and that one afterwards, is served as before.
// Each double offers the same two verbs on top of this: RefuseNext (a
// refusal the protocol can carry: a status word, a status with a text, an
// HTTP error) and DropNext (no answer at all: the connection or the card
// goes away).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace Testkit {

template <typename Name, typename Fault>
class CommandFaults {
public:
    void Arm(const Name& name, Fault fault, int count = 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count <= 0) {
            armed_.erase(name);
            return;
        }
        armed_[name] = {std::move(fault), count};
    }
    void Disarm(const Name& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_.erase(name);
    }
    // The fault for this request of `name`, used up; none when nothing is armed.
    std::optional<Fault> Take(const Name& name) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = armed_.find(name);
        if (it == armed_.end()) return std::nullopt;
        Fault fault = it->second.first;
        if (--it->second.second <= 0) armed_.erase(it);
        return fault;
    }

private:
    mutable std::mutex mutex_;
    std::map<Name, std::pair<Fault, int>> armed_;
};

}  // namespace Testkit
