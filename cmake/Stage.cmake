# The 'stage' target builds the template machine root: an empty machine (mkroot) with every
# staged deliverable copied under its Windows file name. Tests copy it; the demo starts from it.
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
  list(APPEND stage_cmds
    COMMAND ${CMAKE_COMMAND} -E make_directory "${RC_TEMPLATE_ROOT}/drive_c/${reldir}"
    COMMAND ${CMAKE_COMMAND} -E copy "$<TARGET_FILE:${tgt}>" "${RC_TEMPLATE_ROOT}/drive_c/${rel}")
  list(APPEND stage_deps ${tgt})
endforeach()
add_custom_target(stage ALL ${stage_cmds} DEPENDS ${stage_deps} VERBATIM
  COMMENT "Staging the template machine root")
