# The LV2 suite loads the bundle through lilv, and drives the shell's own description writer.
target_link_libraries(lv2_tests PRIVATE kravlon::lv2)
kravlon_count_allocations(lv2_tests)
