// A server's request, through a soft-token link, to create a soft token on
// this computer or to reset the PIN of one stored here for that server: the
// request is checked against the store, the user is asked, the form takes a
// user name and the new PIN, and the vault client creates the soft token
// again with the server.
#pragma once

#include "dialogs/layouts/change_soft_token.h"
#include "vault/vault_link.h"

namespace Varnock {

class TokenClient;

class wxChangeSoftToken : public ChangeSoftToken {
public:
    // `tokenClient` (not owned) outlives the dialog; `parent` is its dialog parent.
    wxChangeSoftToken(wxWindow* parent, TokenClient* tokenClient);

    // Runs the request once: 0 done; 87 for a malformed value; 0x8010006E
    // when the user declined or cancelled, or the request conflicts with the
    // soft tokens stored here (the user was told); otherwise the code of the
    // connection or of the creation.
    int HandleRemoteRequest(const VaultLink& link);

    // Accepts the form (5100) once a user name and two equal, non-empty PINs
    // are given; otherwise says what is missing and leaves it open.
    void OnOK(wxCommandEvent& event) override;

    TokenClient* tokenClient;
};

}  // namespace Varnock
