/*
 * Hands out the built-in XPM array itself, so callers must not free it.
 */
#include "app/prompt_banner.h"

#include "app/res/prompt_banner.xpm"

namespace App {

const char* const* PromptBanner() {
    return prompt_banner_xpm;
}

}  // namespace App
