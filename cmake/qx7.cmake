# Helpers shared by every folder: library targets from globbed sources, one test program per test
# folder, benchmarks, and fuzz targets with their regression runs.

set(QX7_TEST_OUTPUT_DIR ${CMAKE_BINARY_DIR}/test-output)
file(MAKE_DIRECTORY ${QX7_TEST_OUTPUT_DIR})

# qx7_library(NAME DIRS dir... LIBS lib...): a static library of every .cpp under the given folders
# (relative to the calling folder, not recursive), so that new files need no edit here.
function(qx7_library name)
  cmake_parse_arguments(A "" "" "DIRS;LIBS;PUBLIC_INCLUDES" ${ARGN})
  if(NOT A_DIRS)
    set(A_DIRS .)
  endif()
  set(srcs)
  foreach(d ${A_DIRS})
    file(GLOB s CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    # A folder whose code has not landed yet still gives a (empty) library to link against.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// empty\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${A_PUBLIC_INCLUDES})
  target_link_libraries(${name} PUBLIC ${A_LIBS} Threads::Threads)
endfunction()

# The test programs' precompiled headers, each made once and shared by the programs that name it (a
# program takes the one of its floor or below: PCH base, kernel or grafix). GoogleTest and the fixtures
# cost more to parse than most test files take to compile otherwise. Every test file compiles with the
# same options as its header, so that the compiler accepts it.
set(QX7_TEST_COMPILE_OPTIONS -pthread)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND QX7_TEST_COMPILE_OPTIONS -fpch-preprocess)  # lets ccache see the precompiled header
endif()
function(qx7_test_pch name)
  cmake_parse_arguments(A "" "" "LIBS;HEADERS" ${ARGN})
  if(NOT QX7_TESTS)
    return()
  endif()
  set(src ${CMAKE_BINARY_DIR}/qx7_pch_${name}.cpp)
  file(CONFIGURE OUTPUT ${src} CONTENT "// The precompiled headers \"${name}\" of the test programs.\n")
  add_library(qx7_pch_${name} OBJECT ${src})
  target_link_libraries(qx7_pch_${name} PRIVATE ${A_LIBS} qx7_testsupport GTest::gtest)
  target_compile_options(qx7_pch_${name} PRIVATE ${QX7_TEST_COMPILE_OPTIONS})
  target_precompile_headers(qx7_pch_${name} PRIVATE ${A_HEADERS})
  # Made by the compiler itself, never taken from ccache: a precompiled header cached by a build in
  # another folder of the same tree let headers through twice (their include guards were not seen).
  set_target_properties(qx7_pch_${name} PROPERTIES CXX_COMPILER_LAUNCHER "")
endfunction()

# qx7_tests(DIR dir LIBS lib... [PCH base|kernel|grafix]): one GoogleTest program for every *_test.cpp in dir (one link per folder
# keeps a clean build fast); every test case still becomes a CTest test of its own, labelled with the
# folder it tests (kernel, sos/vekpix, plugin/grafix/core, ...) so that a run can pick a layer (ctest -L).
# Tests write files under build/test-output/<suite>/ (see tests/support).
function(qx7_tests)
  if(NOT QX7_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "DIR;PCH" "LIBS" ${ARGN})
  if(NOT A_PCH)
    set(A_PCH base)
  endif()
  get_filename_component(dir ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR} ABSOLUTE)
  get_filename_component(tested ${dir} DIRECTORY)
  get_filename_component(leaf ${dir} NAME)
  if(NOT leaf STREQUAL "tests" OR tested STREQUAL CMAKE_SOURCE_DIR)
    set(tested ${dir})
  endif()
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${tested})
  string(REPLACE "/" "_" n "${folder}_tests")
  if(folder STREQUAL "tests")
    set(n qx7_tests)  # the whole-program tests
  endif()
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(NOT tests)
    return()
  endif()
  add_executable(${n} ${tests})
  target_link_libraries(${n} PRIVATE ${A_LIBS} qx7_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_options(${n} PRIVATE ${QX7_TEST_COMPILE_OPTIONS})
  target_precompile_headers(${n} REUSE_FROM qx7_pch_${A_PCH})
  gtest_discover_tests(${n} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "QX7_TEST_OUTPUT=${QX7_TEST_OUTPUT_DIR};QX7_SOURCE_DIR=${CMAKE_SOURCE_DIR};QX7_BINARY_DIR=${CMAKE_BINARY_DIR}"
               LABELS "${folder}")
endfunction()

# qx7_benchmarks(DIR dir LIBS lib...): one Google Benchmark executable per *_bench.cpp; never a test.
function(qx7_benchmarks)
  if(NOT QX7_BENCH)
    return()
  endif()
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*_bench.cpp)
  foreach(b ${benches})
    get_filename_component(n ${b} NAME_WE)
    add_executable(${n} ${b})
    target_link_libraries(${n} PRIVATE ${A_LIBS} qx7_testsupport benchmark::benchmark benchmark::benchmark_main)
    target_compile_definitions(${n} PRIVATE QX7_BENCHMARK)
  endforeach()
endfunction()

# qx7_fuzzers(DIR dir LIBS lib...): every *_fuzz.cpp defines LLVMFuzzerTestOneInput. The normal build
# links it with a small driver that replays fuzz/corpus/<name>/ (inputs that once failed) as a CTest
# test; with QX7_FUZZ the libFuzzer target <name> is built as well.
function(qx7_fuzzers)
  cmake_parse_arguments(A "" "DIR" "LIBS" ${ARGN})
  file(GLOB fuzzers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${A_DIR}/*_fuzz.cpp)
  foreach(f ${fuzzers})
    get_filename_component(n ${f} NAME_WE)
    if(QX7_FUZZ)
      add_executable(${n} ${f})
      target_link_libraries(${n} PRIVATE ${A_LIBS})
      target_link_options(${n} PRIVATE -fsanitize=fuzzer)
    endif()
    if(QX7_TESTS)
      add_executable(${n}_regress ${f} ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
      target_link_libraries(${n}_regress PRIVATE ${A_LIBS})
      add_test(NAME ${n}_regress COMMAND ${n}_regress ${CMAKE_SOURCE_DIR}/fuzz/corpus/${n})
    endif()
  endforeach()
endfunction()
