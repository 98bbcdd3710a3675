# Signal engines per sample, and the whole path against libebur128.
pkg_check_modules(EBUR128_BENCH IMPORTED_TARGET libebur128)
if(EBUR128_BENCH_FOUND)
  q3_add_bench(dsp_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/dsp/DspBench.cpp
            ${CMAKE_SOURCE_DIR}/tests/common/CountingAllocator.cpp
    LIBS q3_dsp PkgConfig::EBUR128_BENCH)
  target_include_directories(dsp_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
endif()
