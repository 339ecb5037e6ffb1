// kravlon-clap-editor-host: opens the CLAP module's editor as a host does, in an X11 window of
// its own on $DISPLAY, serving the timers and the descriptor the editor registers (by poll),
// for scripts/check-editor.sh.
//
//   kravlon-clap-editor-host MODULE SECONDS [signal]
//       prints "window <id>" once the editor is shown and runs for SECONDS. With "signal" the
//       plug-in also gets a block of a sine at half of full scale on every turn of the loop,
//       so that the levels its editor shows move.
//   kravlon-clap-editor-host MODULE --cycles N
//       creates, shows, hides and destroys the editor N times, failing when a round leaves a
//       descriptor, a thread, a timer or a watched descriptor behind.
#include <X11/Xlib.h>
#include <dirent.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "host/clap/clap_library.h"
#include "host/clap/clap_plugin.h"

namespace {

// The host's main loop for a while: the watched descriptors by poll, at most the shortest
// timer's period apart, then every timer, and `turn` on each turn.
void run(claphost::ClapPlugin& plugin, double seconds, const std::function<void()>& turn) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        int interval = 1000;
        for (const auto& timer : plugin.record.timers) {
            interval = static_cast<int>(timer.milliseconds) < interval
                           ? static_cast<int>(timer.milliseconds)
                           : interval;
        }
        std::vector<pollfd> fds;
        for (int fd : plugin.record.fds) {
            fds.push_back({fd, POLLIN, 0});
        }
        if (poll(fds.data(), fds.size(), interval) > 0) {
            for (const pollfd& fd : fds) {
                if ((fd.revents & POLLIN) != 0) {
                    plugin.fdSupport->onFd(plugin.plugin, fd.fd, clap::kPosixFdRead);
                }
            }
        }
        if (turn) {
            turn();
        }
        plugin.fireTimers();
    }
}

int entriesIn(const char* folder) {
    DIR* dir = opendir(folder);
    int count = 0;
    while (dir != nullptr && readdir(dir) != nullptr) {
        ++count;
    }
    if (dir != nullptr) {
        closedir(dir);
    }
    return count;
}

int fail(const char* message) {
    std::fprintf(stderr, "kravlon-clap-editor-host: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: kravlon-clap-editor-host MODULE SECONDS [signal]\n"
                             "       kravlon-clap-editor-host MODULE --cycles N\n");
        return 2;
    }
    const bool cycles = std::strcmp(argv[2], "--cycles") == 0 && argc == 4;
    const bool signal = argc == 4 && std::strcmp(argv[3], "signal") == 0;
    claphost::ClapLibrary module(argv[1]);
    if (!module.loaded()) {
        return fail(module.error().c_str());
    }
    claphost::ClapPlugin plugin(module);
    Display* display = XOpenDisplay(nullptr);
    if (!plugin.valid() || plugin.gui == nullptr || display == nullptr) {
        return fail("no instance, no gui extension or no display");
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 500, 0, 0, 0);
    XStoreName(display, window, "kravlon-clap-editor-host");
    XMapWindow(display, window);
    XSync(display, False);

    constexpr uint32_t kBlock = 512;
    std::vector<float> sine(kBlock), left(kBlock), right(kBlock);
    std::function<void()> turn;
    if (signal) {
        for (uint32_t i = 0; i < kBlock; ++i) {
            sine[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 375.0 * i / 48000.0));
        }
        if (!plugin.start(48000.0, kBlock)) {
            return fail("the plug-in did not start");
        }
        turn = [&] { plugin.process(sine.data(), sine.data(), left.data(), right.data(), kBlock); };
    }

    const int rounds = cycles ? std::atoi(argv[3]) : 1;
    int firstFds = -1, firstThreads = -1;
    const clap::Window parent{clap::kWindowApiX11, {window}};
    for (int round = 0; round < rounds; ++round) {
        uint32_t width = 0, height = 0;
        if (!plugin.gui->isApiSupported(plugin.plugin, clap::kWindowApiX11, false) ||
            !plugin.gui->create(plugin.plugin, clap::kWindowApiX11, false) ||
            !plugin.gui->setScale(plugin.plugin, 1.0) ||
            !plugin.gui->getSize(plugin.plugin, &width, &height) ||
            !plugin.gui->setParent(plugin.plugin, &parent) || !plugin.gui->show(plugin.plugin)) {
            return fail("the editor did not open");
        }
        if (cycles) {
            run(plugin, 0.05, turn);
        } else {
            std::printf("window %lu\n", window);
            std::fflush(stdout);
            run(plugin, std::atof(argv[2]), turn);
        }
        plugin.gui->hide(plugin.plugin);
        plugin.gui->destroy(plugin.plugin);
        if (!plugin.record.timers.empty() || !plugin.record.fds.empty()) {
            return fail("the editor left a timer or a watched descriptor registered");
        }
        const int fds = entriesIn("/proc/self/fd");
        const int threads = entriesIn("/proc/self/task");
        if (round == 0) {
            firstFds = fds;
            firstThreads = threads;
        } else if (fds != firstFds || threads != firstThreads) {
            return fail("a round left a descriptor or a thread behind");
        }
    }
    if (cycles) {
        std::printf("kravlon-clap-editor-host: %d rounds, %d descriptors and %d threads after "
                    "each\n",
                    rounds, firstFds, firstThreads);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
