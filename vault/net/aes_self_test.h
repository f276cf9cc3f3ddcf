// Known-answer self-tests of the vault client's AES contexts, run when a client
// opens; a non-zero result names the step that failed and disables logins.
#pragma once

namespace Varnock {

// 0, or 44-63 for the counter-mode step that failed.
int SelfTestAesCtr();
// 0, or 114-130 for the GCM step that failed.
int SelfTestAesGcm();

}  // namespace Varnock
