# Debian packages through CPack, one per install component: "kravlon" holds the plug-in
# modules (component "plugin"), "kravlon-tools" the host tools (component "tools"). Run
# `cpack` in a build folder; the packages are built for that folder's target architecture.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kravlon)
set(CPACK_PACKAGE_VENDOR ${KRAVLON_VENDOR})
set(CPACK_PACKAGE_CONTACT ${KRAVLON_VENDOR})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_COMPONENTS_ALL plugin tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
    set(KRAVLON_DEBIAN_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(KRAVLON_DEBIAN_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
    set(KRAVLON_DEBIAN_ARCHITECTURE armhf)
else()
    message(WARNING "No Debian architecture known for ${CMAKE_SYSTEM_PROCESSOR}")
    set(KRAVLON_DEBIAN_ARCHITECTURE ${CMAKE_SYSTEM_PROCESSOR})
endif()
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KRAVLON_DEBIAN_ARCHITECTURE})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

# Depends come from dpkg-shlibdeps, which reads the libraries each binary needs: the C library
# version for the module (it links nothing else), the C library, the C++ runtime and the audio
# file library for the tools. For a cross build it must look at the target's libraries, which
# Debian's multiarch packages provide; cpack tells it the architecture through
# cmake/packaging-runtime.cmake.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
configure_file(${CMAKE_CURRENT_LIST_DIR}/packaging-runtime.cmake.in
               ${CMAKE_BINARY_DIR}/packaging-runtime.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/packaging-runtime.cmake)

set(CPACK_DEBIAN_PLUGIN_PACKAGE_NAME kravlon)
set(CPACK_COMPONENT_PLUGIN_DESCRIPTION
    "Stereo multi-algorithm distortion audio plug-in
Kravlon is a distortion with sixteen effects, from soft clipping, tube and tape saturation
to wave folding, bit and rate reduction, an octave-down voice, a tempo-synced stutter and a
blown speaker. It runs one effect, or several in series, with automatic make-up gain and a
soft output limiter, and ships with 32 factory programs. This package installs the VST 2
module kravlon.so into /usr/lib/vst, the VST 3 bundle kravlon.vst3 into /usr/lib/vst3, the
LV2 bundle kravlon.lv2 into /usr/lib/lv2 and the CLAP plug-in kravlon.clap into
/usr/lib/clap, where Linux hosts look for plug-ins. The LV2 and VST 3 bundles, and the
CLAP plug-in beside it, hold the plug-in's own editor, a separate library drawn with cairo on
X11 that hosts load only to show it.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME kravlon-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "kravlon (= ${PROJECT_VERSION})")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION
    "Command-line tools for the Kravlon distortion plug-in
kravlon-render renders audio files (or a built-in demo signal) through the plug-in's
programs and effects, in any of its formats (VST 2, VST 3, LV2); kravlon-describe prints what a VST 2 host sees of the module: its
parameters, programs, pins and capabilities. They load the installed plug-in by default.")

include(CPack)
