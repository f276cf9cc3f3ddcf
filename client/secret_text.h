// A secret typed into an edit (a PIN, an answer) as UTF-8, wiped when done.
#pragma once

#include <wx/string.h>

#include <string>

#include "platform/secure_memory.h"
#include "token/text.h"

namespace Varnock {

class SecretText {
public:
    explicit SecretText(const wxString& text) {
        std::wstring wide = text.ToStdWstring();
        Platform::WipeSecretOnExit<std::wstring> wipeWide(wide);
        utf8_ = WideToUtf8(wide);
    }
    ~SecretText() { Platform::WipeSecret(utf8_); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    const std::string& Get() const { return utf8_; }

private:
    std::string utf8_;
};

}  // namespace Varnock
