# The module entry points and the factory, compiled once for every bundle made of the program.
add_library(q3_module_entry OBJECT ${CMAKE_CURRENT_SOURCE_DIR}/ModuleEntry.cpp)
target_link_libraries(q3_module_entry PUBLIC q3_plugin)

# q3_add_bundle(TARGET NAME name DIR folder [WEBSITE_BASE_URL url]): the program as
# folder/name.vst3/Contents/x86_64-linux/name.so. The shipped bundle's Resources are made there
# by resources/; any other bundle links its Resources to the shipped bundle's. WEBSITE_BASE_URL
# compiles a definition of the web site's address into the module itself, which the linker then
# takes in place of q3_update's (the tests' bundle asks a local version service).
function(q3_add_bundle target)
  cmake_parse_arguments(B "" "NAME;DIR;WEBSITE_BASE_URL" "" ${ARGN})
  set(bundle ${B_DIR}/${B_NAME}.vst3)
  add_library(${target} MODULE $<TARGET_OBJECTS:q3_module_entry>)
  target_link_libraries(${target} PRIVATE q3_plugin)
  if(DEFINED B_WEBSITE_BASE_URL)
    target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/update/WebSiteBaseUrl.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
    target_compile_definitions(${target} PRIVATE Q3_WEBSITE_BASE_URL="${B_WEBSITE_BASE_URL}")
  endif()
  # Only the module entry points leave the bundle.
  target_link_options(${target} PRIVATE
      -Wl,--version-script=${CMAKE_SOURCE_DIR}/plugin/exports.map -Wl,--no-undefined)
  set_target_properties(${target} PROPERTIES
      PREFIX ""
      OUTPUT_NAME ${B_NAME}
      LIBRARY_OUTPUT_DIRECTORY ${bundle}/Contents/x86_64-linux
      LINK_DEPENDS ${CMAKE_SOURCE_DIR}/plugin/exports.map)
  if(bundle STREQUAL Q3_BUNDLE_DIR)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E make_directory ${bundle}/Contents/Resources VERBATIM)
  else()
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${Q3_BUNDLE_DIR}/Contents/Resources
                ${bundle}/Contents/Resources VERBATIM)
  endif()
  # Fonts, bitmaps and manual are made into the shipped bundle by resources/.
  add_dependencies(${target} q3_resources)
endfunction()

# The bundle: Quelvarin3.vst3/Contents/x86_64-linux/Quelvarin3.so with the module entry points.
q3_add_bundle(Quelvarin3 NAME ${PROJECT_NAME} DIR ${CMAKE_BINARY_DIR})
# Into the ~/.vst3 of whoever runs the install, where Linux hosts look.
install(CODE "file(INSTALL DESTINATION \"\$ENV{HOME}/.vst3\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS
                   FILES \"${Q3_BUNDLE_DIR}\")")
