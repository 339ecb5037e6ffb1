# Kravlon as an LV2 bundle, kravlon.lv2/: the module (the product behind the LV2 shell,
# exporting lv2_descriptor alone and needing nothing but the C library and the C math library)
# and its description, written at build time by kravlon-lv2-ttl from the registry and the
# factory programs. The generator runs on the build machine: a cross build makes its own
# native build of it, so every target's bundle gets the same text. The bundle goes where LV2
# hosts look: <prefix>/lib/lv2/kravlon.lv2/.
kravlon_add_format_module(lv2)

if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(native_dir ${CMAKE_BINARY_DIR}/native-lv2-generator)
    set(KRAVLON_LV2_GENERATOR ${native_dir}/modules/kravlon-lv2-ttl)
    ExternalProject_Add(kravlon_lv2_native_generator
        SOURCE_DIR ${PROJECT_SOURCE_DIR}
        BINARY_DIR ${native_dir}
        CMAKE_GENERATOR ${CMAKE_GENERATOR}
        CMAKE_ARGS -DKRAVLON_BUILD_TESTS=OFF -DKRAVLON_BUILD_BENCHMARKS=OFF
        BUILD_COMMAND ${CMAKE_COMMAND} --build ${native_dir} --target kravlon-lv2-ttl
        BUILD_BYPRODUCTS ${KRAVLON_LV2_GENERATOR}
        INSTALL_COMMAND ""
        BUILD_ALWAYS ON
        USES_TERMINAL_BUILD ON)
    set(generator_dependency kravlon_lv2_native_generator)
else()
    add_executable(kravlon-lv2-ttl ${CMAKE_CURRENT_SOURCE_DIR}/lv2_description_generator.cpp)
    target_link_libraries(kravlon-lv2-ttl PRIVATE kravlon::product kravlon::lv2)
    set(KRAVLON_LV2_GENERATOR $<TARGET_FILE:kravlon-lv2-ttl>)
    set(generator_dependency kravlon-lv2-ttl)
endif()

set(KRAVLON_LV2_TEXTS ${KRAVLON_LV2_PATH}/manifest.ttl ${KRAVLON_LV2_PATH}/kravlon.ttl
                      ${KRAVLON_LV2_PATH}/presets.ttl)

# The editor, where this target has cairo and X11 (ui/): a library of its own in the bundle,
# which the module never loads, exporting lv2ui_descriptor alone.
set(editor_argument "")
if(TARGET kravlon_ui_x11)
    add_library(kravlon_lv2_editor MODULE ${CMAKE_CURRENT_SOURCE_DIR}/lv2_editor_entry.cpp)
    set_target_properties(kravlon_lv2_editor PROPERTIES
        PREFIX "" OUTPUT_NAME kravlon-editor SUFFIX ".so"
        LIBRARY_OUTPUT_DIRECTORY ${KRAVLON_LV2_PATH})
    target_link_libraries(kravlon_lv2_editor PRIVATE kravlon::ui_x11 kravlon::lv2)
    target_link_options(kravlon_lv2_editor PRIVATE
        -static-libstdc++ -static-libgcc
        -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/kravlon_lv2_editor.map
        -Wl,--no-undefined -Wl,--as-needed -Wl,--gc-sections -Wl,-z,relro,-z,now)
    set_property(TARGET kravlon_lv2_editor APPEND PROPERTY LINK_DEPENDS
                 ${PROJECT_SOURCE_DIR}/cmake/kravlon_lv2_editor.map)
    set(editor_argument editor)
    list(APPEND KRAVLON_LV2_TEXTS ${KRAVLON_LV2_PATH}/editor.ttl)
    install(TARGETS kravlon_lv2_editor LIBRARY DESTINATION ${KRAVLON_LV2_INSTALL_PATH}
            COMPONENT plugin)
endif()
add_custom_command(
    OUTPUT ${KRAVLON_LV2_TEXTS}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KRAVLON_LV2_PATH}
    COMMAND ${KRAVLON_LV2_GENERATOR} ${KRAVLON_LV2_PATH} ${PROJECT_VERSION_MAJOR}
            ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} ${editor_argument}
    DEPENDS ${generator_dependency} ${KRAVLON_LV2_GENERATOR}
    COMMENT "Writing the LV2 description of kravlon.lv2"
    VERBATIM)
add_custom_target(kravlon_lv2_description ALL DEPENDS ${KRAVLON_LV2_TEXTS})
add_dependencies(kravlon_lv2_module kravlon_lv2_description)
install(FILES ${KRAVLON_LV2_TEXTS} DESTINATION ${KRAVLON_LV2_INSTALL_PATH} COMPONENT plugin)
