# The VST 3 suite loads the bundle through our VST 3 host, from this target's folder in it.
target_compile_definitions(vst3_tests PRIVATE KRAVLON_VST3_ARCH="${KRAVLON_VST3_ARCH}")
kravlon_count_allocations(vst3_tests)
