// A machine policy folder of the test's own: XDG_CONFIG_DIRS points at it
// while the fixture lives, and Write() puts the minidriver policy in place.
#pragma once

#include <filesystem>
#include <string>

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
    std::filesystem::path root_;
    std::string savedDirs_;
    bool hadDirs_ = false;
};
