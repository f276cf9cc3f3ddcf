// The two process-wide settings of the account form client: the URL path
// prefix of the service's scripts and the request key sent with every
// request in the field "hashmarker". The application shell sets its own
// values once at start-up, before any account dialog can run; afterwards
// they are only read.
#pragma once

#include <string>

// Built-in path prefix.
inline constexpr char kDefaultFormPathPrefix[] = "/remote/";

// A copy of the path prefix ("/remote/" until the shell sets its own).
std::string GetFormPathPrefix();
void SetFormPathPrefix(const std::string& prefix);

// A copy of the request key: the value the shell set, or else the
// deployment's [account] hash_marker. Empty when neither is there; the form
// client then sends nothing.
std::string GetFormHashMarker();
// An empty value goes back to the deployment's.
void SetFormHashMarker(const std::string& marker);
