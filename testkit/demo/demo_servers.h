// Everything the demo runs beside the program, on loopback: the sign-in
// server with the service pages and the update endpoint (HTTPS, a certificate
// of the demo's own authority), a plain-HTTP server for the live-session page,
// the vault and management server with USB-token and soft-token logins, a
// class vault, remote management and the RSA key service, the account service (the demo token's account,
// soft-token enrolment), and the simulated tokens as vpcd cards in a private pcscd when one can start: the
// teacher token, the Master that manages it, and a cleared and a registered token for the Master's flows,
// which the teacher page plugs in and out; and the school's Master on another computer.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "testkit/account_test_service.h"
#include "testkit/demo/demo_deployment.h"
#include "testkit/demo/demo_site.h"
#include "testkit/https_test_server.h"
#include "testkit/login_router.h"
#include "testkit/vault_server_history.h"
#include "testkit/vault_server_items.h"
#include "testkit/vault_server_remote.h"
#include "testkit/vault_test_server.h"

namespace Demo {

// The simulated token's identifier and PIN (the README names the PIN).
inline constexpr char kDemoTokenId[] = "12-00-00-20-26";
inline constexpr char kDemoTokenPin[] = "1234";
inline constexpr char kDemoTokenDescription[] = "Demo teacher token";
// The demo token's one security question, which the policy request asks
// for beside the PIN.
inline constexpr char kDemoTokenQuestion[] = "Which colour is the class room door?";
inline constexpr char kDemoTokenAnswer[] = "blue";
// The Master that manages the demo token: out of the readers until the
// teacher page plugs it in (the launcher names its PIN).
inline constexpr char kDemoMasterId[] = "81-00-00-20-26";
inline constexpr char kDemoMasterPin[] = "5678";
inline constexpr char kDemoMasterDescription[] = "Demo Master token";
// Two more tokens for the Master's flows, out of the readers until the
// teacher page plugs them in: a cleared one to register, and one registered
// to the Master (PIN as the teacher token's) to modify, duplicate or import into.
inline constexpr char kDemoClearedTokenId[] = "12-00-00-20-27";
inline constexpr char kDemoPupilTokenId[] = "12-00-00-20-28";
inline constexpr char kDemoPupilTokenDescription[] = "Demo pupil token";
// The policy that "Ask for the class policy" asks for, which the school's
// Master saves at the start: it registers a new token to the Master.
inline constexpr char kDemoClassPolicyName[] = "Class policy";
// The account the demo token belongs to, and the code that the account
// service's phone and e-mail checks accept (the README names both).
inline constexpr char kDemoTeacherEmail[] = "teacher@demo.test";
inline constexpr char kDemoMasterEmail[] = "master@demo.test";
inline constexpr char kDemoPhoneCode[] = "123456";
inline constexpr char kDemoEmailCode[] = "654321";

class DemoToken;

class DemoServers {
public:
    DemoServers();
    ~DemoServers();
    DemoServers(const DemoServers&) = delete;
    DemoServers& operator=(const DemoServers&) = delete;

    // Starts the servers; `ca_file` is where the authority's certificate is
    // written, `pages` the folder of the page templates. "" or what failed.
    std::string Start(const std::string& ca_file, const std::string& pages,
                      std::function<void(const std::string&)> log);
    // Plugs the simulated token into a private pcscd, and lets the site's
    // /demo/ links plug the other tokens into their readers and have the
    // school's Master serve policy requests. "" when it runs, else why not
    // (the demo then runs with soft tokens only).
    std::string StartToken();
    // What the site's /demo/ links call (tests put their own readers here).
    void SetDemoSwitch(DemoSwitch action);
    void Stop();

    const DemoHosts& Hosts() const { return hosts_; }
    std::string SigninBase() const { return signin_.BaseUrl(); }
    // The service's pages, once started.
    const DemoSite& Site() const { return *site_; }
    DemoSite& Site() { return *site_; }
    // The socket of the private pcscd, "" without one.
    std::string PcscdSocket() const;
    // Its process, -1 without one.
    pid_t PcscdPid() const;

private:
    Testkit::ServerHistory history_;  // outlives the vault server
    Testkit::HttpsTestServer signin_;
    Testkit::HttpsTestServer live_;
    Testkit::VaultTestServer vault_;
    Testkit::LoginRouter logins_{vault_};
    Testkit::AccountTestService account_;
    Testkit::VaultServerItems items_;
    Testkit::VaultServerRemote remote_{items_};  // remote management and key jobs
    std::unique_ptr<DemoSite> site_;
    std::unique_ptr<DemoToken> token_;
    DemoHosts hosts_;
};

}  // namespace Demo
