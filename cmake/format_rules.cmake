# The rules behind the format list (cmake/formats.cmake): kravlon_format() records a line of it,
# kravlon_add_format_module() builds and installs a format's module as its line describes, and
# kravlon_write_format_table() writes the table the check scripts read.

# kravlon_format(<name> TITLE <text> MODULE <target> ARTIFACT <path> [BINARY <path>]
#                ENTRY <symbol>[,<symbol>...] NAMESPACE <namespace> [HEADERS <folder>...]
#                INSTALL <destination>)
# Sets KRAVLON_FORMATS and KRAVLON_FORMAT_<name>_<field> in the caller's scope.
function(kravlon_format name)
    cmake_parse_arguments(PARSE_ARGV 1 arg ""
                          "TITLE;MODULE;ARTIFACT;BINARY;ENTRY;NAMESPACE;INSTALL" "HEADERS")
    foreach(field TITLE MODULE ARTIFACT ENTRY NAMESPACE INSTALL)
        if(NOT arg_${field})
            message(FATAL_ERROR "cmake/formats.cmake: format ${name} has no ${field}")
        endif()
    endforeach()
    if(arg_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "cmake/formats.cmake: format ${name}: unknown ${arg_UNPARSED_ARGUMENTS}")
    endif()
    foreach(file ${name}/CMakeLists.txt modules/${name}_entry.cpp modules/${name}_module.cmake
                 host/${name}/CMakeLists.txt)
        if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${file})
            message(FATAL_ERROR "cmake/formats.cmake: format ${name} needs ${file}")
        endif()
    endforeach()
    set(formats ${KRAVLON_FORMATS} ${name})
    set(KRAVLON_FORMATS ${formats} PARENT_SCOPE)
    foreach(field TITLE MODULE ARTIFACT BINARY NAMESPACE HEADERS INSTALL)
        set(KRAVLON_FORMAT_${name}_${field} "${arg_${field}}" PARENT_SCOPE)
    endforeach()
    string(REPLACE "," ";" entries "${arg_ENTRY}")
    set(KRAVLON_FORMAT_${name}_ENTRY ${entries} PARENT_SCOPE)
endfunction()

# Where format <name>'s module lands in the build folder: BINARY inside ARTIFACT for a bundle,
# ARTIFACT itself for a single file, with its @VARIABLE@s filled in from the caller's scope.
# Sets <binary_var> (absolute) and <installed_var> (below the install prefix).
function(kravlon_format_binary name binary_var installed_var)
    set(artifact ${KRAVLON_FORMAT_${name}_ARTIFACT})
    get_filename_component(artifact_name ${artifact} NAME)
    if(KRAVLON_FORMAT_${name}_BINARY)
        string(CONFIGURE "${KRAVLON_FORMAT_${name}_BINARY}" binary @ONLY)
        set(${binary_var} ${CMAKE_BINARY_DIR}/${artifact}/${binary} PARENT_SCOPE)
        set(${installed_var} ${KRAVLON_FORMAT_${name}_INSTALL}/${artifact_name}/${binary}
            PARENT_SCOPE)
    else()
        set(${binary_var} ${CMAKE_BINARY_DIR}/${artifact} PARENT_SCOPE)
        set(${installed_var} ${KRAVLON_FORMAT_${name}_INSTALL}/${artifact_name} PARENT_SCOPE)
    endif()
endfunction()

# kravlon_add_format_module(<name>): format <name>'s module, the product behind its shell
# (kravlon::<name>) with its entry point, written where its line puts it and installed there
# below the prefix (the "plugin" component). It exports only the ENTRY symbols of its line
# (through a version script written from them) and needs nothing but the C library and the C
# math library. Sets, in the caller's scope, KRAVLON_<NAME>_PATH, the shipped file or bundle in
# the build folder, and KRAVLON_<NAME>_INSTALL_PATH, where it is installed below the prefix.
function(kravlon_add_format_module name)
    set(target ${KRAVLON_FORMAT_${name}_MODULE})
    kravlon_format_binary(${name} binary installed)
    get_filename_component(output_dir ${binary} DIRECTORY)
    get_filename_component(output_name ${binary} NAME_WLE)
    get_filename_component(suffix ${binary} LAST_EXT)
    get_filename_component(install_dir ${installed} DIRECTORY)

    set(map ${CMAKE_BINARY_DIR}/generated/kravlon_${name}.map)
    list(JOIN KRAVLON_FORMAT_${name}_ENTRY ";\n        " globals)
    file(CONFIGURE OUTPUT ${map}
         CONTENT "{\n    global:\n        ${globals};\n    local:\n        *;\n};\n")

    add_library(${target} MODULE ${PROJECT_SOURCE_DIR}/modules/${name}_entry.cpp
                                 $<TARGET_OBJECTS:kravlon_module_common>)
    set_target_properties(${target} PROPERTIES
        PREFIX "" OUTPUT_NAME ${output_name} SUFFIX "${suffix}"
        LIBRARY_OUTPUT_DIRECTORY ${output_dir})
    target_link_libraries(${target} PRIVATE kravlon::product kravlon::${name})
    target_link_options(${target} PRIVATE
        -static-libstdc++ -static-libgcc
        -Wl,--version-script=${map}
        -Wl,--no-undefined -Wl,--as-needed -Wl,--gc-sections -Wl,-z,relro,-z,now)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
    install(TARGETS ${target} LIBRARY DESTINATION ${install_dir} COMPONENT plugin)

    string(TOUPPER ${name} upper)
    get_filename_component(artifact_name ${KRAVLON_FORMAT_${name}_ARTIFACT} NAME)
    set(KRAVLON_${upper}_PATH ${CMAKE_BINARY_DIR}/${KRAVLON_FORMAT_${name}_ARTIFACT} PARENT_SCOPE)
    set(KRAVLON_${upper}_INSTALL_PATH ${KRAVLON_FORMAT_${name}_INSTALL}/${artifact_name}
        PARENT_SCOPE)
endfunction()

# kravlon_write_format_table(<file>): one tab-separated line per format, for the scripts that
# check built modules and packages: the name, the title, the module and the shipped artifact in
# the build folder, the entry points (separated by commas), the shell library, the artifact
# and the module where they are installed, below the prefix, and the format's editor library
# (the target kravlon_<name>_editor, installed beside the module) or "-".
function(kravlon_write_format_table file)
    set(table "# name\ttitle\tmodule\tartifact\tentry points\tshell library\tinstalled artifact\tinstalled module\teditor\n")
    foreach(name ${KRAVLON_FORMATS})
        kravlon_format_binary(${name} binary installed)
        get_filename_component(artifact_name ${KRAVLON_FORMAT_${name}_ARTIFACT} NAME)
        list(JOIN KRAVLON_FORMAT_${name}_ENTRY "," entries)
        set(editor -)
        if(TARGET kravlon_${name}_editor)
            set(editor $<TARGET_FILE:kravlon_${name}_editor>)
        endif()
        string(APPEND table "${name}\t${KRAVLON_FORMAT_${name}_TITLE}"
               "\t$<TARGET_FILE:${KRAVLON_FORMAT_${name}_MODULE}>"
               "\t${CMAKE_BINARY_DIR}/${KRAVLON_FORMAT_${name}_ARTIFACT}\t${entries}"
               "\t$<TARGET_FILE:kravlon_${name}>"
               "\t${KRAVLON_FORMAT_${name}_INSTALL}/${artifact_name}\t${installed}\t${editor}\n")
    endforeach()
    file(GENERATE OUTPUT ${file} CONTENT "${table}")
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/formats.cmake)

# The scripts read the list line by line (scripts/lib/formats.sh): each format must be one
# whole line for them to see what the build sees.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/formats.cmake format_lines
     REGEX "^kravlon_format\\([^()]*\\)[ \t]*$")
list(LENGTH format_lines line_count)
list(LENGTH KRAVLON_FORMATS format_count)
if(NOT line_count EQUAL format_count)
    message(FATAL_ERROR "cmake/formats.cmake: ${format_count} formats but ${line_count} whole "
                        "lines; keep each kravlon_format() on one line of its own")
endif()
