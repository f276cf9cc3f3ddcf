#include "testkit/demo/demo_servers.h"

#include <chrono>
#include <fstream>

#include "platform/settings.h"
#include "testkit/demo/demo_token.h"
#include "testkit/test_pki.h"
#include "vault/items/item_ids.h"

namespace Demo {

namespace {

// The class vault: an identifier of the vault number range.
constexpr uint64_t kDemoVault = (uint64_t{1} << 40) + 0x2026;

Testkit::VaultTestServer::Options VaultOptions() {
    Testkit::VaultTestServer::Options options;
    options.keep_requests = false;  // the demo runs for hours
    return options;
}

bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    return in && out.good();
}

// The program's path prefix of the account service's scripts.
constexpr char kAccountPathPrefix[] = "/apps/tolvane/";

}  // namespace

DemoServers::DemoServers() : vault_(VaultOptions()), account_(kAccountPathPrefix) {}

DemoServers::~DemoServers() {
    Stop();
}

std::string DemoServers::Start(const std::string& ca_file, const std::string& pages,
                               std::function<void(const std::string&)> log) {
    if (!CopyFile(Testkit::TestPki::Get().CaFile(), ca_file)) return "cannot write " + ca_file;
    if (!signin_.StartHttps()) return "the sign-in server cannot listen";
    if (!live_.StartHttp()) return "the live-session server cannot listen";
    if (!account_.StartHttps()) return "the account service cannot listen";
    // The service expects the request key that the program sends, [app]'s.
    std::string key;
    Platform::DeploymentSettings::Get().GetString("app", "hash_marker", key);
    account_.SetHashMarker(key);
    // The demo token and the Master token belong to verified accounts, so
    // that their sign-ins need no enrolment.
    for (const auto& [email, id] :
         {std::pair{kDemoTeacherEmail, kDemoTokenId}, std::pair{kDemoMasterEmail, kDemoMasterId}}) {
        account_.AddAccount(email, {});
        Testkit::ServiceToken owner;
        owner.email = email;
        owner.verified = true;
        std::string hex = id;
        std::erase(hex, '-');
        account_.AddUsbToken(hex, owner);
    }
    items_.UseLogins(&logins_.Usb());
    // The histories show what the user just did.
    items_.UseHistory(&history_);
    logins_.Usb().OnLogin([this](uint64_t connection, const Varnock::TokenId& token) {
        history_.RecordLogin(connection, token);
    });
    for (const auto& [id, name] :
         {std::pair{kDemoTokenId, kDemoTokenDescription}, std::pair{kDemoMasterId, kDemoMasterDescription},
          std::pair{kDemoPupilTokenId, kDemoPupilTokenDescription}})
        history_.NameToken(Varnock::ParseTokenId(id), name);
    items_.Install(vault_);
    remote_.Install(vault_);
    Testkit::VaultServerItems::Vault vault;
    vault.name = "Class vault";
    vault.description = "Shared work of the demo class";
    items_.AddVault(kDemoVault, vault);
    // The Master lists the demo token and the pupil token it registered
    // among the tokens it manages.
    for (const auto& [id_text, name] : {std::pair{kDemoTokenId, kDemoTokenDescription},
                                        std::pair{kDemoPupilTokenId, kDemoPupilTokenDescription}}) {
        const Varnock::TokenId token_id = Varnock::ParseTokenId(id_text);
        Testkit::VaultServerItems::Member managed;
        managed.id = {0x00};
        managed.id.insert(managed.id.end(), token_id.bytes.begin(), token_id.bytes.end());
        managed.name = name;
        items_.AddMember(Varnock::ParseTokenId(kDemoMasterId), managed);
        items_.AddKnownId(token_id);
    }
    if (!vault_.Start()) return "the vault server cannot listen";

    hosts_.signin = signin_.HostPort();
    hosts_.management = "localhost:" + std::to_string(vault_.Port());
    hosts_.account = account_.Address();
    hosts_.ca_file = ca_file;
    SiteAddresses addresses{signin_.BaseUrl(),
                            live_.BaseUrl(),
                            hosts_.management,
                            kDemoTokenId,
                            Varnock::FormatVaultId(kDemoVault),
                            kDemoMasterId};
    site_ = std::make_unique<DemoSite>(addresses, pages);
    site_->Install(signin_, live_, std::move(log));
    return "";
}

std::string DemoServers::StartToken() {
    token_ = std::make_unique<DemoToken>(hosts_.management);
    std::string error = token_->Start();
    if (!error.empty()) return error;
    SetDemoSwitch([token = token_.get()](const std::string& action) {
        // Long enough to go to the program and ask.
        if (action == "serve-policy-requests") return token->ServePolicyRequests(std::chrono::minutes(2));
        const bool plug = action.rfind("plug-", 0) == 0;
        return token->Plug(action.substr(action.find('-') + 1), plug);
    });
    return "";
}

void DemoServers::SetDemoSwitch(DemoSwitch action) {
    if (site_) site_->SetDemoSwitch(std::move(action));
}

std::string DemoServers::PcscdSocket() const {
    return token_ ? token_->Socket() : std::string();
}

pid_t DemoServers::PcscdPid() const {
    return token_ ? token_->PcscdPid() : -1;
}

void DemoServers::Stop() {
    SetDemoSwitch(nullptr);  // no page reaches the cards once they go
    token_.reset();          // the cards first, then their pcscd
    signin_.Stop();
    live_.Stop();
    account_.Stop();
    vault_.Stop();
}

}  // namespace Demo
