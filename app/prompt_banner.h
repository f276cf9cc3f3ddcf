// The banner of the token client's PIN prompt (XPM, 413 x 89), built into
// the program.
#pragma once

namespace App {

const char* const* PromptBanner();

}  // namespace App
