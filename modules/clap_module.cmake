# Kravlon as a CLAP plug-in, kravlon.clap: the product behind the CLAP shell, exporting
# clap_entry alone and needing nothing but the C library and the C math library. Built into
# build/<preset>/bundles/ beside the other formats' bundles.
set(KRAVLON_CLAP_DIR ${CMAKE_BINARY_DIR}/bundles)
set(KRAVLON_CLAP_PATH ${KRAVLON_CLAP_DIR}/kravlon.clap PARENT_SCOPE)

kravlon_add_module(kravlon_clap_module ${CMAKE_CURRENT_SOURCE_DIR}/clap_entry.cpp
                   ${PROJECT_SOURCE_DIR}/cmake/kravlon_clap.map kravlon::clap ${KRAVLON_CLAP_DIR})
set_target_properties(kravlon_clap_module PROPERTIES SUFFIX ".clap")

# Where CLAP hosts look on Linux: <prefix>/lib/clap/.
install(TARGETS kravlon_clap_module LIBRARY DESTINATION lib/clap COMPONENT plugin)
