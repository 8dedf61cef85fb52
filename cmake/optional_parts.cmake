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

# Sets ENABLED_VAR when every FOUND_VAR of the pairs FOUND_VAR PACKAGE is
# true; otherwise leaves PART out, naming the packages that are missing.
macro(tq_part_needs part enabled_var)
  set(${enabled_var} ON)
  set(_tq_missing "")
  set(_tq_pairs ${ARGN})
  while(_tq_pairs)
    list(POP_FRONT _tq_pairs _tq_found _tq_package)
    if(NOT ${_tq_found})
      list(APPEND _tq_missing ${_tq_package})
    endif()
  endwhile()
  if(_tq_missing)
    set(${enabled_var} OFF)
    list(JOIN _tq_missing " " _tq_missing)
    tq_leave_out("${part}" "${_tq_missing}")
  endif()
endmacro()

set(TQ_TESTS_ENABLED OFF)
if(TQ_BUILD_TESTS)
  find_package(GTest QUIET)
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm>=0.1)
  tq_part_needs("tests" TQ_TESTS_ENABLED GTest_FOUND libgtest-dev VTERM_FOUND libvterm-dev)
  if(TQ_TESTS_ENABLED)
    find_program(GROFF groff)
    if(NOT GROFF)
      tq_leave_out("manual page tests" "groff-base")
    endif()
    find_program(TQ_PDFINFO pdfinfo)
    find_program(TQ_PDFTOTEXT pdftotext)
    find_program(TQ_PDFTOPPM pdftoppm)
    if(TQ_PDFINFO AND TQ_PDFTOTEXT AND TQ_PDFTOPPM)
      set(TQ_PDF_TOOLS_FOUND ON)
    else()
      tq_leave_out("reading the listing's PDF pages back in the tests" "poppler-utils")
    endif()
  endif()
endif()

set(TQ_BENCH_ENABLED OFF)
if(TQ_BUILD_BENCH)
  find_package(benchmark QUIET)
  # The end-to-end benchmark reads the screens through libvterm.
  pkg_check_modules(VTERM QUIET IMPORTED_TARGET vterm>=0.1)
  tq_part_needs("benchmarks" TQ_BENCH_ENABLED benchmark_FOUND libbenchmark-dev VTERM_FOUND libvterm-dev)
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
