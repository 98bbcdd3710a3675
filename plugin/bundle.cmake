# The bundle: Quelvarin3.vst3/Contents/x86_64-linux/Quelvarin3.so with the module entry points.

# The program's changes to the framework's VST3 wrapper (host table, bus rules, gain-reduction
# answer) are compiled into the wrapper's library, which calls them.
target_sources(q3_iplug PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/HostTable.cpp ${CMAKE_CURRENT_SOURCE_DIR}/Buses.cpp)

set(Q3_SUPPORT_EMAIL "support@kelmorvast.invalid" CACHE STRING "The maker's support address (factory information)")

# The plug-in object (CreatePlugInstance) comes with plugin/Quelvarin3.cpp; until then there is no bundle.
if(TARGET q3_plugin AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/Quelvarin3.cpp)
  add_library(Quelvarin3 MODULE ${CMAKE_CURRENT_SOURCE_DIR}/ModuleEntry.cpp)
  target_link_libraries(Quelvarin3 PRIVATE q3_plugin)
  target_compile_definitions(Quelvarin3 PRIVATE Q3_WEBSITE_BASE_URL="${Q3_WEBSITE_BASE_URL}"
                             Q3_SUPPORT_EMAIL="${Q3_SUPPORT_EMAIL}")
  # Only the module entry points leave the bundle.
  target_link_options(Quelvarin3 PRIVATE
      -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/exports.map -Wl,--no-undefined)
  set_target_properties(Quelvarin3 PROPERTIES
      PREFIX ""
      OUTPUT_NAME Quelvarin3
      LIBRARY_OUTPUT_DIRECTORY ${Q3_BUNDLE_DIR}/Contents/x86_64-linux
      LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
  add_custom_command(TARGET Quelvarin3 POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E make_directory ${Q3_BUNDLE_DIR}/Contents/Resources VERBATIM)
  # Fonts, bitmaps and manual are made into the bundle by resources/.
  add_dependencies(Quelvarin3 q3_resources)
  # Into the ~/.vst3 of whoever runs the install, where Linux hosts look.
  install(CODE "file(INSTALL DESTINATION \"\$ENV{HOME}/.vst3\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
                     FILES \"${Q3_BUNDLE_DIR}\")")
endif()
