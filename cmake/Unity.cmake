# Unity builds: the sanitizer builds (the CI's) compile each target's sources
# in batches of 8, one translation unit a batch, so that the headers and the
# templates every file instantiates are compiled once a batch instead of once
# a file. -DTOLVANE_UNITY=OFF compiles file by file.
if(NOT DEFINED TOLVANE_UNITY)
  if(TOLVANE_SANITIZE OR TOLVANE_TSAN)
    set(TOLVANE_UNITY ON)
  else()
    set(TOLVANE_UNITY OFF)
  endif()
endif()

# Files whose file-local names (constants, helpers, aliases in an anonymous
# namespace) are also another file's of the same target: in one batch they
# would clash or, worse, overload each other, so each compiles on its own.
# A file added beside them that fails to compile in its batch with
# "redefinition of" a file-local name belongs here too, as does a test file
# whose fixture lives in an anonymous namespace (GCC warns of it outside the
# main file).
set(TOLVANE_UNITY_ALONE
  account/personalize/personalize_pin_dlg.cpp
  account/sign_in/web_auth_dlg.cpp
  app/updater.cpp
  app/welcome_dialog.cpp
  client/master/clear_token_dialog.cpp
  client/master/duplicate_token_dialog.cpp
  client/master/modify_token_dialog.cpp
  client/master/register_token_dialog.cpp
  client/personalize/personalize_wizard.cpp
  client/policy/policy_editor_dialog.cpp
  client/prompt/usb_portal_prompt.cpp
  client/properties/item_properties_dialog.cpp
  client/properties/item_property_rules.cpp
  client/properties/session_history_dialog.cpp
  client/properties/vault_properties_dialog.cpp
  dialogs/layouts/token_form_rows.cpp
  platform/settings.cpp
  platform/shell_open.cpp
  token/features/credential_commands.cpp
  token/features/data_objects.cpp
  token/features/piv_commands.cpp
  token/features/piv_import_commands.cpp
  token/master/group_distribution.cpp
  token/master/management_info.cpp
  token/master/master_operation.cpp
  token/master/provisioning.cpp
  vault/items/vault_keys.cpp
  vault/net/proxy_discovery.cpp
  vault/net/tls_connection.cpp
  vault/session/token_login.cpp
  vault/soft_token/soft_token_login.cpp
  vault/soft_token/soft_token_operations.cpp
  vault/vault_link.cpp

  tests/account/enrolment/add_usb_token_gui_test.cpp
  tests/account/enrolment/usb_token_enrolment_test.cpp
  tests/account/sign_in/choose_soft_token_gui_test.cpp
  tests/account/sign_in/web_auth_gui_test.cpp
  tests/app/https_request_test.cpp
  tests/app/popup_and_cookie_sign_in_gui_test.cpp
  tests/client/links/screen_flow_gui_test.cpp
  tests/client/master/master_failures_gui_test.cpp
  tests/client/master/modify_token_gui_test.cpp
  tests/client/master/register_token_gui_test.cpp
  tests/client/personalize/personalize_failures_gui_test.cpp
  tests/client/policy/policy_editor_gui_test.cpp
  tests/client/properties/properties_failures_gui_test.cpp
  tests/client/properties/vault_properties_gui_test.cpp
  tests/token/features/login_commands_test.cpp
  tests/token/features/personalization_test.cpp
  tests/token/master/master_groups_test.cpp
  tests/token/master/master_operation_test.cpp
  tests/vault/net/connect_test.cpp
  tests/vault/session/token_login_steps_test.cpp
  tests/vault/vault_operations_test.cpp
)
# Targets whose files share too many file-local names to batch.
set(TOLVANE_UNITY_NEVER tolvane_testkit)

# tolvane_unity(<target>): <target> compiles in batches, its files listed in
# TOLVANE_UNITY_ALONE on their own. Call it from the target's own folder.
function(tolvane_unity target)
  if(NOT TOLVANE_UNITY OR target IN_LIST TOLVANE_UNITY_NEVER)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  get_target_property(sources ${target} SOURCES)
  foreach(f IN LISTS sources)
    cmake_path(ABSOLUTE_PATH f BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${f})
    if(rel IN_LIST TOLVANE_UNITY_ALONE)
      set_source_files_properties(${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
