# Build-cost settings shared by every library and test executable.
#
# Unity builds: each target's sources are compiled in batches, so the standard
# library, GoogleTest and our own common headers are parsed and their inline
# code generated once per batch instead of once per file. A source that cannot
# share a batch (it collides with a neighbour, or pulls in a heavy template
# library that should stay in its own translation unit) is named in
# PLEXA_UNITY_EXCLUDE; the list is matched against file names, so it also
# covers a file that moves between folders.
option(PLEXA_UNITY_BUILD "Compile each target's sources in batches" ON)
# 64 sources a batch: against 32, the core framework's library compiles in
# about 9 % less CPU time and its test program in about 16 % less (its own
# code is not optimised, so parsing the shared headers weighs more), while
# the largest batch stays under 2 GB. PLEXA_UNITY_BATCH_SIZE_<target> sets
# one target's size.
set(PLEXA_UNITY_BATCH_SIZE 64 CACHE STRING "Sources per unity batch")
option(PLEXA_PRECOMPILED_HEADERS "Precompile the standard and test-framework headers" ON)
# Test and benchmark executables carry no debug information unless asked for
# (or when built with a sanitizer, whose reports want file and line).
option(PLEXA_TEST_DEBUG_INFO "Line tables in test and benchmark executables" OFF)
# The test executables' own code is not optimised: it runs once per test,
# and the libraries it tests keep the build type's optimisation. On two cores
# this saves about a third of the test programs' compile time (most of it
# spent generating code for test-framework templates) for a few per cent
# more test time. Benchmarks keep the build type's optimisation, since they
# measure.
set(PLEXA_TEST_OPTIMIZATION -O0 CACHE STRING "Optimisation of the test executables' own code")
# Test sources whose own code does the heavy arithmetic of their checks
# (reference pictures drawn pixel by pixel, coverage and distance oracles,
# brute-force triangulation checks) keep -O2: unoptimised, that code costs
# each test run several times what compiling it optimised costs the build
# (two-core figures: the text samples' checks 33 s of test code, the shape
# oracle 10 s, the triangulation checks 8 s, the movie colours' comparisons
# 10 s). They stay out of the batches and the shared precompiled header,
# which is made unoptimised.
set(PLEXA_TEST_OPTIMIZED_SOURCES
  TextRenderSamples_test.cpp
  QVVectorShapeOracle_test.cpp
  KWDelaunay_test.cpp
  RenderMovieColour_test.cpp
  CACHE INTERNAL "")

set(PLEXA_UNITY_EXCLUDE
  # Eigen stays in the one file that needs it.
  MSvd.cpp
  # Sets XML_DTD before including expat.h: the macro must not leak into, nor
  # the header be included first by, a neighbour.
  KWXMLReadStream.cpp
  KWXMLScanner.cpp                  # the same, for the one-pass scanner
  # File-local helpers whose names a neighbour in the same library also uses.
  KWQuat.cpp                        # kPi, kLengthTolerance (KWMatrix44Tmpl.cpp)
  KWUUID.cpp                        # hexDigitValue (KWHash128.cpp)
  KWXMLWriteStream.cpp              # kReplacement (KWString.cpp)
  QVCurveInterpolation.cpp          # Evaluator (QVCurveChain.cpp)
  PluginBundle.cpp                  # kInfoFileName (Bundle.cpp)
  UserDefaults.cpp                  # trimmed, equalsIgnoringCase (PropertyList.cpp)
  QVProfiler.cpp                    # Hooks (QVApplication.cpp)
  QVPreferenceManager_Rendering.cpp # kPrefix (QVPreferenceManager_Interface.cpp)
  QVPreferenceManager_Tools.cpp     # kPrefix, archivedSRGB (QVPreferenceManager_Interface.cpp)
  QVExportSettings.cpp              # writeFlag (QVSceneSettings.cpp)
  QVMotionPathCurveNode.cpp         # kEpsilon, kParameterScale (QVMotionPathBehavior.cpp)
  QVWriteOnBehavior.cpp             # kHiddenFlag, kSpeedTags, text (QVMotionPathBehavior.cpp)
  QVGroupModes.cpp                  # nearZero (QVElementRenderGraph.cpp)
  # The waveform and meter models stay out of the batches, so the batches
  # of the core's files after them keep their neighbours.
  QVAudioWaveform.cpp
  QVAudioPeakMeter.cpp
  VxOutline.cpp                     # kTolerance, cross, append (VxExtrudeProfile.cpp, CubicToQuads.cpp)
  VxExtrudeProfile.cpp              # kTolerance, V2 (VxOutline.cpp, CubicToQuads.cpp)
  CubicToQuads.cpp                  # cross, collinear, quad (VxOutline.cpp)
  VxDataStream.cpp                  # stream helpers with common names (quoted, skipBlanks)
  VxPrimitiveTessellate.cpp         # push, addPoint, Segment
  # The autosave vault and its tests: path and file helpers with common names.
  QVAutosaveVault.cpp
  QVObjCDocumentAutosave.cpp
  QVAutosaveVault_test.cpp
  QVAutosaveStress_test.cpp
  VaultCommand_test.cpp             # fixture, slurp (InfoCommand_test.cpp)
  QVDocumentController.cpp
  QVDocumentController_test.cpp
  # Tests whose fixtures and helpers share names with another test's.
  KWHashWriteStream_test.cpp        # Bytes (KWGetColorInColorSpace_test.cpp)
  VxTranslateControl_test.cpp       # Stage, oblique (VxRotateControl_test.cpp)
  # The many-body state classes, kept out so that the core's batches stay as they are.
  QVSimulatedObject.cpp
  QVSimStateElement.cpp
  QVSimStateArray.cpp
  QVSimulatedSystem.cpp
  QVSystemSimulator.cpp
  QVSystemSimulator_test.cpp
  QVSimSystemMoToFoBehavior_test.cpp
  RenderOrbit_test.cpp
  # Edge-node tests, kept out so that the other tests' batches stay as they are.
  HLine_test.cpp
  VxEdgeTexture_test.cpp
  VxFilteredPolygon_test.cpp
  VxNbEdge_test.cpp
  VxRenderBackground_test.cpp
  KWThreadSpecific_test.cpp         # Document (KWSafePtr_test.cpp)
  KWMatrix44Tmpl_test.cpp           # M, Mf, general, kNaN (KWBox_test.cpp, KWTransform_test.cpp)
  KWQuat_test.cpp                   # M, P, V, kPi (KWBox_test.cpp, KWTransform_test.cpp)
  KWRay3_test.cpp                   # M, V (KWBox_test.cpp, KWMatrix33Tmpl_test.cpp)
  KWTransform_test.cpp              # M, Mf, P, kPi (KWBox_test.cpp)
  MSvd_test.cpp                     # Matrix, fromRows (MGenMatrix_test.cpp)
  KWXMLWriteStream_test.cpp         # kHead (KWSerializer_test.cpp)
  # read, write, animate (QVChannelText_test.cpp, QVChannelRoundTrip_test.cpp)
  QVCurveSerialization_test.cpp
  # FactoryCase, Maker, kElement, ... (QVChannelFactories_test.cpp)
  QVBehaviorFactories_test.cpp
  QVGeneratorEffectFactories_test.cpp
  QVSceneNodeFactories_test.cpp
  QVPluginScan_test.cpp             # RecordingPlugin (QVApplication_test.cpp)
  QVObjectManipulator_test.cpp      # TestScene (QVLocking_test.cpp)
  PickRecorder_test.cpp             # drawQuad (Framebuffer_test.cpp)
  CACHE INTERNAL "")

# Standard headers almost every file includes. Only standard headers go here:
# a precompiled header is seen by every source of a target, so nothing of a
# back end (GL, expat, Eigen, xxhash, ...) may enter it.
set(PLEXA_PCH_STD
  <algorithm> <array> <atomic> <cmath> <cstddef> <cstdint> <cstdlib> <cstring>
  <functional> <limits> <map> <memory> <mutex> <optional> <set> <string>
  <string_view> <unordered_map> <utility> <vector>)

# plexa_unity(<target>) applies the batch settings and the exclusions.
function(plexa_unity target)
  if(NOT PLEXA_UNITY_BUILD)
    return()
  endif()
  set(_size ${PLEXA_UNITY_BATCH_SIZE})
  if(DEFINED PLEXA_UNITY_BATCH_SIZE_${target})
    set(_size ${PLEXA_UNITY_BATCH_SIZE_${target}})
  endif()
  set_target_properties(${target} PROPERTIES
    UNITY_BUILD ON
    UNITY_BUILD_MODE BATCH
    UNITY_BUILD_BATCH_SIZE ${_size})
  # In a batch every source but the first reads like a header to GCC, which
  # then warns about classes using the batch's file-local types.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  foreach(_src IN LISTS _srcs)
    get_filename_component(_name ${_src} NAME)
    if(_name IN_LIST PLEXA_UNITY_EXCLUDE)
      set_source_files_properties(${_src} DIRECTORY ${_dir} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# The libraries share one precompiled header of standard headers, made by a
# target with their flags (hidden visibility, position-independent code) but
# none of their macros: the compiler refuses a precompiled header made with a
# macro that the including file does not define (such as a library's
# <name>_EXPORTS).
add_library(plexa_pch_library OBJECT ${CMAKE_CURRENT_LIST_DIR}/pch/plexa_pch.cpp)
set_target_properties(plexa_pch_library PROPERTIES
  POSITION_INDEPENDENT_CODE ON
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  EXCLUDE_FROM_ALL ON)
target_link_libraries(plexa_pch_library PRIVATE plexa_warnings)
if(PLEXA_PRECOMPILED_HEADERS)
  target_precompile_headers(plexa_pch_library PRIVATE ${PLEXA_PCH_STD})
endif()

# plexa_library(<name> PUBLIC_INCLUDE <dir> [SOURCES ...] [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
#   A shared library with hidden visibility; symbols are exported with the
#   library's own export macro. Every library built is recorded so that the
#   front end can report what the engine holds.
function(plexa_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_INCLUDE;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} SHARED ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    VERSION ${PROJECT_VERSION}
    SOVERSION ${PROJECT_VERSION_MAJOR})
  target_include_directories(${name}
    PUBLIC ${A_PUBLIC_INCLUDE}
    PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_PRIVATE_DEPS} plexa_warnings)
  # A library's calls of its own exported functions (and the function
  # pointers of its vtables) bind inside the library at link time: otherwise
  # every program start looks each one up by name through the whole scope of
  # loaded libraries, about a tenth of a second per start.
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  plexa_unity(${name})
  if(PLEXA_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} REUSE_FROM plexa_pch_library)
  endif()
  set_property(GLOBAL APPEND PROPERTY PLEXA_LIBRARIES ${name})
endfunction()

# plexa_module(<name> LAYER <library> SOURCES ... [DEPS ...])
#   A back end of a library that the library opens the first time it needs
#   it (rt::LazyLibrary beside the library) instead of linking it, so that a
#   program that never uses it never loads what it links. It is built into
#   the library's folder (call it where the library is made) and installed
#   beside it; the library learns its file name as <NAME>_MODULE (the name in
#   capitals, "-" as "_"). Every program and test depends on every module, so
#   that the build tree holds the modules its programs may open.
function(plexa_module name)
  cmake_parse_arguments(A "" "LAYER" "SOURCES;DEPS" ${ARGN})
  add_library(${name} MODULE ${A_SOURCES})
  set_target_properties(${name} PROPERTIES
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${A_LAYER} ${A_DEPS} plexa_warnings)
  target_link_options(${name} PRIVATE -Wl,-Bsymbolic-functions)
  plexa_unity(${name})
  if(PLEXA_PRECOMPILED_HEADERS)
    target_precompile_headers(${name} REUSE_FROM plexa_pch_library)
  endif()
  string(TOUPPER "${name}" _macro)
  string(REPLACE "-" "_" _macro "${_macro}")
  target_compile_definitions(${A_LAYER} PRIVATE ${_macro}_MODULE="$<TARGET_FILE_NAME:${name}>")
  set_property(GLOBAL APPEND PROPERTY PLEXA_MODULES ${name})
endfunction()

# Settings of executables that only the build and the tests use.
function(plexa_internal_executable target)
  if(NOT PLEXA_TEST_DEBUG_INFO AND NOT PLEXA_SANITIZE)
    target_compile_options(${target} PRIVATE -g0)
  endif()
endfunction()

# The test executables share one precompiled header of GoogleTest, GoogleMock
# and the standard headers, made by the first test executable.

# plexa_test(<name> SOURCES ... LIBS ... [PRIVATE_INCLUDE ...] [OWN_PCH])
#   One GoogleTest executable. Each of its suites is one ctest test, named
#   <name>:<suite>, that runs the suite's cases in one process; the suites
#   are listed when ctest runs, after each build of the program. A process
#   per case would spend a third of the tests' time starting the program.
#   OWN_PCH gives it a precompiled header of its own, for an executable whose
#   libraries change the code model (Qt asks its users for -fPIC, which clang
#   refuses to mix with the shared header's).
function(plexa_test name)
  cmake_parse_arguments(A "OWN_PCH" "" "SOURCES;LIBS;PRIVATE_INCLUDE" ${ARGN})
  # Each test program gets configuration and data folders of its own.
  if(NOT TARGET plexa_test_home)
    add_library(plexa_test_home OBJECT ${PROJECT_SOURCE_DIR}/tests/support/PrivateConfigHome.cpp)
    target_link_libraries(plexa_test_home PRIVATE plexa_warnings)
  endif()
  add_executable(${name} ${A_SOURCES})
  get_property(_modules GLOBAL PROPERTY PLEXA_MODULES)
  if(_modules)
    add_dependencies(${name} ${_modules})
  endif()
  target_include_directories(${name} PRIVATE ${A_PRIVATE_INCLUDE} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} plexa_test_home GTest::gmock GTest::gtest_main plexa_warnings)
  plexa_internal_executable(${name})
  if(PLEXA_TEST_OPTIMIZATION)
    target_compile_options(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:${PLEXA_TEST_OPTIMIZATION}>)
    foreach(_src IN LISTS A_SOURCES)
      get_filename_component(_src_name ${_src} NAME)
      if(_src_name IN_LIST PLEXA_TEST_OPTIMIZED_SOURCES)
        set_source_files_properties(${_src} PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O2>"
          SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
  plexa_unity(${name})
  if(PLEXA_PRECOMPILED_HEADERS)
    get_property(_owner GLOBAL PROPERTY PLEXA_TEST_PCH_OWNER)
    if(A_OWN_PCH)
      target_precompile_headers(${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h> ${PLEXA_PCH_STD})
    elseif(_owner)
      target_precompile_headers(${name} REUSE_FROM ${_owner})
    else()
      target_precompile_headers(${name} PRIVATE <gmock/gmock.h> <gtest/gtest.h> ${PLEXA_PCH_STD})
      set_property(GLOBAL PROPERTY PLEXA_TEST_PCH_OWNER ${name})
    endif()
  endif()
  # Tests wait for events, never for a time; the timeout only turns a hang
  # (a deadlock a regression brings) into a failure that names the test. It
  # lies far beyond the slowest test under the thread sanitizer.
  set(_ctest_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  set(_include_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(GENERATE OUTPUT "${_include_file}" CONTENT
"if(EXISTS [==[$<TARGET_FILE:${name}>]==])
  if(NOT EXISTS [==[${_ctest_file}]==] OR
     [==[$<TARGET_FILE:${name}>]==] IS_NEWER_THAN [==[${_ctest_file}]==])
    execute_process(COMMAND [==[${CMAKE_COMMAND}]==]
      -DPROGRAM=$<TARGET_FILE:${name}> -DNAME=${name} -DCTEST_FILE=${_ctest_file}
      -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DTIMEOUT=1500
      -P [==[${PROJECT_SOURCE_DIR}/cmake/PlexaSuiteTests.cmake]==] RESULT_VARIABLE _rv)
    if(NOT _rv EQUAL 0)
      file(REMOVE [==[${_ctest_file}]==])
      add_test([==[${name}_NOT_LISTED]==] [==[${name}_NOT_LISTED]==])
    endif()
  endif()
  if(EXISTS [==[${_ctest_file}]==])
    include([==[${_ctest_file}]==])
  endif()
else()
  add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_include_file}")
  # Whether the program renders is known once every library is linked to it:
  # it is looked at when the top folder has been read (the name is put in
  # now; a deferred call reads its variables when it runs).
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL plexa_test_render_queue_at_exit [[${name}]])")
endfunction()

# True in `out` when `target` links `wanted`, directly or through the
# libraries it links.
function(plexa_links_to target wanted out)
  set(_seen "")
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen OR NOT TARGET ${_t})
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(_t STREQUAL wanted)
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
    get_target_property(_own ${_t} LINK_LIBRARIES)
    get_target_property(_used ${_t} INTERFACE_LINK_LIBRARIES)
    foreach(_item IN LISTS _own _used)
      # Links made from another folder are bracketed by ::@ markers.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _item "${_item}")
      if(_item AND NOT _item MATCHES "^::@" AND NOT _item MATCHES "-NOTFOUND$")
        list(APPEND _todo ${_item})
      endif()
    endforeach()
  endwhile()
  set(${out} OFF PARENT_SCOPE)
endfunction()

# A test program that links the render queue ends it after its last test
# (tests/support/RenderQueueAtExit.cpp).
function(plexa_test_render_queue_at_exit name)
  plexa_links_to(${name} pictora _renders)
  if(NOT _renders)
    return()
  endif()
  if(NOT TARGET plexa_render_queue_at_exit)
    add_library(plexa_render_queue_at_exit OBJECT ${PROJECT_SOURCE_DIR}/tests/support/RenderQueueAtExit.cpp)
    target_link_libraries(plexa_render_queue_at_exit PRIVATE pictora GTest::gtest plexa_warnings)
  endif()
  target_link_libraries(${name} PRIVATE plexa_render_queue_at_exit)
endfunction()

# plexa_bench(<name> SOURCES ... LIBS ...)
#   A Google Benchmark executable; built with everything, never run by ctest.
# Benchmarks share precompiled headers too: the standard headers, <random>
# and Google Benchmark for all; those linked with the core framework also get
# the framework headers nearly each of them includes (scene, document, render
# parameters, application), made by the first benchmark of each kind.
set(PLEXA_BENCH_PCH <benchmark/benchmark.h> <random> ${PLEXA_PCH_STD})
set(PLEXA_BENCH_TALVEX_PCH ${PLEXA_BENCH_PCH}
  <Talvex/CompositorObject/QVScene.h> <Talvex/Document/QVDocument.h>
  <Talvex/RenderEngine/QVRenderParams.h> <Talvex/Application/QVApplication.h>)
function(plexa_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark_main plexa_warnings)
  plexa_internal_executable(${name})
  # Compiled as position-independent code like the benchmarks that link Qt
  # (whose interface asks for -fPIC), so that one precompiled header serves
  # them all.
  target_compile_options(${name} PRIVATE -fPIC)
  if(PLEXA_PRECOMPILED_HEADERS)
    if(Talvex IN_LIST A_LIBS)
      set(_kind TALVEX)
    else()
      set(_kind PLAIN)
    endif()
    get_property(_owner GLOBAL PROPERTY PLEXA_BENCH_${_kind}_PCH_OWNER)
    if(_owner)
      target_precompile_headers(${name} REUSE_FROM ${_owner})
    elseif(_kind STREQUAL TALVEX)
      target_precompile_headers(${name} PRIVATE ${PLEXA_BENCH_TALVEX_PCH})
      set_property(GLOBAL PROPERTY PLEXA_BENCH_${_kind}_PCH_OWNER ${name})
    else()
      target_precompile_headers(${name} PRIVATE ${PLEXA_BENCH_PCH})
      set_property(GLOBAL PROPERTY PLEXA_BENCH_${_kind}_PCH_OWNER ${name})
    endif()
  endif()
endfunction()

# plexa_lazy_libraries(<target> <prefix>)
#   For a pkg-config package (found with pkg_check_modules(<prefix> ...)) whose
#   libraries <target> opens on first use with rt::LazyLibrary instead of
#   linking them: compiles with the package's headers and flags, and defines
#   PLEXA_SONAME_<NAME>="lib<name>.so.<major>" for each of its libraries
#   (PLEXA_SONAME_AVCODEC for libavcodec.so), the name the dynamic loader
#   looks for.
function(plexa_lazy_libraries target prefix)
  target_include_directories(${target} SYSTEM PRIVATE ${${prefix}_INCLUDE_DIRS})
  target_compile_options(${target} PRIVATE ${${prefix}_CFLAGS_OTHER})
  # A function of the package called directly (not through the lazy library)
  # fails the link here, instead of when a program links. Not with a
  # sanitizer, whose run-time the program provides.
  if(NOT PLEXA_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    target_link_options(${target} PRIVATE -Wl,--no-undefined)
  endif()
  foreach(_library IN LISTS ${prefix}_LINK_LIBRARIES)
    file(REAL_PATH "${_library}" _real)
    get_filename_component(_file "${_real}" NAME)
    if(NOT _file MATCHES "^lib([A-Za-z0-9_+-]+)\\.so\\.([0-9]+)")
      message(FATAL_ERROR "${_library}: no versioned shared library behind it (${_real})")
    endif()
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" _name)
    string(TOUPPER "${_name}" _name)
    target_compile_definitions(${target} PRIVATE
      PLEXA_SONAME_${_name}="lib${CMAKE_MATCH_1}.so.${CMAKE_MATCH_2}")
  endforeach()
endfunction()
