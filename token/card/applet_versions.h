// The applet versions at which the card protocol changes.
#pragma once

namespace Varnock {

// Answer and offline references A2-A5 (82-85 before), a resettable security
// state, 24 PIV slots and the newer key-import blocks.
inline constexpr int kVersionNewReferences = 112;
// The security state can be read; flash state is reported; levels with online
// approval or offline use are accepted.
inline constexpr int kVersionSecurityState = 114;
// Flash volumes can be labelled.
inline constexpr int kVersionVolumeLabels = 119;

}  // namespace Varnock
