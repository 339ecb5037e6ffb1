# The plug-in formats Kravlon ships, one line each. Everything that goes through every format
# reads this list: the build (shell folders, modules, host adapters, tests, install rules and
# packages) and the checks (scripts/check-fence.sh, the binary checks of scripts/test-all.sh,
# scripts/check-packages.sh), through the table the build writes as formats.tsv, or, where no
# build is needed, through scripts/lib/formats.sh, which reads this file.
#
# A format <name> has its shell in <name>/ (the library kravlon_<name>), its entry point in
# modules/<name>_entry.cpp, the rules of its module in modules/<name>_module.cmake, its host
# adapter in host/<name>/ (the library kravlon_host_<name>) and its tests in tests/<name>/
# (more rules, where the suite needs them, in tests/<name>/<name>_suite.cmake). An editor
# library of the format, where it has one, is the target kravlon_<name>_editor, installed
# beside the module. The fields:
#   TITLE      its name in prose
#   MODULE     the module's target
#   ARTIFACT   what ships, relative to the build folder: the module itself or its bundle folder
#   BINARY     the module inside the bundle (bundles only); @VARIABLE@ is filled in by the
#              format's module rules, which know this target's folder in the bundle
#   ENTRY      the only symbols the module exports, separated by commas (its version script)
#   NAMESPACE  the C++ namespace of the format's definitions: no other module names it
#   HEADERS    folders of system headers that only this format's code includes (<folder/...>)
#   INSTALL    where the artifact is installed, below the prefix
# Keep a line on one line: the scripts read it with a pattern. Only TITLE may be quoted.
kravlon_format(vst2 TITLE "VST 2" MODULE kravlon ARTIFACT product/kravlon.so ENTRY VSTPluginMain NAMESPACE vst2 INSTALL lib/vst)
kravlon_format(vst3 TITLE "VST 3" MODULE kravlon_vst3_module ARTIFACT bundles/kravlon.vst3 BINARY Contents/@KRAVLON_VST3_ARCH@/kravlon.so ENTRY GetPluginFactory,ModuleEntry,ModuleExit NAMESPACE vst3 INSTALL lib/vst3)
kravlon_format(lv2 TITLE "LV2" MODULE kravlon_lv2_module ARTIFACT bundles/kravlon.lv2 BINARY kravlon.so ENTRY lv2_descriptor NAMESPACE plx::lv2 HEADERS lv2 INSTALL lib/lv2)
kravlon_format(clap TITLE "CLAP" MODULE kravlon_clap_module ARTIFACT bundles/kravlon.clap ENTRY clap_entry NAMESPACE clap INSTALL lib/clap)
