# Kravlon as a VST 3 bundle, kravlon.vst3/: this target's module in
# Contents/<arch>-linux/kravlon.so (the product behind the VST 3 shell, exporting
# GetPluginFactory, ModuleEntry and ModuleExit alone and needing nothing but the C library and
# the C math library) and Contents/Resources/moduleinfo.json. scripts/assemble-vst3-bundle.sh
# puts the three targets' modules into one bundle. The bundle goes where VST 3 hosts look:
# <prefix>/lib/vst3/kravlon.vst3/.
#
# 32-bit ARM hosts disagree on the folder's name: the interface's own convention is the
# machine name (armv7l-linux), while hosts built with GCC, which does not define the macro they
# read the architecture version from, look in arm-linux (Carla does). The bundle carries the
# module in armv7l-linux and arm-linux as a relative symbolic link to it.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(KRAVLON_VST3_ARCH x86_64-linux)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(KRAVLON_VST3_ARCH aarch64-linux)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(KRAVLON_VST3_ARCH armv7l-linux)
    set(KRAVLON_VST3_ARCH_ALIAS arm-linux)
else()
    set(KRAVLON_VST3_ARCH ${CMAKE_SYSTEM_PROCESSOR}-linux)
endif()
set(KRAVLON_VST3_ARCH ${KRAVLON_VST3_ARCH} PARENT_SCOPE)
set(KRAVLON_VST3_ARCH_ALIAS ${KRAVLON_VST3_ARCH_ALIAS} PARENT_SCOPE)

# The format list places the module in Contents/@KRAVLON_VST3_ARCH@/.
kravlon_add_format_module(vst3)
set(contents ${KRAVLON_VST3_PATH}/Contents)
set(installed_contents ${KRAVLON_VST3_INSTALL_PATH}/Contents)
if(KRAVLON_VST3_ARCH_ALIAS)
    add_custom_command(TARGET kravlon_vst3_module POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${KRAVLON_VST3_ARCH}
                ${contents}/${KRAVLON_VST3_ARCH_ALIAS}
        VERBATIM)
endif()

# The editor beside the module, where this target has cairo and X11 (ui/): the module loads it
# with dlopen only when the host opens the editor (vst3/editor_view.cpp).
if(TARGET kravlon_ui_x11)
    add_library(kravlon_vst3_editor MODULE ${CMAKE_CURRENT_SOURCE_DIR}/editor_library_entry.cpp)
    set_target_properties(kravlon_vst3_editor PROPERTIES
        PREFIX "" OUTPUT_NAME kravlon-editor SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY ${contents}/${KRAVLON_VST3_ARCH})
    target_link_libraries(kravlon_vst3_editor PRIVATE kravlon::ui_x11)
    target_link_options(kravlon_vst3_editor PRIVATE
        -static-libstdc++ -static-libgcc
        -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/kravlon_editor_library.map
        -Wl,--no-undefined -Wl,--as-needed -Wl,--gc-sections -Wl,-z,relro,-z,now)
    set_property(TARGET kravlon_vst3_editor APPEND PROPERTY LINK_DEPENDS
                 ${PROJECT_SOURCE_DIR}/cmake/kravlon_editor_library.map)
    install(TARGETS kravlon_vst3_editor
            LIBRARY DESTINATION ${installed_contents}/${KRAVLON_VST3_ARCH} COMPONENT plugin)
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/moduleinfo.json.in
               ${contents}/Resources/moduleinfo.json @ONLY)
install(FILES ${contents}/Resources/moduleinfo.json
        DESTINATION ${installed_contents}/Resources COMPONENT plugin)
# install(FILES) copies a symbolic link as the link itself.
if(KRAVLON_VST3_ARCH_ALIAS)
    install(FILES ${contents}/${KRAVLON_VST3_ARCH_ALIAS} DESTINATION ${installed_contents}
            COMPONENT plugin)
endif()
