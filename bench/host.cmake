# The test host's streaming pass against libebur128 on a generated file, and its peak memory.
q3_add_bench(host_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host/HostStreamingBench.cpp
  LIBS q3_plugin_host PkgConfig::EBUR128_BENCH)
target_compile_definitions(host_bench PRIVATE
  Q3_BUNDLE_DIR="${Q3_BUNDLE_DIR}" Q3_BINARY_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(host_bench Quelvarin3 plugin-host)
