// The certificate viewer: one certificate's subject, issuer, serial number,
// validity, key and fingerprints, read only. Ends with wxID_OK (Close).
#pragma once

#include <wx/dialog.h>

#include "client/certificates/certificate_details.h"

class wxButton;
class wxStaticText;

namespace Varnock {

class wxCertificateView : public wxDialog {
public:
    wxCertificateView(wxWindow* parent, const CertificateDetails& details);

    // The value texts, in the order shown (for tests).
    wxStaticText* subjectText;
    wxStaticText* issuerText;
    wxStaticText* serialText;
    wxStaticText* validFromText;
    wxStaticText* validToText;
    wxStaticText* keyText;
    wxStaticText* sha1Text;
    wxStaticText* sha256Text;
    wxButton* closeButton;
};

}  // namespace Varnock
