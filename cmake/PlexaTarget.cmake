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
  set_property(GLOBAL APPEND PROPERTY PLEXA_LIBRARIES ${name})
endfunction()

# plexa_test(<name> SOURCES ... LIBS ... [PRIVATE_INCLUDE ...])
#   One GoogleTest executable; its cases are discovered when ctest runs.
function(plexa_test name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS;PRIVATE_INCLUDE" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${A_PRIVATE_INCLUDE} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock GTest::gtest_main plexa_warnings)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "PLEXA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# plexa_bench(<name> SOURCES ... LIBS ...)
#   A Google Benchmark executable; built with everything, never run by ctest.
function(plexa_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} benchmark::benchmark_main plexa_warnings)
endfunction()
