#!/usr/bin/env python3
"""Opens the editors of the VST 3 bundle and of the CLAP module in Carla's backend built with X11
(libcarla_standalone2.so, driven through Carla's own Python bindings of its C API) on the X
server in $DISPLAY and a JACK server that is already running (JACK_DEFAULT_SERVER), and checks
what a Carla user meets, for each format in turn:

  - Carla offers the editor, and carla_show_custom_ui shows it within 5 s;
  - a drag on the "Mix" knob (xdotool) changes "Mix" as Carla's API reads it back, and Carla
    hears of it as the plug-in's own edit;
  - a value set through carla_set_parameter_value ("Output" to -6 dB) redraws the editor (its
    pictures before and after, taken with ImageMagick's import, differ outside the meters)
    and is not written back: Carla hears of no edit of "Output" and keeps the value set;
  - CLAP: showing and hiding the editor 50 times through Carla leaves no descriptor and no
    thread of this process behind (Carla runs the plug-in in this process).

  carla_editor_check.py --carla DIR [--vst3 BUNDLE] [--clap FILE] --work DIR

--carla holds libcarla_standalone2.so and python/ (Carla's bindings). Carla draws nothing by
itself: the script calls Carla's idle function all the time, as Carla's own front end does,
also while xdotool runs. Prints one line per check and a summary; exit status 1 when any
check failed.
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import host_audio  # noqa: E402

CLIENT = "kravlon-carla-editor"
CYCLES = 50
OUTPUT, MIX = 0, 3  # registry indices, which are Carla's parameter indices in both formats
# Where the "Mix" knob is in the editor at its default size, and the meters (their levels
# move with whatever the effect makes of silence).
MIX_KNOB = (643, 300)
METERS = "rectangle 700,60 790,250"


def intern_utf8_string():
    """Carla names its editor window with the type UTF8_STRING looked up only if it exists,
    and an X error ends the process when it does not: on a desktop the window manager made
    it long ago, on a bare virtual X server no one has. Made here, as any desktop has it."""
    xlib = ctypes.CDLL(ctypes.util.find_library("X11"))
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise RuntimeError("no X display")
    xlib.XInternAtom(display, b"UTF8_STRING", 0)
    xlib.XCloseDisplay(display)


class Checks:
    def __init__(self, arguments):
        self.args = arguments
        self.work = arguments.work
        os.makedirs(self.work, exist_ok=True)
        self.report = host_audio.Report("check-editor")
        sys.path.insert(0, os.path.join(arguments.carla, "python"))
        import carla_backend
        self.cb = carla_backend
        self.host = carla_backend.CarlaHostDLL(
            os.path.join(arguments.carla, "libcarla_standalone2.so"), False)
        self.edits = []  # (parameter, value) of the plug-in's edits Carla heard of
        self.format = ""
        intern_utf8_string()
        self.host.set_engine_callback(self.callback)
        self.host.set_engine_option(carla_backend.ENGINE_OPTION_PROCESS_MODE,
                                    carla_backend.ENGINE_PROCESS_MODE_CONTINUOUS_RACK, "")
        if not self.host.engine_init("JACK", CLIENT):
            raise RuntimeError("Carla's JACK engine did not start: %s"
                               % self.host.get_last_error())

    def callback(self, handle, action, plugin, value1, value2, value3, valuef, text):
        if action == self.cb.ENGINE_CALLBACK_PARAMETER_VALUE_CHANGED:
            self.edits.append((value1, valuef))

    def idle(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            self.host.engine_idle()
            time.sleep(0.01)

    def idle_while(self, command):
        """Runs command while Carla idles; its exit status."""
        process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        while process.poll() is None:
            self.idle(0.02)
        return process.returncode

    def find_editor(self, seconds):
        end = time.time() + seconds
        while time.time() < end:
            found = subprocess.run(["xdotool", "search", "--classname", "^kravlon-editor$"],
                                   capture_output=True, text=True).stdout.split()
            if found:
                return found[0]
            self.idle(0.05)
        return None

    def shoot(self, window, name):
        """The editor's picture once it has settled (its curves are measured in the
        background); the path."""
        path = os.path.join(self.work, name + ".png")
        previous = os.path.join(self.work, "previous.png")
        if os.path.exists(previous):
            os.remove(previous)
        for _ in range(40):
            self.idle(0.25)
            if self.idle_while(["import", "-window", window, path]) != 0:
                continue
            if os.path.exists(previous) and differing(path, previous) == 0:
                break
            shutil.copyfile(path, previous)
        return path

    def run(self):
        cb = self.cb
        formats = []
        if self.args.vst3:
            formats.append(("VST 3", cb.PLUGIN_VST3, self.args.vst3))
        if self.args.clap:
            formats.append(("CLAP", cb.PLUGIN_CLAP, self.args.clap))
        try:
            for name, kind, path in formats:
                self.format = name
                self.run_format(kind, path)
                self.host.remove_all_plugins()
                self.idle(0.2)
        finally:
            self.host.engine_close()
        return self.report.summary()

    def run_format(self, kind, path):
        cb = self.cb
        try:
            if not self.host.add_plugin(cb.BINARY_NATIVE, kind, path, None,
                                        "", 0, None, cb.PLUGIN_OPTIONS_NULL):
                raise RuntimeError("add_plugin: %s" % self.host.get_last_error())
            pid = self.host.get_current_plugin_count() - 1
            hints = self.host.get_plugin_info(pid)["hints"]
            start = time.time()
            self.host.show_custom_ui(pid, True)
            window = self.find_editor(10.0)
            seconds = time.time() - start
            self.report.check("open", window is not None and seconds <= 5.0 and
                              hints & cb.PLUGIN_HAS_CUSTOM_UI != 0,
                              "%s: Carla offers the editor and shows it after %.2f s"
                              % (self.format, seconds) if window else "%s: Carla showed no "
                              "editor (hints 0x%x)" % (self.format, hints))
            if window is None:
                return
            self.shoot(window, self.picture("opened"))
            self.check_drag(pid, window)
            self.check_host_value(pid, window)
            self.host.show_custom_ui(pid, False)
            self.idle(0.2)
            if kind == cb.PLUGIN_CLAP:
                self.check_cycles(pid)
        except RuntimeError as error:
            self.report.check("error", False, "%s: %s" % (self.format, error))

    def picture(self, name):
        return "carla-%s-%s" % (self.format.replace(" ", "").lower(), name)

    # The editor shown and hidden again and again: what the process holds after the first
    # round it holds after the last.
    def check_cycles(self, pid):
        def held():
            return (len(os.listdir("/proc/self/fd")), len(os.listdir("/proc/self/task")))
        first = None
        shown = 0
        for round in range(CYCLES):
            self.host.show_custom_ui(pid, True)
            self.idle(0.05)
            shown += self.find_editor(2.0) is not None
            self.host.show_custom_ui(pid, False)
            self.idle(0.05)
            if round == 0:
                first = held()
        last = held()
        self.report.check("cycles", shown == CYCLES and last == first,
                          "%s: %d of %d showings opened the editor; %d descriptors and %d "
                          "threads after the first, %d and %d after the last"
                          % (self.format, shown, CYCLES, first[0], first[1], last[0], last[1]))

    # A drag of "Mix" up by 40 units, a fifth of its range: from 50 % to 70 %.
    def check_drag(self, pid, window):
        before = self.host.get_current_parameter_value(pid, MIX)
        del self.edits[:]
        x, y = MIX_KNOB
        command = ["xdotool", "mousemove", "--window", window, str(x), str(y), "mousedown", "1"]
        for step in (10, 20, 30, 40):
            command += ["sleep", "0.05", "mousemove", "--window", window, str(x), str(y - step)]
        command += ["sleep", "0.05", "mouseup", "1"]
        self.idle_while(command)
        self.idle(0.5)
        after = self.host.get_current_parameter_value(pid, MIX)
        heard = [value for parameter, value in self.edits if parameter == MIX]
        ok = abs(after - 70.0) < 0.5 and heard and abs(heard[-1] - after) < 1e-4
        self.report.check("drag", ok, "%s: a drag on \"Mix\" took it from %g to %g, as Carla "
                          "reads it back (%d edits heard)"
                          % (self.format, before, after, len(heard)))

    # "Output" set by the host: drawn, and not sent back as an edit.
    def check_host_value(self, pid, window):
        before = self.shoot(window, self.picture("before-host-value"))
        del self.edits[:]
        self.host.set_parameter_value(pid, OUTPUT, -6.0)
        after = self.shoot(window, self.picture("host-value"))
        self.idle(0.5)
        count = differing(before, after, masked=True)
        value = self.host.get_current_parameter_value(pid, OUTPUT)
        echoed = [edit for edit in self.edits if edit[0] == OUTPUT]
        self.report.check("redraw", count > 0, "%s: \"Output\" set to -6 dB through Carla: "
                          "%d pixels of the editor changed" % (self.format, count))
        self.report.check("no echo", not echoed and value == -6.0,
                          "%s: the editor sent no edit back; Carla holds %g" % (self.format, value)
                          if not echoed else "%s: the editor wrote \"Output\" back: %s"
                          % (self.format, echoed[:3]))


def differing(a, b, masked=False):
    """Pixels of two pictures that differ by more than a 10 % step (outside the meters when
    masked)."""
    if masked:
        ma, mb = a + ".masked.png", b + ".masked.png"
        for source, target in ((a, ma), (b, mb)):
            if subprocess.run(["convert", source, "-fill", "black", "-draw", METERS,
                               target]).returncode != 0:
                return -1
        a, b = ma, mb
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", a, b, "null:"],
                            capture_output=True, text=True)
    try:
        return int(float(result.stderr.split()[0]))
    except (IndexError, ValueError):
        return -1


def main():
    parser = argparse.ArgumentParser()
    for option in ("--carla", "--work"):
        parser.add_argument(option, required=True)
    parser.add_argument("--vst3")
    parser.add_argument("--clap")
    return Checks(parser.parse_args()).run()


sys.exit(main())
