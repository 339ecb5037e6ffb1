// kravlon-editor-cycle: opens and closes the LV2 editor again and again, as a host does when
// the user shows and hides it, on the display of $DISPLAY: the library is loaded once, and each
// round instantiates the UI as a top-level window, feeds it port events, drives its idle
// callback until it has drawn, and cleans it up. scripts/check-editor.sh runs it under valgrind
// for leaks; it fails by itself when a round leaves a file descriptor or a thread behind.
//
//   kravlon-editor-cycle BUNDLE_DIR ROUNDS
#include <dirent.h>
#include <dlfcn.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

std::map<std::string, LV2_URID> uris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri) {
    const auto found = uris.find(uri);
    if (found != uris.end()) {
        return found->second;
    }
    const auto id = static_cast<LV2_URID>(uris.size() + 1);
    uris.emplace(uri, id);
    return id;
}

int entriesIn(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        return -1;
    }
    int count = 0;
    while (readdir(dir) != nullptr) {
        ++count;
    }
    closedir(dir);
    return count;
}

int written = 0;
void write(LV2UI_Controller, uint32_t, uint32_t, uint32_t, const void*) { ++written; }

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kravlon-editor-cycle BUNDLE_DIR ROUNDS\n");
        return 2;
    }
    const std::string bundle = argv[1];
    const int rounds = std::atoi(argv[2]);
    void* library = dlopen((bundle + "/kravlon-editor.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::fprintf(stderr, "kravlon-editor-cycle: %s\n", dlerror());
        return 1;
    }
    const auto entry =
        reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
    const LV2UI_Descriptor* descriptor = entry != nullptr ? entry(0) : nullptr;
    const auto* idle = descriptor != nullptr
                           ? static_cast<const LV2UI_Idle_Interface*>(
                                 descriptor->extension_data(LV2_UI__idleInterface))
                           : nullptr;
    if (idle == nullptr) {
        std::fprintf(stderr, "kravlon-editor-cycle: no editor with an idle interface\n");
        return 1;
    }
    LV2_URID_Map map{nullptr, mapUri};
    const LV2_Feature mapFeature{LV2_URID__map, &map};
    const LV2_Feature* features[] = {&mapFeature, nullptr};

    int firstFds = -1, firstThreads = -1;
    for (int round = 0; round < rounds; ++round) {
        LV2UI_Widget widget = nullptr;
        LV2UI_Handle ui = descriptor->instantiate(
            descriptor, "urn:morvantik:kravlon", bundle.c_str(), write, nullptr, &widget, features);
        if (ui == nullptr || widget == nullptr) {
            std::fprintf(stderr, "kravlon-editor-cycle: round %d: no editor\n", round);
            return 1;
        }
        const float values[] = {4.0f, 1.0f, 80.0f};
        const uint32_t ports[] = {6, 7, 8}; // "effect", "mode", "mix"
        for (int i = 0; i < 3; ++i) {
            descriptor->port_event(ui, ports[i], sizeof(float), 0, &values[i]);
        }
        for (int tick = 0; tick < 5; ++tick) {
            idle->idle(ui);
            usleep(10000);
        }
        descriptor->cleanup(ui);
        const int fds = entriesIn("/proc/self/fd");
        const int threads = entriesIn("/proc/self/task");
        if (round == 0) {
            firstFds = fds;
            firstThreads = threads;
        } else if (fds != firstFds || threads != firstThreads) {
            std::fprintf(stderr,
                         "kravlon-editor-cycle: round %d leaves %d descriptors and %d threads, "
                         "round 0 left %d and %d\n",
                         round, fds, threads, firstFds, firstThreads);
            return 1;
        }
    }
    // The library stays loaded, as hosts keep it: what cairo and fontconfig cache for the
    // process is then still reachable, and a leak of a round stands out.
    std::printf("kravlon-editor-cycle: %d rounds, %d descriptors and %d threads after each, "
                "%d values written\n",
                rounds, firstFds, firstThreads, written);
    return written == 0 ? 0 : 1; // the editor writes only what the user changes
}
