// A machine policy folder of the test's own: XDG_CONFIG_DIRS points at it
// while the fixture lives, and Write() puts the minidriver policy in place.
#pragma once

#include <filesystem>
#include <string>

#include "testkit/temp_folder.h"

class PolicyFolder {
public:
    PolicyFolder();
    ~PolicyFolder();
    PolicyFolder(const PolicyFolder&) = delete;
    PolicyFolder& operator=(const PolicyFolder&) = delete;

    // Replaces the policy with these lines of its [Minidriver] group.
    void Write(const std::string& values);
    // No policy key at all.
    void Remove();
    const std::filesystem::path& Root() const { return root_; }

private:
    Testkit::TempFolder folder_{"account-policy"};
    std::filesystem::path root_ = folder_.Path();
    std::string savedDirs_;
    bool hadDirs_ = false;
};
