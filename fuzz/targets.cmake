# Every fuzz target: fuzz/<name>_fuzz.cpp defines LLVMFuzzerTestOneInput, its
# saved inputs are in fuzz/corpus/<name>/. LABEL is the ctest label under which
# the normal test build replays that corpus; DEPS are the libraries it needs.
tolvane_fuzz_target(tlv_reader LABEL token DEPS tolvane_token)
tolvane_fuzz_target(soft_token_file LABEL vault DEPS tolvane_vault)
tolvane_fuzz_target(vault_link LABEL vault DEPS tolvane_vault)
tolvane_fuzz_target(card_records LABEL token DEPS tolvane_token)
tolvane_fuzz_target(flat_json LABEL app DEPS tolvane_app)
tolvane_fuzz_target(version_reply LABEL app DEPS tolvane_app)
