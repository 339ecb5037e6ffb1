# Kravlon as a CLAP plug-in, kravlon.clap: the product behind the CLAP shell, exporting
# clap_entry alone and needing nothing but the C library and the C math library. Built into
# build/<preset>/bundles/ beside the other formats' bundles, and installed where CLAP hosts
# look on Linux: <prefix>/lib/clap/.
kravlon_add_format_module(clap)
