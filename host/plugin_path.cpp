#include "host/plugin_path.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace vsthost {

namespace {

constexpr const char* kPluginVariable = "KRAVLON_PLUGIN";
constexpr const char* kModuleFromToolDir = "/../product/kravlon.so";

std::string executableDirectory() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0) {
        return ".";
    }
    const std::string path(buffer.data(), static_cast<std::size_t>(length));
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

std::string defaultPluginPath() {
    const char* fromEnvironment = std::getenv(kPluginVariable);
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return fromEnvironment;
    }
    return executableDirectory() + kModuleFromToolDir;
}

} // namespace vsthost
