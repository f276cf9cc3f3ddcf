// Opening addresses with the desktop's default handler (GIO), never through a
// shell. Only http and https addresses with a host, and mailto addresses, are
// opened: a text from a server or a page can name nothing else.
#pragma once

#include <functional>
#include <string>

namespace Platform {

enum ShellOpenResult : int {
    kShellOpenOk = 0,
    kShellOpenRefused = 87,      // another scheme, or not an address
    kShellOpenNoHandler = 1155,  // nothing could open it
};

// True for the addresses ShellOpen accepts.
bool IsOpenableAddress(const std::string& address);

// Opens `address` (UTF-8). A ShellOpenResult.
int ShellOpen(const std::string& address);

// Whether the desktop has a handler for links of `scheme` (x-scheme-handler/<scheme>).
bool IsSchemeHandlerRegistered(const std::string& scheme);

// Test seam: while set, ShellOpen hands accepted addresses to the hook (which
// gives the result) instead of launching anything. Returns the hook it replaces.
using ShellOpenHook = std::function<int(const std::string& address)>;
ShellOpenHook SetShellOpenHook(ShellOpenHook hook);

}  // namespace Platform
