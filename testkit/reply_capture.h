// Saves what the vault test server and the simulated card answer, when the
// environment names a folder in TOLVANE_CAPTURE_DIR: running the tests so
// gives the seeds of the fuzz corpora (fuzz/capture-seeds sorts them). Off,
// and without cost, otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Testkit {

// One reply message of the vault test server, before the channel seals it.
void CaptureVaultReply(const std::vector<uint8_t>& message);

// A card connection begins: its replies go to a new file.
void CaptureCardConnect(uintptr_t handle);
// One reply of the card, status word included, appended to its connection's
// file as a two-byte big-endian length and the bytes.
void CaptureCardReply(uintptr_t handle, const uint8_t* reply, size_t length);

}  // namespace Testkit
