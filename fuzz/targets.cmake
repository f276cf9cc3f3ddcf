# Every fuzz target: fuzz/<name>_fuzz.cpp defines LLVMFuzzerTestOneInput, its
# saved inputs are in fuzz/corpus/<name>/. LABEL is the ctest label under which
# the normal test build replays that corpus; DEPS are the libraries it needs;
# SOURCES are further sources (paths from the top folder) built into it.
tolvane_fuzz_target(tlv_reader LABEL token DEPS tolvane_token)
tolvane_fuzz_target(soft_token_file LABEL vault DEPS tolvane_vault)
tolvane_fuzz_target(vault_link LABEL vault DEPS tolvane_vault)
tolvane_fuzz_target(card_records LABEL token DEPS tolvane_token)
tolvane_fuzz_target(flat_json LABEL app DEPS tolvane_app)
tolvane_fuzz_target(version_reply LABEL app DEPS tolvane_app)
tolvane_fuzz_target(token_info LABEL token DEPS tolvane_testkit)
tolvane_fuzz_target(vault_message LABEL vault DEPS tolvane_testkit)
tolvane_fuzz_target(vault_replies LABEL vault DEPS tolvane_vault)
tolvane_fuzz_target(vault_histories LABEL vault DEPS tolvane_testkit)
tolvane_fuzz_target(vault_names LABEL vault DEPS tolvane_testkit)
tolvane_fuzz_target(policy_codec LABEL vault DEPS tolvane_testkit
                    SOURCES tests/vault/fake_vault_token.cpp)
tolvane_fuzz_target(proxy_settings LABEL vault DEPS tolvane_vault)
tolvane_fuzz_target(deployment_settings LABEL platform DEPS tolvane_testkit)
tolvane_fuzz_target(link_values LABEL client DEPS tolvane_client)
tolvane_fuzz_target(sign_in_replies LABEL app DEPS tolvane_app)
tolvane_fuzz_target(account_replies LABEL account DEPS tolvane_account)
