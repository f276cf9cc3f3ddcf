// A secret typed into an edit (a PIN, an answer, a password), read without
// leaving a copy in freed memory and wiped when done: as UTF-8 for the token
// and the servers, or as wide text for the form rules.
#pragma once

#include <wx/textctrl.h>

#include <string>

#include "dialogs/secret_edit/secret_edit.h"
#include "platform/secure_memory.h"

namespace Varnock {

class SecretText {
public:
    explicit SecretText(const wxTextCtrl& edit) {
        const Platform::SecureString utf8 = ReadSecretUtf8(edit);
        utf8_.assign(utf8.data(), utf8.size());
    }
    ~SecretText() { Platform::WipeSecret(utf8_); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    const std::string& Get() const { return utf8_; }

private:
    std::string utf8_;
};

class SecretWideText {
public:
    explicit SecretWideText(const wxTextCtrl& edit) {
        const Platform::SecureWString wide = ReadSecretWide(edit);
        text_.assign(wide.data(), wide.size());
    }
    ~SecretWideText() { Platform::WipeSecret(text_); }
    SecretWideText(const SecretWideText&) = delete;
    SecretWideText& operator=(const SecretWideText&) = delete;
    const std::wstring& Get() const { return text_; }

private:
    std::wstring text_;
};

}  // namespace Varnock
