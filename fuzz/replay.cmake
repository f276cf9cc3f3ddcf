# The normal test build replays each fuzz target's saved corpus through the
# same entry function with a plain main (fuzz/replay_main.cpp), as a test
# labelled with the target's LABEL. The main is compiled once for all.
add_library(tolvane_replay_main STATIC ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
target_compile_options(tolvane_replay_main PRIVATE ${TOLVANE_WARNINGS})

function(tolvane_fuzz_target name)
  cmake_parse_arguments(ARG "" "LABEL" "DEPS;SOURCES" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/fuzz)
  list(TRANSFORM ARG_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/)
  add_executable(${name}_replay ${dir}/${name}_fuzz.cpp ${ARG_SOURCES})
  target_link_libraries(${name}_replay PRIVATE tolvane_replay_main ${ARG_DEPS})
  target_compile_options(${name}_replay PRIVATE ${TOLVANE_WARNINGS})
  tolvane_precompile(${name}_replay)
  set(env "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
          "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  add_test(NAME ${name}_corpus COMMAND ${name}_replay ${dir}/corpus/${name})
  set_tests_properties(${name}_corpus PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT 300 ENVIRONMENT "${env}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
