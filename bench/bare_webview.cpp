// The start-up benchmark's yardstick: one frame holding one wxWebView that
// loads the URL given on the command line, and nothing else. A certificate
// that verifies against the CA file given is allowed for its host, as the
// program does with its deployment's extra roots.
#include <webkit2/webkit2.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/webview.h>

#include <string>

namespace {

std::string g_ca_file;

gboolean OnTlsError(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate,
                    GTlsCertificateFlags, gpointer) {
    GTlsCertificate* ca = g_tls_certificate_new_from_file(g_ca_file.c_str(), nullptr);
    GUri* uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
    if (ca && uri && g_tls_certificate_verify(certificate, nullptr, ca) == 0) {
        webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate,
                                                          g_uri_get_host(uri));
        webkit_web_view_load_uri(view, failing_uri);
    }
    if (uri) g_uri_unref(uri);
    if (ca) g_object_unref(ca);
    return TRUE;
}

class BareApp : public wxApp {
public:
    bool OnInit() override {
        if (argc != 3) return false;
        g_ca_file = argv[2].ToStdString();
        auto* frame = new wxFrame(nullptr, wxID_ANY, "Bare web view", wxDefaultPosition, wxSize(1050, 750));
        wxWebView* view = wxWebView::New(frame, wxID_ANY);
        g_signal_connect(view->GetNativeBackend(), "load-failed-with-tls-errors", G_CALLBACK(OnTlsError),
                         nullptr);
        view->LoadURL(argv[1]);
        frame->Show();
        return true;
    }
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
