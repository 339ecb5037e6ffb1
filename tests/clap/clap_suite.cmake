# The CLAP suite loads kravlon.clap through our CLAP host, beside the VST 3 bundle through ours.
target_link_libraries(clap_tests PRIVATE kravlon_host_vst3)
target_compile_definitions(clap_tests PRIVATE
    KRAVLON_VERSION_TEXT="${PROJECT_VERSION}"
    KRAVLON_VST3_PATH="${KRAVLON_VST3_PATH}"
    KRAVLON_VST3_ARCH="${KRAVLON_VST3_ARCH}")
add_dependencies(clap_tests kravlon_vst3_module)
kravlon_count_allocations(clap_tests)
# The sanitizers replace the lock and file functions themselves, as they do the allocator.
if(KRAVLON_SANITIZE)
    get_target_property(clap_sources clap_tests SOURCES)
    list(FILTER clap_sources EXCLUDE REGEX "/blocking_call_counter\\.cpp$")
    set_target_properties(clap_tests PROPERTIES SOURCES "${clap_sources}")
endif()
