# The Windows resources of our programs: the icon, drawn in app/selkora.svg and rendered at the
# sizes that Windows shows (caption, taskbar, Start menu, Explorer), the version of the CMake
# project and the manifest for the common controls. selkora_windows_resources() gives them to an
# executable under its own file name and description.
enable_language(RC)
find_program(SELKORA_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(SELKORA_CONVERT convert REQUIRED)

set(resources ${PROJECT_BINARY_DIR}/resources)
set(SELKORA_ICON_FILE ${resources}/selkora.ico)
set(icon_drawing ${PROJECT_SOURCE_DIR}/app/selkora.svg)
set(icon_commands)
set(icon_pngs)
foreach(size IN ITEMS 256 48 32 24 16)
  set(png ${resources}/icon-${size}.png)
  list(APPEND icon_commands COMMAND ${SELKORA_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${icon_drawing})
  list(APPEND icon_pngs ${png})
endforeach()
add_custom_command(OUTPUT ${SELKORA_ICON_FILE}
  ${icon_commands}
  COMMAND ${SELKORA_CONVERT} ${icon_pngs} ${SELKORA_ICON_FILE}
  DEPENDS ${icon_drawing}
  COMMENT "Rendering the program's icon")
add_custom_target(selkora_icon DEPENDS ${SELKORA_ICON_FILE})

set(SELKORA_MANIFEST_FILE ${resources}/selkora.manifest)
configure_file(${CMAKE_CURRENT_LIST_DIR}/selkora.manifest.in ${SELKORA_MANIFEST_FILE} @ONLY)
set(SELKORA_RESOURCE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/selkora.rc.in)

#   selkora_windows_resources(TARGET DESCRIPTION "what it is" FILENAME name.exe)
function(selkora_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;FILENAME" "")
  set(SELKORA_FILE_DESCRIPTION ${arg_DESCRIPTION})
  set(SELKORA_ORIGINAL_FILENAME ${arg_FILENAME})
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
  configure_file(${SELKORA_RESOURCE_SCRIPT} ${script} @ONLY)
  target_sources(${target} PRIVATE ${script})
  set_source_files_properties(${script} PROPERTIES OBJECT_DEPENDS "${SELKORA_ICON_FILE};${SELKORA_MANIFEST_FILE}")
  add_dependencies(${target} selkora_icon)
endfunction()
