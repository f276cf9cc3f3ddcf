// The sign-in server's side of the three sign-ins: the request bodies, and
// what each reply means. Pure text work; the windows act on the outcome.
#pragma once

#include <map>
#include <string>

#include "vault/vault_link.h"

namespace App {

using SignInReply = std::map<std::string, std::string>;

inline constexpr char kSignInPath[] = "/Lib_PHP/login.php";
inline constexpr char kTokenSignInPath[] = "/Lib_PHP/VarnockAutoSignIn.php";
// The failure text when the server sends none.
inline constexpr char kNoReplyText[] = "There was an error connecting to the server.";

// The student sign-in request. Every value is form-encoded, the stored school
// too (it came from a server reply).
std::string StudentSignInBody(const std::string& application_id, const std::string& tolvane_id,
                              const std::string& password, const std::string& school_id);
// The form the browser posts to finish a student sign-in.
std::string BrowserSignInBody(const std::string& tolvane_id, const std::string& password,
                              const std::string& school_id);
// The easy sign-in setup request.
std::string EasySignInBody(const std::string& application_id, const std::string& tolvane_id,
                           const std::string& password, const std::string& easy_id,
                           const std::string& easy_password);

// A student or easy sign-in reply: a failure when it holds "Message" or
// lacks "URL".
struct StudentOutcome {
    enum class Kind { kFailed, kLoadUrl, kFormPost } kind = Kind::kFailed;
    std::string text;       // kFailed: the message to show (UTF-8)
    std::string url;        // kLoadUrl: the page to load
    std::string school_id;  // a non-empty "SchoolID" to store, else ""
};
StudentOutcome ReadStudentReply(const SignInReply& reply);

// A token sign-in reply: both "SID" and "SSLOCATION"; the SID must be a
// session code ("02" and ten hexadecimal digits) and the link built from it
// a session link for the management host.
struct TokenOutcome {
    bool ok = false;
    Varnock::VaultLink link;
    std::string start_location;
};
TokenOutcome ReadTokenReply(const SignInReply& reply, const std::string& management_host);

}  // namespace App
