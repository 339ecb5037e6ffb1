# The product's identity, in one place: every module, bundle description, moduleinfo, package
# and document reads it from here (C++ through the generated kravlon_identity.h). The version is
# the project's. The ids are fixed forever: hosts find Kravlon in their projects by them.
set(KRAVLON_NAME "Kravlon")
set(KRAVLON_VENDOR "MORVANTIK")
set(KRAVLON_SUMMARY "Stereo multi-algorithm distortion")
set(KRAVLON_DESCRIPTION "Stereo multi-algorithm distortion: sixteen effects, alone or linked in series, each with automatic make-up gain, ending in a soft output limiter.")
set(KRAVLON_VST2_ID 0x5A71376B) # 'Zq7k'
set(KRAVLON_VST3_CLASS_ID BEC51D6590BA443F850D666C642C7AAA)
set(KRAVLON_LV2_URI "urn:morvantik:kravlon")
set(KRAVLON_CLAP_ID "com.morvantik.kravlon")
set(KRAVLON_LV2_EDITOR_URI "${KRAVLON_LV2_URI}#editor")
set(KRAVLON_CLAP_PRESET_PROVIDER_ID "${KRAVLON_CLAP_ID}.factory-programs")

# The version as one number for VST 2 hosts: 1.5.0 is 1500.
math(EXPR KRAVLON_VERSION_NUMBER
     "${PROJECT_VERSION_MAJOR} * 1000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH}")
# The VST 3 class id as the four 32-bit words of its declaration.
foreach(word RANGE 3)
    math(EXPR offset "${word} * 8")
    string(SUBSTRING ${KRAVLON_VST3_CLASS_ID} ${offset} 8 hex)
    set(KRAVLON_VST3_CLASS_WORD${word} 0x${hex})
endforeach()

set(KRAVLON_IDENTITY_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kravlon_identity.h.in
               ${KRAVLON_IDENTITY_DIR}/kravlon_identity.h @ONLY)
add_library(kravlon_identity INTERFACE)
add_library(kravlon::identity ALIAS kravlon_identity)
target_include_directories(kravlon_identity INTERFACE ${KRAVLON_IDENTITY_DIR})
