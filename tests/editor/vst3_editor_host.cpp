// kravlon-vst3-editor-host: opens the VST 3 editor as a host does, in an X11 window of its own
// on $DISPLAY, with a frame and a run loop (a timer and the editor's descriptor, served by
// poll), for scripts/check-editor.sh to drive with xdotool.
//
//   kravlon-vst3-editor-host BUNDLE ARCH SECONDS [ID=PLAIN...] [signal]
//       prints "window <id>" once the editor is shown, sets each ID to PLAIN through the
//       controller (as a host's automation does) after half a second, runs for SECONDS, then
//       prints "edits <n>" (what the editor sent through the component handler) and
//       "value <id> <plain>" for every parameter, and closes the editor. With "signal" the
//       processor also gets a block of a sine at half of full scale on every turn of the run
//       loop, so that the levels it reports move.
//   kravlon-vst3-editor-host BUNDLE ARCH --cycles N
//       opens and closes the editor N times, failing when a round leaves a descriptor or a
//       thread behind.
#include <X11/Xlib.h>
#include <dirent.h>
#include <poll.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/vst3/vst3_instance.h"
#include "host/vst3/vst3_module.h"
#include "vst3/plug_view.h"

namespace {

class Frame final : public vst3::IPlugFrame, public vst3::IRunLoop {
public:
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override {
        if (vst3::kIPlugFrameIid.matches(iid) || vst3::kFUnknownIid.matches(iid)) {
            *object = static_cast<vst3::IPlugFrame*>(this);
        } else if (vst3::kIRunLoopIid.matches(iid)) {
            *object = static_cast<vst3::IRunLoop*>(this);
        } else {
            *object = nullptr;
            return vst3::kNoInterface;
        }
        return vst3::kResultOk;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::tresult resizeView(vst3::IPlugView* view, vst3::ViewRect* size) override {
        return view->onSize(size);
    }
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, int fd) override {
        events.push_back({handler, fd});
        return vst3::kResultOk;
    }
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override {
        for (auto e = events.begin(); e != events.end(); ++e) {
            if (e->handler == handler) {
                events.erase(e);
                return vst3::kResultOk;
            }
        }
        return vst3::kInvalidArgument;
    }
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, uint64_t milliseconds) override {
        timers.push_back({handler, milliseconds});
        return vst3::kResultOk;
    }
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override {
        for (auto t = timers.begin(); t != timers.end(); ++t) {
            if (t->handler == handler) {
                timers.erase(t);
                return vst3::kResultOk;
            }
        }
        return vst3::kInvalidArgument;
    }

    // Serves the timers (at the shortest interval asked for) and the descriptors, and calls
    // `turn` on each turn.
    std::function<void()> turn;
    void run(double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            int interval = 1000;
            for (const Timer& t : timers) {
                interval = static_cast<int>(t.milliseconds) < interval
                               ? static_cast<int>(t.milliseconds)
                               : interval;
            }
            std::vector<pollfd> fds;
            for (const Event& e : events) {
                fds.push_back({e.fd, POLLIN, 0});
            }
            const int ready = poll(fds.data(), fds.size(), interval);
            for (std::size_t i = 0; ready > 0 && i < fds.size() && i < events.size(); ++i) {
                if ((fds[i].revents & POLLIN) != 0) {
                    events[i].handler->onFDIsSet(fds[i].fd);
                }
            }
            if (turn) {
                turn();
            }
            const std::vector<Timer> now = timers;
            for (const Timer& t : now) {
                t.handler->onTimer();
            }
        }
    }

private:
    struct Event {
        vst3::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        vst3::ITimerHandler* handler;
        uint64_t milliseconds;
    };
    std::vector<Event> events;
    std::vector<Timer> timers;
};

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
    std::fprintf(stderr, "kravlon-vst3-editor-host: %s\n", message);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: kravlon-vst3-editor-host BUNDLE ARCH SECONDS [ID=PLAIN...]\n"
                             "       kravlon-vst3-editor-host BUNDLE ARCH --cycles N\n");
        return 2;
    }
    const bool cycles = std::strcmp(argv[3], "--cycles") == 0 && argc == 5;
    vst3host::Vst3Module module(argv[1], argv[2]);
    if (!module.loaded()) {
        return fail(module.error().c_str());
    }
    vst3::PClassInfo info{};
    module.factory()->getClassInfo(0, &info);
    vst3host::Vst3Instance instance(*module.factory(), info.cid);
    Display* display = XOpenDisplay(nullptr);
    if (!instance.valid() || display == nullptr) {
        return fail("no instance or no display");
    }
    instance.controller->setComponentHandler(&instance.handler);
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 500, 0, 0, 0);
    XStoreName(display, window, "kravlon-vst3-editor-host");
    XMapWindow(display, window);
    XSync(display, False);
    Frame frame;
    bool signal = false;
    for (int i = 4; i < argc; ++i) {
        signal = signal || std::strcmp(argv[i], "signal") == 0;
    }
    constexpr int32_t kBlock = 512;
    std::vector<float> sine(kBlock), left(kBlock), right(kBlock);
    if (signal) {
        for (int32_t i = 0; i < kBlock; ++i) {
            sine[static_cast<std::size_t>(i)] =
                0.5f * static_cast<float>(std::sin(2.0 * M_PI * 375.0 * i / 48000.0));
        }
        if (!instance.start(48000.0, kBlock)) {
            return fail("the processor did not start");
        }
        frame.turn = [&] {
            instance.process(sine.data(), sine.data(), left.data(), right.data(), kBlock);
        };
    }

    const int rounds = cycles ? std::atoi(argv[4]) : 1;
    int firstFds = -1, firstThreads = -1;
    for (int round = 0; round < rounds; ++round) {
        vst3::IPlugView* view = instance.controller->createView("editor");
        if (view == nullptr) {
            return fail("the controller made no editor view");
        }
        view->setFrame(&frame);
        if (view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(window)),
                           vst3::kPlatformTypeX11EmbedWindowID) != vst3::kResultOk) {
            return fail("the view did not attach");
        }
        if (cycles) {
            frame.run(0.05);
        } else {
            std::printf("window %lu\n", window);
            std::fflush(stdout);
            frame.run(0.5);
            for (int i = 4; i < argc; ++i) {
                char* equals = std::strchr(argv[i], '=');
                if (equals != nullptr) {
                    const auto id = static_cast<vst3::ParamID>(std::atoi(argv[i]));
                    const double plain = std::atof(equals + 1);
                    instance.controller->setParamNormalized(
                        id, instance.controller->plainParamToNormalized(id, plain));
                }
            }
            frame.run(std::atof(argv[3]));
            std::printf("edits %zu\n", instance.handler.edits.size());
            for (int32_t i = 0; i < instance.controller->getParameterCount(); ++i) {
                vst3::ParameterInfo parameter{};
                instance.controller->getParameterInfo(i, parameter);
                if (parameter.id < 1000) { // the core's, under their registry indices
                    std::printf(
                        "value %u %g\n", parameter.id,
                        instance.controller->normalizedParamToPlain(
                            parameter.id, instance.controller->getParamNormalized(parameter.id)));
                }
            }
        }
        view->removed();
        view->setFrame(nullptr);
        view->release();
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
        std::printf("kravlon-vst3-editor-host: %d rounds, %d descriptors and %d threads after "
                    "each\n",
                    rounds, firstFds, firstThreads);
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return 0;
}
