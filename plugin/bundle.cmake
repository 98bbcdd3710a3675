# The bundle: Quelvarin3.vst3/Contents/x86_64-linux/Quelvarin3.so with the module entry points.
add_library(Quelvarin3 MODULE ${CMAKE_CURRENT_SOURCE_DIR}/ModuleEntry.cpp)
target_link_libraries(Quelvarin3 PRIVATE q3_plugin)
# Only the module entry points leave the bundle.
target_link_options(Quelvarin3 PRIVATE
    -Wl,--version-script=${CMAKE_CURRENT_SOURCE_DIR}/exports.map -Wl,--no-undefined)
set_target_properties(Quelvarin3 PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${PROJECT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${Q3_BUNDLE_DIR}/Contents/x86_64-linux
    LINK_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/exports.map)
add_custom_command(TARGET Quelvarin3 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E make_directory ${Q3_BUNDLE_DIR}/Contents/Resources VERBATIM)
# Fonts, bitmaps and manual are made into the bundle by resources/.
add_dependencies(Quelvarin3 q3_resources)
# Into the ~/.vst3 of whoever runs the install, where Linux hosts look.
install(CODE "file(INSTALL DESTINATION \"\$ENV{HOME}/.vst3\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
                   FILES \"${Q3_BUNDLE_DIR}\")")
