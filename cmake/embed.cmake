# orba_embed(<target> <name> <file>) compiles a file into a target. The target's code reaches it through
#     extern const std::span<const unsigned char> <name>;
if(CMAKE_SCRIPT_MODE_FILE)
    file(READ ${INPUT} digits HEX)
    string(REGEX REPLACE "(..)" "0x\\1," bytes "${digits}")
    file(WRITE ${OUTPUT} "#include <span>\nstatic const unsigned char bytes[] = {${bytes}};\n"
                         "extern const std::span<const unsigned char> ${NAME}{bytes};\n")
    return()
endif()

function(orba_embed target name file)
    set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
    add_custom_command(
        OUTPUT ${source}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${file} -DOUTPUT=${source} -DNAME=${name} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
        DEPENDS ${file} ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
    target_sources(${target} PRIVATE ${source})
endfunction()
