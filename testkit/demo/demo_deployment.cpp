/*
 * Builds the demo's key file text in one pass: GLib parses the test deployment, the demo's hosts
 * and certificate file are set over it in memory, and the whole is turned back into text. The test
 * file is only read; writing the result somewhere is left to the caller.
 */
#include "testkit/demo/demo_deployment.h"

#include <glib.h>

#include <memory>

namespace Demo {

namespace {

// Each line starts with a blank because GLib puts its own # directly in front of it.
constexpr char kHeader[] =
    " The local demo's deployment, written by the demo launcher at each start from\n"
    " the test deployment and the demo's servers. Changes are lost at the next start.\n";

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};

}  // namespace

std::string DemoDeploymentText(const std::string& test_file, const DemoHosts& hosts, std::string& error) {
    std::unique_ptr<GKeyFile, KeyFileFree> file(g_key_file_new());
    GError* failure = nullptr;
    // Keeping the comments carries the test deployment's own remarks into the demo's text; without
    // the flag the parser drops them.
    if (!g_key_file_load_from_file(file.get(), test_file.c_str(), G_KEY_FILE_KEEP_COMMENTS, &failure)) {
        error = test_file + ": " + (failure ? failure->message : "cannot be read");
        if (failure) g_error_free(failure);
        return {};
    }
    GKeyFile* f = file.get();
    // With neither group nor key given, the comment goes to the top of the file. It must follow
    // the load, which replaces what the key file held.
    g_key_file_set_comment(f, nullptr, nullptr, kHeader, nullptr);
    g_key_file_set_string(f, "token", "default_vault_server", hosts.management.c_str());
    g_key_file_set_string(f, "account", "management_host", hosts.management.c_str());
    g_key_file_set_string(f, "account", "vault_host", hosts.management.c_str());
    g_key_file_set_string(f, "account", "service_host", hosts.account.c_str());
    g_key_file_set_string(f, "app", "signin_host", hosts.signin.c_str());
    g_key_file_set_string(f, "app", "update_host", hosts.signin.c_str());
    // The service's pages live on the sign-in server: its root signs out.
    g_key_file_set_string(f, "app", "service_domain", hosts.signin.c_str());
    g_key_file_set_string(f, "app", "management_host", hosts.management.c_str());
    g_key_file_set_string(f, "tls", "trusted_roots", hosts.ca_file.c_str());
    gsize length = 0;
    gchar* data = g_key_file_to_data(f, &length, nullptr);
    std::string text(data, length);
    g_free(data);
    // A caller may reuse its error string, so success clears what an earlier failure left there.
    error.clear();
    return text;
}

}  // namespace Demo
