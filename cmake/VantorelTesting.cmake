# Test code is compiled with light optimisation: a test spends its time in the console's code, which
# is optimised as shipped, and the tests build a fifth faster (CI's budget is two cores). Without
# any, the tests that parse and dump whole shows (header-only JSON code) ran four times longer.
set(VANTOREL_TEST_COMPILE_OPTIONS -O1 -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR -D_REENTRANT)

# vantorel_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# One executable per module; every test case runs offscreen so CI needs no display.
function(vantorel_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  find_package(GTest REQUIRED)
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock Qt6::Test)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  # One precompiled header for every test executable (see tests/CMakeLists.txt): a copy per
  # executable cost about 230 MB of disk each and filled small CI machines. Qt's test module
  # defines each target's own folders, which would make the shared header unusable (nothing here
  # reads them: the tests run on GoogleTest, not QTest's main), and the PulseAudio flags define
  # _REENTRANT for the shell tests only, so every test defines it.
  target_precompile_headers(${T_NAME} REUSE_FROM test_support)
  target_compile_options(${T_NAME} PRIVATE ${VANTOREL_TEST_COMPILE_OPTIONS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 240)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTOREL_SOURCE_DIR=${PROJECT_SOURCE_DIR};VANTOREL_BINARY_DIR=${PROJECT_BINARY_DIR};${T_ENV}")
endfunction()
