// The certificate viewer for a slot's stored bytes.
#include "dialogs/dlgkit/library_bracket.h"
#include "account/token_client.h"
#include "client/certificates/certificate_details.h"
#include "client/certificates/certificate_helpers.h"
#include "client/certificates/certificate_view_dialog.h"

namespace Varnock {

// Shows the certificate modally and returns when its window is closed. Empty bytes, or bytes that
// hold no certificate, end the call without a window or a message. Without a windowHost the window
// has no parent.
void TokenClient::ViewCertificate(std::vector<uint8_t> bytes) {
    Dlgkit::DialogLibraryBracket bracket;
    if (bytes.empty()) return;
    CertificateDetails details;
    if (!ReadCertificateDetails(StoredCertificateDer(bytes), details)) return;
    wxCertificateView view(windowHost ? windowHost->parentWindow : nullptr, details);
    view.ShowModal();
}

}  // namespace Varnock
