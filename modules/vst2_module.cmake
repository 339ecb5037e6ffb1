# The VST 2 module, kravlon.so, exporting VSTPluginMain alone. Built into
# build/<preset>/product/, where the tools, scripts and tests look for it, and installed where
# Linux VST 2 hosts look: <prefix>/lib/vst.
kravlon_add_format_module(vst2)
