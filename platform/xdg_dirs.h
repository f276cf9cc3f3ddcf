// The XDG base folders, read from the environment at every call:
// g_get_user_config_dir and g_get_system_config_dirs cache it on first use,
// and tests point these variables at their own folders.
#pragma once

#include <string>
#include <vector>

namespace Platform {

// $XDG_CONFIG_HOME, else $HOME/.config; empty when neither is an absolute path.
std::string UserConfigDir();
// The absolute entries of $XDG_CONFIG_DIRS (default /etc/xdg), in order.
std::vector<std::string> SystemConfigDirs();

}  // namespace Platform
