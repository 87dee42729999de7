# The 'stage' target builds the template machine root: an empty machine (mkroot) with every
# staged deliverable copied under its Windows file name, then set up as the installer sets up
# a machine (setupmachine: the USB port monitor and its port, the printer driver's record and the
# printer, in the root's registry). Tests copy it; the demo starts from it.
get_property(items GLOBAL PROPERTY RC_STAGE_ITEMS)
set(stage_cmds
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${RC_TEMPLATE_ROOT}
  COMMAND $<TARGET_FILE:mkroot> ${RC_TEMPLATE_ROOT})
set(stage_deps mkroot)
foreach(item ${items})
  string(REPLACE "|" ";" parts "${item}")
  list(GET parts 0 tgt)
  list(GET parts 1 winpath)
  string(REPLACE "\\" "/" rel "${winpath}")
  get_filename_component(reldir "${rel}" DIRECTORY)
  if(tgt MATCHES "^FILE:(.*)")
    set(source "${CMAKE_MATCH_1}")
  else()
    set(source "$<TARGET_FILE:${tgt}>")
    list(APPEND stage_deps ${tgt})
  endif()
  list(APPEND stage_cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory "${RC_TEMPLATE_ROOT}/drive_c/${reldir}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${RC_TEMPLATE_ROOT}/drive_c/${rel}")
endforeach()
# The set-up runs once every file is in place: adding the monitor starts it from System32.
if(TARGET setupmachine)
  list(APPEND stage_cmds
    COMMAND ${CMAKE_COMMAND} -E env WINPLAT_ROOT=${RC_TEMPLATE_ROOT} $<TARGET_FILE:setupmachine>)
  list(APPEND stage_deps setupmachine)
endif()
add_custom_target(stage ALL ${stage_cmds} DEPENDS ${stage_deps} VERBATIM
  COMMENT "Staging the template machine root")
