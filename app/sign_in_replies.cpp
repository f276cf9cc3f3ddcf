/*
 * Builds form-encoded request bodies and sorts parsed replies into outcomes, without any network
 * or window work. The student body is the browser's form with the application id in front, so a
 * change to the shared fields reaches both. The reply readers start from a failed outcome and turn
 * it into a success only after their checks pass.
 */
#include "app/sign_in_replies.h"

#include <cstdlib>

#include "account/service/url_form.h"
#include "vault/session_code.h"

namespace App {

namespace {

// The pointer refers into `reply` and is good only while that map lives unchanged. Null means the
// key is absent; a key with an empty value still gives a pointer.
const std::string* Find(const SignInReply& reply, const char* key) {
    auto it = reply.find(key);
    return it == reply.end() ? nullptr : &it->second;
}

// "host" or "host:port" as a vault link names them (443 when no port).
bool SameServer(const Varnock::VaultLink& link, const std::string& host_port) {
    std::string host = host_port;
    int port = Varnock::kVaultLinkDefaultPort;
    size_t colon = host_port.rfind(':');
    // "host:8443" gives the host "host" and port 8443; without a colon the whole text is the host
    // and the default port stays.
    if (colon != std::string::npos) {
        host = host_port.substr(0, colon);
        port = std::atoi(host_port.c_str() + colon + 1);
    }
    return link.host == host && link.port == port;
}

}  // namespace

std::string StudentSignInBody(const std::string& application_id, const std::string& tolvane_id,
                              const std::string& password, const std::string& school_id) {
    return "app=" + UrlFormEncode(application_id) + "&" + BrowserSignInBody(tolvane_id, password, school_id);
}

std::string BrowserSignInBody(const std::string& tolvane_id, const std::string& password,
                              const std::string& school_id) {
    return "TolvaneID=" + UrlFormEncode(tolvane_id) + "&Password=" + UrlFormEncode(password) +
           "&SchoolID=" + UrlFormEncode(school_id);
}

std::string EasySignInBody(const std::string& application_id, const std::string& tolvane_id,
                           const std::string& password, const std::string& easy_id,
                           const std::string& easy_password) {
    return "app=" + UrlFormEncode(application_id) + "&command=easysignin" +
           "&TolvaneID=" + UrlFormEncode(tolvane_id) + "&Password=" + UrlFormEncode(password) +
           "&EasyID=" + UrlFormEncode(easy_id) + "&EasyPassword=" + UrlFormEncode(easy_password);
}

StudentOutcome ReadStudentReply(const SignInReply& reply) {
    StudentOutcome outcome;
    const std::string* message = Find(reply, "Message");
    const std::string* url = Find(reply, "URL");
    // "Message" decides even when it is empty or a "URL" came with it. The return comes before
    // "SchoolID" is read, so a failed reply never yields a school to store.
    if (message || !url) {
        outcome.text = message ? *message : kNoReplyText;
        return outcome;
    }
    if (const std::string* school = Find(reply, "SchoolID")) outcome.school_id = *school;
    // The comparison is case-sensitive and looks at four characters. Any other value, an empty one
    // included, asks for the form post, and its text is not passed on.
    if (url->compare(0, 4, "http") == 0) {
        outcome.kind = StudentOutcome::Kind::kLoadUrl;
        outcome.url = *url;
    } else {
        outcome.kind = StudentOutcome::Kind::kFormPost;
    }
    return outcome;
}

TokenOutcome ReadTokenReply(const SignInReply& reply, const std::string& management_host) {
    TokenOutcome outcome;
    const std::string* sid = Find(reply, "SID");
    const std::string* location = Find(reply, "SSLOCATION");
    // The SID is checked before it is put into the link text below.
    if (!sid || !location || !Varnock::IsSessionCode(*sid) || management_host.empty()) return outcome;
    outcome.link = Varnock::ParseVaultLink("vnv://" + management_host + "/?session=" + *sid);
    // The parsed link must give back the same SID and server that went into it. On a mismatch
    // `link` is already filled in, so callers must test `ok` before using it.
    if (outcome.link.kind != Varnock::kVaultLinkSession || outcome.link.value != *sid ||
        !SameServer(outcome.link, management_host)) {
        return outcome;
    }
    outcome.start_location = *location;
    outcome.ok = true;
    return outcome;
}

}  // namespace App
