// Fuzz target for how the sign-in server's replies are judged, past the flat
// JSON parser (flat_json covers that): the student and easy sign-in reply, and
// the token sign-in reply that becomes a session link. The input is the
// reply's pairs, one "key=value" a line. Whatever the server sends, a token
// sign-in goes only to the management host, with a session code.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/sign_in_replies.h"
#include "vault/session_code.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

App::SignInReply ReplyOf(std::string_view text) {
    App::SignInReply reply;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        reply[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return reply;
}

const std::string* Find(const App::SignInReply& reply, const char* key) {
    auto it = reply.find(key);
    return it == reply.end() ? nullptr : &it->second;
}

void CheckStudent(const App::SignInReply& reply) {
    const App::StudentOutcome out = App::ReadStudentReply(reply);
    const std::string* url = Find(reply, "URL");
    switch (out.kind) {
        case App::StudentOutcome::Kind::kFailed:
            Check(out.url.empty());
            Check(out.text == (Find(reply, "Message") ? *Find(reply, "Message") : App::kNoReplyText));
            break;
        case App::StudentOutcome::Kind::kLoadUrl:
            Check(url && out.url == *url && out.url.compare(0, 4, "http") == 0 && !Find(reply, "Message"));
            break;
        case App::StudentOutcome::Kind::kFormPost:
            Check(url && out.url.empty() && !Find(reply, "Message"));
            break;
    }
}

void CheckToken(const App::SignInReply& reply, const std::string& management, const std::string& host,
                int port) {
    const App::TokenOutcome out = App::ReadTokenReply(reply, management);
    if (!out.ok) return;
    const std::string* sid = Find(reply, "SID");
    const std::string* location = Find(reply, "SSLOCATION");
    Check(sid && location && Varnock::IsSessionCode(*sid));
    Check(out.link.kind == Varnock::kVaultLinkSession && out.link.value == *sid);
    Check(out.link.host == host && out.link.port == port);
    Check(out.start_location == *location);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const App::SignInReply reply = ReplyOf(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckStudent(reply);
    CheckToken(reply, "mgmt.tolvane.test", "mgmt.tolvane.test", Varnock::kVaultLinkDefaultPort);
    CheckToken(reply, "mgmt.tolvane.test:8443", "mgmt.tolvane.test", 8443);
    Check(!App::ReadTokenReply(reply, "").ok);
    return 0;
}
