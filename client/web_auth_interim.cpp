// Interim: the secure sign-in dialog is not part of this program yet. Until it
// is, a sign-in the dispatcher asks for ends as a cancelled one. This file
// goes when the dialog's own definition lands in account/.
#include "account/token_client.h"
#include "client/error_texts.h"

namespace Varnock {

int TokenClient::RunWebAuthDialog(const VaultLink&, const std::string&, const std::string&) {
    return kCancelledByUser;
}

}  // namespace Varnock
