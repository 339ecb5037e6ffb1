# The CLAP suite loads kravlon.clap through our CLAP host, beside the VST 3 bundle through ours.
target_link_libraries(clap_tests PRIVATE kravlon_host_vst3)
target_compile_definitions(clap_tests PRIVATE
    KRAVLON_VERSION_TEXT="${PROJECT_VERSION}"
    KRAVLON_VST3_PATH="${KRAVLON_VST3_PATH}"
    KRAVLON_VST3_ARCH="${KRAVLON_VST3_ARCH}")
add_dependencies(clap_tests kravlon_vst3_module)
# Stand-ins for the editor library, which the editor tests put beside a copy of the module:
# one as it should be, one of another interface version, one without the entry.
set(fake_editors ${CMAKE_CURRENT_BINARY_DIR}/fake-editors)
foreach(variant ok old-version no-entry)
    add_library(kravlon_fake_editor_${variant} MODULE
                ${CMAKE_CURRENT_SOURCE_DIR}/clap/fake_editor/fake_editor_library.cpp)
    target_include_directories(kravlon_fake_editor_${variant} PRIVATE ${PROJECT_SOURCE_DIR})
    set_target_properties(kravlon_fake_editor_${variant} PROPERTIES
        PREFIX "" OUTPUT_NAME ${variant} LIBRARY_OUTPUT_DIRECTORY ${fake_editors})
    add_dependencies(clap_tests kravlon_fake_editor_${variant})
endforeach()
target_compile_definitions(kravlon_fake_editor_old-version PRIVATE KRAVLON_FAKE_EDITOR_VERSION=0)
target_compile_definitions(kravlon_fake_editor_no-entry PRIVATE KRAVLON_FAKE_EDITOR_NO_ENTRY)
target_compile_definitions(clap_tests PRIVATE KRAVLON_FAKE_EDITORS_DIR="${fake_editors}"
                           KRAVLON_CLAP_EDITOR_BUILT=$<BOOL:$<TARGET_EXISTS:kravlon_clap_editor>>)
target_link_libraries(clap_tests PRIVATE ${CMAKE_DL_LIBS})
kravlon_count_allocations(clap_tests)
# The sanitizers replace the lock and file functions themselves, as they do the allocator.
if(KRAVLON_SANITIZE)
    get_target_property(clap_sources clap_tests SOURCES)
    list(FILTER clap_sources EXCLUDE REGEX "/blocking_call_counter\\.cpp$")
    set_target_properties(clap_tests PROPERTIES SOURCES "${clap_sources}")
endif()
