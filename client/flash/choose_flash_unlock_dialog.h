// The question of the modify dialog's Unlock Flash: which disk of a token
// with a read-only custom startup disk to open for writing. OK ends it with
// 5100 (item 0: the startup disk, 1: the encrypted storage), Cancel with 5101.
#pragma once

#include "dialogs/layouts/choose_flash_unlock.h"

namespace Varnock {

class wxChooseFlashUnlock : public ChooseFlashUnlock {
public:
    explicit wxChooseFlashUnlock(wxWindow* parent);
};

}  // namespace Varnock
