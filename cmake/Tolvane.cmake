# Project-wide compile flags and the helpers that keep each folder's CMakeLists short.

set(TOLVANE_WARNINGS -Wall -Wextra)
# Every translation unit alike with -pthread (the wxWidgets, GLib and PC/SC
# flags bring it to most): the precompiled headers need one set of macros.
add_compile_options(-pthread)
if(TOLVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TOLVANE_FUZZ)
  # Everything a fuzz target links is instrumented for coverage and checked;
  # -O1 (over the Debug -O0) keeps runs fast enough to explore.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -O1)
  add_link_options(-fsanitize=address,undefined)
endif()
if(TOLVANE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(TOLVANE_SANITIZE OR TOLVANE_TSAN)
  # A sanitizer's report names files and lines, which line tables (-g1) hold;
  # full debug information would double the compile time of a test file.
  add_compile_options(-g1)
endif()

# tolvane_library(<target> [DEPS <libs...>] [EXCLUDE <regex>])
# One static library from every .cpp below the calling folder, except those
# whose path matches EXCLUDE. A folder with no sources yet gives an interface
# library, so that dependents still link.
function(tolvane_library target)
  cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(ARG_EXCLUDE AND sources)
    list(FILTER sources EXCLUDE REGEX "${ARG_EXCLUDE}")
  endif()
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${TOLVANE_WARNINGS})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    tolvane_precompile(${target})
    tolvane_unity(${target})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/Unity.cmake)

# Precompiled headers. Most of a translation unit's compile time goes into
# parsing the standard library, OpenSSL, wxWidgets and GoogleTest headers: each
# set is compiled once per build, by a small target of its own whose flags
# match the others', and reused by every target that needs it (GCC falls back
# to the plain headers, with a warning, should a target's flags ever differ).
set(TOLVANE_PCH_BASE <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <deque> <fstream> <functional>
                     <map> <memory> <mutex> <optional> <set> <sstream> <string> <thread> <unordered_map>
                     <utility> <variant> <vector> <openssl/evp.h> <openssl/ssl.h> <openssl/x509.h>)
set(TOLVANE_PCH_WX <wx/wx.h> <wx/listctrl.h> <wx/notebook.h> <wx/spinctrl.h> <wx/datectrl.h>
                   <wx/statline.h>)
set(TOLVANE_PCH_TEST <gtest/gtest.h> <gmock/gmock.h>)

# tolvane_uses_wx(<target> <out>): whether <target> links wxWidgets, directly
# or through its libraries.
function(tolvane_uses_wx target out)
  set(pending ${target})
  set(seen "")
  set(${out} OFF PARENT_SCOPE)
  while(pending)
    list(POP_FRONT pending t)
    if(t STREQUAL "tolvane_wx")
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(p IN LISTS props)
      get_target_property(libs ${t} ${p})
      if(libs)
        list(APPEND pending ${libs})
      endif()
    endforeach()
  endwhile()
endfunction()

# tolvane_precompile(<target> [TEST]): <target> reuses the precompiled
# standard and OpenSSL headers, and wxWidgets' when it links wxWidgets; TEST
# adds GoogleTest's. Call it once the target's libraries are linked.
function(tolvane_precompile target)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  tolvane_uses_wx(${target} wx)
  set(kind base)
  set(libs OpenSSL::SSL)
  set(headers ${TOLVANE_PCH_BASE})
  if(wx)
    string(APPEND kind _wx)
    list(APPEND libs tolvane_wx)
    list(APPEND headers ${TOLVANE_PCH_WX})
  endif()
  if(ARG_TEST)
    string(APPEND kind _test)
    list(APPEND libs GTest::gtest GTest::gmock)
    list(APPEND headers ${TOLVANE_PCH_TEST})
  endif()
  set(donor tolvane_pch_${kind})
  if(NOT TARGET ${donor})
    set(source ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// The precompiled headers' own translation unit.\n")
    add_library(${donor} OBJECT ${source})
    target_link_libraries(${donor} PRIVATE ${libs})
    target_precompile_headers(${donor} PRIVATE ${headers})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${donor})
endfunction()
