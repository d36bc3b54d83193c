# pennwick_dialog_resources(TARGET RC UI [DEPENDS...]): compiles a resource
# script that includes the dialog's resource.h and the link settings of the
# dialog library UI into TARGET.
#
# The dialog's resource script goes through llvm-rc: windres writes the class
# name of every dialog control in capitals, llvm-rc keeps "MfcLink" as written.
# windres then turns the .res into an object the linker takes. llvm-rc reads
# any argument that starts with '/' as an option ("/check/..." is "/c heck/..."),
# so "--" ends the options before the script's path.
find_program(PENNWICK_LLVM_RC NAMES llvm-rc llvm-rc-14 REQUIRED)
function(pennwick_dialog_resources target rc ui)
  get_filename_component(name ${rc} NAME_WE)
  set(res ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.res)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${target}_${name}.res.o)
  set(settings ${PROJECT_BINARY_DIR}/ui/${ui})
  add_custom_command(OUTPUT ${obj}
    COMMAND ${PENNWICK_LLVM_RC} -C 65001 -I ${CMAKE_FIND_ROOT_PATH}/include -I ${PROJECT_SOURCE_DIR}/ui
            -I ${settings} -I ${CMAKE_CURRENT_BINARY_DIR} -FO ${res} -- ${rc}
    COMMAND ${CMAKE_RC_COMPILER} -J res -O coff -i ${res} -o ${obj}
    DEPENDS ${rc} ${PROJECT_SOURCE_DIR}/ui/resource.h ${settings}/link_settings.h ${ARGN}
    VERBATIM)
  target_sources(${target} PRIVATE ${obj})
endfunction()
