// A folder of the test's own under $TMPDIR (else /tmp): made by mkdtemp, so
// its name can't be guessed or planted by another user, and removed with
// everything in it when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace Testkit {

class TempFolder {
public:
    // `prefix` starts the folder's name; Path() is empty if none could be made.
    explicit TempFolder(const std::string& prefix);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace Testkit
