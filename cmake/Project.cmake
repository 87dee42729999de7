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
# A file of the source tree (not built), copied to its Windows path the same way.
function(rc_stage_data file winpath)
  get_filename_component(path ${file} ABSOLUTE)
  set_property(GLOBAL APPEND PROPERTY RC_STAGE_ITEMS "FILE:${path}|${winpath}")
endfunction()

# Resources: a resource script (.rc) is compiled by the resource compiler (windres, with the C
# preprocessor and the platform's headers) into the binary resource format (.res), which the
# target then carries in its ELF section ".rsrc", where FindResource reads it from the module's
# file. The generated source names the .res by its hash so that the compiler cache sees a change.
find_program(RC_WINDRES NAMES x86_64-w64-mingw32-windres windres)
# Optional: INCLUDE <dir>... searched for included scripts; DEPENDS <file>... generated inputs the
# script includes (the preprocessor's dependency file names them only after the first build);
# FALLBACK <english.res> LANGUAGE <id>: the script is a translation into language <id>, and the
# English resources it lacks are added from <english.res> (tools/rescheck --merge).
function(rc_resources target rcfile)
  cmake_parse_arguments(RCR "" "FALLBACK;LANGUAGE" "INCLUDE;DEPENDS" ${ARGN})
  set(extra_includes)
  foreach(dir ${RCR_INCLUDE})
    list(APPEND extra_includes -I ${dir})
  endforeach()
  if(NOT RC_WINDRES)
    message(FATAL_ERROR "No resource compiler: install binutils-mingw-w64-x86-64 (scripts/install-deps.sh)")
  endif()
  get_filename_component(rc ${rcfile} ABSOLUTE)
  get_filename_component(rcdir ${rc} DIRECTORY)
  get_filename_component(name ${rc} NAME_WE)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.res)
  set(dep ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.res.d)
  set(wrap ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_rsrc.cpp)
  add_custom_command(OUTPUT ${res}
    COMMAND ${RC_WINDRES} --codepage=65001 --preprocessor=${CMAKE_C_COMPILER}
            --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED
            --preprocessor-arg=-MD --preprocessor-arg=-MF --preprocessor-arg=${dep}
            --preprocessor-arg=-MT --preprocessor-arg=${res}
            -I ${PROJECT_SOURCE_DIR}/platform/include -I ${rcdir} ${extra_includes} -O res -i ${rc} -o ${res}
    DEPENDS ${rc} ${RCR_DEPENDS} DEPFILE ${dep}
    COMMENT "Compiling resources ${name}.rc" VERBATIM)
  set(embedded ${res})
  if(RCR_FALLBACK)
    set(embedded ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}_merged.res)
    add_custom_command(OUTPUT ${embedded}
      COMMAND rescheck --merge ${RCR_FALLBACK} ${res} ${RCR_LANGUAGE} ${embedded}
      DEPENDS rescheck ${res} ${RCR_FALLBACK}
      COMMENT "Adding the English resources ${name}.rc lacks" VERBATIM)
  endif()
  add_custom_command(OUTPUT ${wrap}
    COMMAND ${CMAKE_COMMAND} -DRES=${embedded} -DOUT=${wrap} -P ${PROJECT_SOURCE_DIR}/cmake/EmbedRes.cmake
    DEPENDS ${embedded} ${PROJECT_SOURCE_DIR}/cmake/EmbedRes.cmake VERBATIM)
  target_sources(${target} PRIVATE ${wrap})
endfunction()
