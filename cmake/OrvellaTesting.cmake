# orvella_add_test(NAME <name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                  [SHARDS <test names...>])
#
# One GoogleTest executable, registered with CTest as a single test; with SHARDS, as one CTest
# test per named test case instead (<name>.<shard> runs the cases called <shard>), which CTest
# runs side by side.
# Labels: "unit" (fast, pure logic: `ctest -L unit`), "session" (runs inside a desktop session
# of its own, tests/support/test-session: X, D-Bus, keyring, PulseAudio), "tsan" (also run in the
# ThreadSanitizer build). Every test without "session" is labelled "unit" automatically.
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

function(orvella_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;SHARDS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} orvella_test_support GTest::gtest GTest::gmock)
  # A test's own code is built for a short build, not a fast run (the test files are the
  # heaviest compiles of the project): the code under test keeps its library's optimisation.
  target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-O0>)
  set(labels ${T_LABELS})
  # Each desktop-session test gets a session of its own: a window, a held key, a clipboard
  # owner or a stopped process left by one test can never reach the next one.
  set(command $<TARGET_FILE:${T_NAME}>)
  if("session" IN_LIST labels)
    set(command ${PROJECT_SOURCE_DIR}/tests/support/test-session $<TARGET_FILE:${T_NAME}>)
  endif()
  set(names ${T_NAME})
  if(T_SHARDS)
    set(names)
    foreach(shard ${T_SHARDS})
      add_test(NAME ${T_NAME}.${shard} COMMAND ${command} --gtest_filter=*.${shard})
      list(APPEND names ${T_NAME}.${shard})
    endforeach()
  else()
    add_test(NAME ${T_NAME} COMMAND ${command})
  endif()
  if(NOT "session" IN_LIST labels)
    list(APPEND labels unit)
  endif()
  # A bound only a hung test reaches: pinned to two cores beside a load on every core, the
  # longest session tests take several minutes (they wait for events, never for a time).
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 1800)
  endif()
  set_tests_properties(${names} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ORVELLA_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/data")
endfunction()

# orvella_add_benchmark(NAME <name> SOURCES <files...> LIBS <targets...>)
# Built with the project so that benchmarks keep compiling; run by hand, never by CTest.
function(orvella_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()
