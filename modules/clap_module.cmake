# Kravlon as a CLAP plug-in, kravlon.clap: the product behind the CLAP shell, exporting
# clap_entry alone and needing nothing but the C library and the C math library. Built into
# build/<preset>/bundles/ beside the other formats' bundles, and installed where CLAP hosts
# look on Linux: <prefix>/lib/clap/.
kravlon_add_format_module(clap)

# The editor beside the module, where this target has cairo and X11 (ui/): the module loads it
# with dlopen only when the host creates the editor (clap/clap_editor.cpp). CLAP hosts look
# only at .clap files, so the library next to it is left alone by their scans.
if(TARGET kravlon_ui_x11)
    get_filename_component(clap_folder ${KRAVLON_CLAP_PATH} DIRECTORY)
    add_library(kravlon_clap_editor MODULE ${CMAKE_CURRENT_SOURCE_DIR}/editor_library_entry.cpp)
    set_target_properties(kravlon_clap_editor PROPERTIES
        PREFIX "" OUTPUT_NAME kravlon-editor SUFFIX ".so" LIBRARY_OUTPUT_DIRECTORY ${clap_folder})
    target_link_libraries(kravlon_clap_editor PRIVATE kravlon::ui_x11)
    target_link_options(kravlon_clap_editor PRIVATE
        -static-libstdc++ -static-libgcc
        -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/kravlon_editor_library.map
        -Wl,--no-undefined -Wl,--as-needed -Wl,--gc-sections -Wl,-z,relro,-z,now)
    set_property(TARGET kravlon_clap_editor APPEND PROPERTY LINK_DEPENDS
                 ${PROJECT_SOURCE_DIR}/cmake/kravlon_editor_library.map)
    install(TARGETS kravlon_clap_editor LIBRARY DESTINATION ${KRAVLON_FORMAT_clap_INSTALL}
            COMPONENT plugin)
endif()
