# Tests and benchmarks are built when the packages they need are installed,
# so that the programs build with their own packages alone. What is left out
# is said in one configure message, with the Debian package that brings each
# part back. TQ_REQUIRE_ALL_PARTS turns a left-out part into an error (the
# test script sets it, so that a missing package can never shrink the suite).
option(TQ_REQUIRE_ALL_PARTS "Stop at configure when tests or benchmarks cannot be built" OFF)

set(TQ_LEFT_OUT "")
macro(tq_leave_out part packages)
  string(APPEND TQ_LEFT_OUT "\n  ${part}: install ${packages}")
endmacro()

set(TQ_TESTS_ENABLED OFF)
if(TQ_BUILD_TESTS)
  find_package(GTest QUIET)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm>=0.1)
  set(_tq_test_packages "")
  if(NOT GTest_FOUND)
    list(APPEND _tq_test_packages libgtest-dev)
  endif()
  if(NOT VTERM_FOUND)
    list(APPEND _tq_test_packages libvterm-dev)
  endif()
  if(_tq_test_packages)
    list(JOIN _tq_test_packages " " _tq_test_packages)
    tq_leave_out("tests" "${_tq_test_packages}")
  else()
    set(TQ_TESTS_ENABLED ON)
    find_program(GROFF groff)
    if(NOT GROFF)
      tq_leave_out("manual page tests" "groff-base")
    endif()
  endif()
endif()

set(TQ_BENCH_ENABLED OFF)
if(TQ_BUILD_BENCH)
  find_package(benchmark QUIET)
  if(benchmark_FOUND)
    set(TQ_BENCH_ENABLED ON)
  else()
    tq_leave_out("benchmarks" "libbenchmark-dev")
  endif()
endif()

if(TQ_LEFT_OUT)
  if(TQ_REQUIRE_ALL_PARTS)
    message(FATAL_ERROR "Parts that cannot be built, each with its Debian package:${TQ_LEFT_OUT}")
  endif()
  message(STATUS "Left out of this build (the programs build without them); "
                 "each comes back with its Debian package:${TQ_LEFT_OUT}")
endif()

# The fuzz targets live beside the tests of their rooms.
if(TQ_BUILD_FUZZ AND NOT TQ_TESTS_ENABLED)
  message(FATAL_ERROR "TQ_BUILD_FUZZ needs the test packages too:${TQ_LEFT_OUT}")
endif()
