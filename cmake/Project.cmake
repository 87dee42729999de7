# Helpers shared by every folder of the tree.

# Warnings for the project's own code; third-party code never goes through these helpers.
function(rc_warnings target)
  # Windows code casts FARPROC results of GetProcAddress to the function types it binds.
  # GCC 12 reports -Wrestrict falsely inside the standard library's string copies when it
  # inlines them at -O3 (our own code has no restrict-qualified copies to check).
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-multichar -Wno-cast-function-type
                                           -Wno-restrict)
endfunction()

# A platform module (kernel32, advapi32, ...): a shared object with default visibility, so that
# the platform's internal interfaces (winplat/*.h) are reachable from the other modules and hosts.
function(rc_platform_module target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/platform/include)
  target_compile_definitions(${target} PUBLIC UNICODE _UNICODE)
  if(ARG_DEPENDS)
    target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  endif()
  rc_warnings(${target})
endfunction()

# A Windows DLL of the system or of host/: an ELF shared object whose exported names are only
# those marked __declspec(dllexport) (and DllMain), loaded with LoadLibrary by its Windows name.
# WINNAME is the file name the object has in the machine root; the build copies it there with
# rc_stage_file().
function(rc_win_dll target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${target} MODULE ${ARG_SOURCES})
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON PREFIX "")
  target_link_options(${target} PRIVATE -Wl,-Bsymbolic -Wl,--no-undefined)
  target_link_libraries(${target} PRIVATE kernel32 ${ARG_DEPENDS})
  rc_warnings(${target})
endfunction()

# A program of the system or of host/.
function(rc_win_exe target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE kernel32 ${ARG_DEPENDS})
  rc_warnings(${target})
endfunction()

# Staging: each call records a built target and the Windows path (under drive C:) it takes in
# the template machine root. cmake/Stage.cmake turns the list into the 'stage' target.
set_property(GLOBAL PROPERTY RC_STAGE_ITEMS "")
function(rc_stage_file target winpath)
  set_property(GLOBAL APPEND PROPERTY RC_STAGE_ITEMS "${target}|${winpath}")
endfunction()
