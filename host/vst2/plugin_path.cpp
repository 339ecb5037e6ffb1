#include "host/vst2/plugin_path.h"

#include <unistd.h>

#include <cstdlib>

namespace vsthost {

namespace {

constexpr const char* kPluginVariable = "KRAVLON_PLUGIN";
constexpr const char* kBuildTreeModule = "/../product/kravlon.so";
constexpr const char* kInstalledModule = "/../lib/vst/kravlon.so";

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

std::vector<std::string> pluginCandidates(const std::string& toolDirectory) {
    return {toolDirectory + kBuildTreeModule, toolDirectory + kInstalledModule};
}

std::string defaultPluginPath(const std::string& toolDirectory) {
    const char* fromEnvironment = std::getenv(kPluginVariable);
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return fromEnvironment;
    }
    const std::vector<std::string> candidates = pluginCandidates(toolDirectory);
    for (const std::string& candidate : candidates) {
        if (access(candidate.c_str(), F_OK) == 0) {
            return candidate;
        }
    }
    return candidates.front();
}

std::string defaultPluginPath() { return defaultPluginPath(executableDirectory()); }

} // namespace vsthost
