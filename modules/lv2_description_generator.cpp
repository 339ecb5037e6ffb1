// Build-time tool: writes the LV2 bundle's manifest.ttl, kravlon.ttl and presets.ttl from the
// registry and the factory programs of a constructed Kravlon.
// Usage: kravlon-lv2-ttl <bundle dir> <major> <minor> <micro> [editor]   (the project's version;
//        "editor" when the bundle holds the editor: the manifest then names it, and its
//        description is written too)
// Each file is written beside its final name and renamed into place, so a failed run never
// leaves a half-written description.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "lv2/description.h"
#include "modules/lv2_identity.h"
#include "product/kravlon.h"

namespace {

bool parseNumber(const char* text, int32_t& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 0 || parsed > 99) {
        return false;
    }
    value = static_cast<int32_t>(parsed);
    return true;
}

void writeFile(const std::string& path, const std::function<void(std::ostream&)>& write) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            throw std::runtime_error("cannot write " + temporary);
        }
        write(out);
        out.flush();
        if (!out) {
            throw std::runtime_error("error while writing " + temporary);
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        throw std::runtime_error("cannot rename " + temporary + " to " + path);
    }
}

} // namespace

int main(int argc, char** argv) {
    plx::lv2::ProductVersion version{};
    const bool editor = argc == 6 && std::string(argv[5]) == "editor";
    if ((argc != 5 && !editor) || !parseNumber(argv[2], version.major) ||
        !parseNumber(argv[3], version.minor) || !parseNumber(argv[4], version.micro)) {
        std::cerr << "usage: kravlon-lv2-ttl <bundle dir> <major> <minor> <micro> [editor]\n";
        return 2;
    }
    try {
        const Kravlon kravlon;
        const int32_t expected = version.major * 1000 + version.minor * 100 + version.micro * 10;
        if (kravlon.info.version != expected) {
            std::cerr << "kravlon-lv2-ttl: the product reports version " << kravlon.info.version
                      << ", the project " << expected << "\n";
            return 1;
        }
        const std::string bundle = argv[1];
        const plx::lv2::BundleIdentity& identity = kKravlonBundle;
        writeFile(bundle + "/manifest.ttl", [&](std::ostream& out) {
            plx::lv2::writeManifest(out, kravlon, identity);
            if (editor) {
                plx::lv2::writeEditorManifest(out, identity, kKravlonEditor);
            }
        });
        if (editor) {
            writeFile(bundle + "/" + kKravlonEditor.descriptionFile, [&](std::ostream& out) {
                plx::lv2::writeEditorDescription(out, kravlon, identity, kKravlonEditor);
            });
        }
        writeFile(bundle + "/" + identity.descriptionFile, [&](std::ostream& out) {
            plx::lv2::writeDescription(out, kravlon, identity, version);
        });
        writeFile(bundle + "/" + identity.presetsFile,
                  [&](std::ostream& out) { plx::lv2::writePresets(out, kravlon, identity); });
    } catch (const std::exception& error) {
        std::cerr << "kravlon-lv2-ttl: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
