/*
 * Gives the included XPM arrays names that other source files can link to, so that they need the
 * header alone and not the picture data.
 */
#include "dialogs/layouts/layout_images.h"

#include "dialogs/layouts/images/clear_operation.xpm"
#include "dialogs/layouts/images/duplicate_operation.xpm"
#include "dialogs/layouts/images/group_operation.xpm"
#include "dialogs/layouts/images/modify_operation.xpm"
#include "dialogs/layouts/images/register_operation.xpm"
#include "dialogs/layouts/images/remote_management.xpm"
#include "dialogs/layouts/images/smart_card_operation.xpm"
#include "dialogs/layouts/images/soft_token.xpm"

// A const at namespace scope is private to its source file unless an earlier declaration says
// extern, so layout_images.h must stay included here or these names would not link.
const char* const* const RegisterOperationXpm = register_operation_xpm;
const char* const* const DuplicateOperationXpm = duplicate_operation_xpm;
const char* const* const ModifyOperationXpm = modify_operation_xpm;
const char* const* const ClearOperationXpm = clear_operation_xpm;
const char* const* const GroupOperationXpm = group_operation_xpm;
const char* const* const SmartCardOperationXpm = smart_card_operation_xpm;
const char* const* const SoftTokenXpm = soft_token_xpm;
const char* const* const RemoteManagementXpm = remote_management_xpm;
