/*
 * Builds a window of bold labels and wrapped values in a two-column grid, above a single Close
 * button. All of it happens in the constructor: the row helper creates both texts of a line and
 * returns the value text, which is kept in a public member. The caller then only has to show the
 * dialog.
 */
#include "client/certificates/certificate_view_dialog.h"

#include <wx/button.h>
#include <wx/font.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace Varnock {
namespace {

constexpr int kValueWidth = 440;

// A fingerprint in lines of 16 bytes, so that SHA-256 fits the dialog.
wxString FingerprintLines(const std::string& hex) {
    wxString out;
    // A byte takes three characters, so 16 bytes take 48, and taking 47 drops the colon at the
    // line end. The 95 characters of a SHA-256 fingerprint give two lines of 47.
    for (size_t at = 0; at < hex.size(); at += 48) {
        if (at != 0) out += "\n";
        out += wxString::FromUTF8(hex.substr(at, 47));
    }
    return out;
}

}  // namespace

wxCertificateView::wxCertificateView(wxWindow* parent, const CertificateDetails& details)
    : wxDialog(parent, wxID_ANY, "Certificate") {
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxFlexGridSizer(2, 8, 12);
    const wxFont fixed(wxFontInfo().Family(wxFONTFAMILY_TELETYPE));
    auto row = [&](const wxString& label, const wxString& value, bool monospace) {
        auto* name = new wxStaticText(this, wxID_ANY, label);
        name->SetFont(name->GetFont().Bold());
        grid->Add(name, 0, wxALIGN_TOP);
        auto* text = new wxStaticText(this, wxID_ANY, wxEmptyString);
        // The font is set before Wrap, which measures the text in the current font.
        if (monospace) text->SetFont(fixed);
        text->SetLabelText(value);  // shown as it is: an "&" is no mnemonic
        text->Wrap(kValueWidth);
        grid->Add(text, 0, wxALIGN_TOP);
        return text;
    };
    subjectText = row("Subject:", wxString::FromUTF8(details.subject), false);
    issuerText = row("Issuer:", wxString::FromUTF8(details.issuer), false);
    serialText = row("Serial number:", wxString::FromUTF8(details.serial), true);
    validFromText = row("Valid from:", wxString::FromUTF8(details.validFrom), false);
    validToText = row("Valid to:", wxString::FromUTF8(details.validTo), false);
    keyText = row("Public key:", wxString::FromUTF8(details.key), false);
    sha1Text = row("SHA-1 fingerprint:", FingerprintLines(details.sha1), true);
    sha256Text = row("SHA-256 fingerprint:", FingerprintLines(details.sha256), true);
    top->Add(grid, 0, wxALL, 15);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    closeButton = new wxButton(this, wxID_OK, "Close");
    closeButton->SetDefault();
    buttons->Add(closeButton, 0);
    top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 15);
    // There is no Cancel button, so Escape is made to act as Close.
    SetEscapeId(wxID_OK);
    SetSizerAndFit(top);
    Centre(wxBOTH);
}

}  // namespace Varnock
