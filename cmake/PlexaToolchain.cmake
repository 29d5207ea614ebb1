# Compiler cache, linker and warnings shared by every target.

# PLEXA_COMPILER_LAUNCHER runs every compile through a program of its own in
# place of the compiler cache (scripts/check-clang's front-end-only check).
set(PLEXA_COMPILER_LAUNCHER "" CACHE STRING "Launcher of every C and C++ compile (default: ccache when found)")
find_program(PLEXA_CCACHE ccache)
if(PLEXA_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${PLEXA_COMPILER_LAUNCHER})
  set(CMAKE_C_COMPILER_LAUNCHER ${PLEXA_COMPILER_LAUNCHER})
elseif(PLEXA_CCACHE)
  # A fixed base directory lets a fresh clone in another folder reuse the cache.
  # The precompiled headers need the two sloppiness switches; ccache keeps its
  # check of include files changed while a compile runs, so an edit made during
  # a build never leaves an object of the old header under the new one's hash.
  set(CMAKE_CXX_COMPILER_LAUNCHER
      ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros ${PLEXA_CCACHE})
endif()

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" PLEXA_HAVE_LLD)
if(PLEXA_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Keep debug information small: line tables are enough for backtraces. CI
# builds leave it out (PLEXA_DEBUG_INFO=OFF); it changes no generated code.
option(PLEXA_DEBUG_INFO "Line tables in the libraries and programs" ON)
if(PLEXA_DEBUG_INFO)
  string(REPLACE "-g" "-g1" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
else()
  string(REPLACE "-g" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")
endif()
string(REPLACE "-DNDEBUG" "" CMAKE_CXX_FLAGS_RELWITHDEBINFO "${CMAKE_CXX_FLAGS_RELWITHDEBINFO}")

# Every target is compiled and linked threaded: libraries such as OpenEXR
# ask for -pthread on their users, and clang refuses a shared precompiled
# header built without it.
add_compile_options(-pthread)
add_link_options(-pthread)

# CI fails the build on any warning (PLEXA_WARNINGS_AS_ERRORS=ON in its GCC
# build). GCC's warnings that come from its flow analysis after inlining
# (bounds, uninitialised reads, string overflows) stay warnings: GCC 12 raises
# them on moves of standard strings depending on what each unity batch holds
# and even on the checkout's path length, so they cannot be kept out for good.
option(PLEXA_WARNINGS_AS_ERRORS "Fail the build on any compiler warning (-Werror)" OFF)
add_library(plexa_warnings INTERFACE)
target_compile_options(plexa_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)
if(PLEXA_WARNINGS_AS_ERRORS)
  target_compile_options(plexa_warnings INTERFACE -Werror)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(plexa_warnings INTERFACE -Wno-error=array-bounds -Wno-error=maybe-uninitialized
      -Wno-error=stringop-overflow -Wno-error=stringop-overread -Wno-error=restrict)
  endif()
endif()

if(PLEXA_SANITIZE)
  add_compile_options(-fsanitize=${PLEXA_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${PLEXA_SANITIZE})
endif()
