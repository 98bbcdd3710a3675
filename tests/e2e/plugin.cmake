# End-to-end tests of the plug-in object through plugin-host (included by CMakeLists.txt).
if(TARGET plugin-host)
  q3_add_test(e2e_plugin_core
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/plugin_core_e2e_test.cpp ${CMAKE_CURRENT_LIST_DIR}/e2e_support.cpp
      LIBS PkgConfig::SNDFILE PkgConfig::E2E_EBUR128)
  add_dependencies(e2e_plugin_core plugin-host)
  if(TARGET Quelvarin3)
    add_dependencies(e2e_plugin_core Quelvarin3)
  endif()
endif()
