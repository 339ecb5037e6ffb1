// kravlon-docs-data: measures the plug-in through the host interface for its documentation.
//
//   kravlon-docs-data [--plugin PATH] effects DIR   curve and spectrum data of every effect
//   kravlon-docs-data [--plugin PATH] parameters    a Markdown table of the parameters
//   kravlon-docs-data [--plugin PATH] programs      a Markdown table of the factory programs
//
// "effects" writes, for effect k (0 to 15), DIR/curve-k.txt and DIR/spectrum-k.txt as text
// columns for gnuplot, and DIR/effects.txt with one "k<TAB>name" line per effect. Each
// measurement runs on a fresh instance in "Single" mode with the amount set before the first
// block, and is taken after a settling time, so the amount ramp, the level followers and the
// make-up gain have come to rest.
#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/core/parameter_lookup.h"
#include "host/vst2/hosted_vst2.h"
#include "host/vst2/plugin_instance.h"
#include "host/vst2/plugin_library.h"
#include "host/vst2/plugin_path.h"
#include "host/vst2/tool_host.h"
#include "ui/effect_curve.h"

using namespace vsthost;

namespace {

constexpr double kRate = kravlon_curve::kCurveRate;
constexpr int32_t kBlock = 512;

// The curve (ui/effect_curve.h, which the editor draws from too) at three amounts.
const double kCurveAmounts[] = {0.25, 0.5, 1.0};

// The spectrum: a 100 Hz sine at -6 dBFS at amount 1, a Blackman-Harris window over 2^16
// samples after one second of settling.
constexpr double kSineHertz = 100.0;
constexpr double kSineLevelDb = -6.0;
constexpr double kSpectrumSettleSeconds = 1.0;
constexpr int32_t kSpectrumFrames = 65536;
constexpr double kSpectrumLowHertz = 10.0;
constexpr double kSpectrumHighHertz = 20000.0;
constexpr double kSpectrumFloorDb = -160.0;

const char* const kUsage = "usage: kravlon-docs-data [--plugin PATH] effects DIR\n"
                           "       kravlon-docs-data [--plugin PATH] parameters\n"
                           "       kravlon-docs-data [--plugin PATH] programs\n";

// Prints the message; returns the exit status of a failure.
int fail(const std::string& message) {
    std::fprintf(stderr, "kravlon-docs-data: %s\n", message.c_str());
    return 1;
}

bool cannotWrite(const std::string& path) {
    fail("cannot write " + path);
    return false;
}

class Measurer {
public:
    explicit Measurer(const PluginLibrary& library) : library_(library) {}

    // A fresh, open instance at our rate and block size, or null with a message printed.
    std::unique_ptr<PluginInstance> instance() {
        auto plugin = std::make_unique<PluginInstance>(library_.entry(), &host_);
        if (!plugin->valid() || plugin->effect()->magic != vst2::kEffectMagic) {
            fail(library_.path() + " returned no usable effect record");
            return nullptr;
        }
        plugin->open();
        plugin->setSampleRate(static_cast<float>(kRate));
        plugin->setBlockSize(kBlock);
        return plugin;
    }

    // Effect `effect` alone at `amount` (0 to 1), fed `signal` (sample index to value, the same
    // on both inputs) for `frames` samples; returns the left output. Empty on failure.
    std::vector<float> run(int32_t effect, double amount,
                           const std::function<double(int64_t)>& signal, int64_t frames) {
        std::unique_ptr<PluginInstance> plugin = instance();
        if (!plugin || !select(*plugin, effect, amount)) {
            return {};
        }
        plugin->resume();
        std::vector<float> output(static_cast<std::size_t>(frames));
        std::vector<float> inLeft(kBlock), inRight(kBlock), outLeft(kBlock), outRight(kBlock);
        float* inputs[] = {inLeft.data(), inRight.data()};
        float* outputs[] = {outLeft.data(), outRight.data()};
        for (int64_t start = 0; start < frames; start += kBlock) {
            const int32_t count = static_cast<int32_t>(std::min<int64_t>(kBlock, frames - start));
            for (int32_t i = 0; i < count; ++i) {
                inLeft[i] = inRight[i] = static_cast<float>(signal(start + i));
            }
            plugin->processReplacing(inputs, outputs, count);
            std::copy(outLeft.begin(), outLeft.begin() + count, output.begin() + start);
        }
        plugin->suspend();
        return output;
    }

private:
    bool select(PluginInstance& plugin, int32_t effect, double amount) {
        HostedVst2 hosted(plugin);
        const int32_t mode = hostcore::findParameter(hosted, "Mode");
        const int32_t choice = hostcore::findParameter(hosted, "Effect");
        const int32_t mix = hostcore::findParameter(hosted, "Mix");
        char percent[32];
        std::snprintf(percent, sizeof(percent), "%g", amount * 100.0);
        if (mode < 0 || choice < 0 || mix < 0 || !hostcore::setChoice(hosted, mode, "Single") ||
            !hostcore::setChoice(hosted, choice, std::to_string(effect)) ||
            plugin.string2parameter(mix, percent) == 0) {
            fail("the plug-in has no \"Mode\", \"Effect\" and \"Mix\" to select effect " +
                 std::to_string(effect));
            return false;
        }
        return true;
    }

    const PluginLibrary& library_;
    ToolHost host_;
};

bool writeCurve(Measurer& measurer, int32_t effect, const std::string& path) {
    std::vector<std::vector<kravlon_curve::CurvePoint>> curves;
    for (double amount : kCurveAmounts) {
        curves.push_back(kravlon_curve::curveFromOutput(
            measurer.run(effect, amount, kravlon_curve::curveInput, kravlon_curve::curveFrames())));
        if (curves.back().empty()) {
            return false;
        }
    }
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        return cannotWrite(path);
    }
    std::fprintf(file, "# input");
    for (double amount : kCurveAmounts) {
        std::fprintf(file, " amount=%g", amount);
    }
    std::fprintf(file, "\n");
    for (std::size_t point = 0; point < curves.front().size(); ++point) {
        std::fprintf(file, "%.6f", curves.front()[point].input);
        for (const std::vector<kravlon_curve::CurvePoint>& curve : curves) {
            std::fprintf(file, " %.6f", static_cast<double>(curve[point].output));
        }
        std::fprintf(file, "\n");
    }
    return std::fclose(file) == 0 || cannotWrite(path);
}

bool writeSpectrum(Measurer& measurer, int32_t effect, const std::string& path) {
    const double amplitude = std::pow(10.0, kSineLevelDb / 20.0);
    const double step = 2.0 * M_PI * kSineHertz / kRate;
    const int64_t settle = static_cast<int64_t>(kSpectrumSettleSeconds * kRate);
    const std::vector<float> output = measurer.run(
        effect, 1.0,
        [amplitude, step](int64_t frame) {
            return amplitude * std::sin(step * static_cast<double>(frame));
        },
        settle + kSpectrumFrames);
    if (output.empty()) {
        return false;
    }
    const int32_t n = kSpectrumFrames;
    std::vector<float> windowed(n);
    double windowSum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double x = 2.0 * M_PI * i / n;
        const double w =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
        windowSum += w;
        windowed[i] = static_cast<float>(w * output[settle + i]);
    }
    const int32_t bins = n / 2 + 1;
    fftwf_complex* spectrum = fftwf_alloc_complex(bins);
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, windowed.data(), spectrum, FFTW_ESTIMATE);
    fftwf_execute(plan);
    fftwf_destroy_plan(plan);

    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        fftwf_free(spectrum);
        return cannotWrite(path);
    }
    // dBFS of a sine: a full-scale sine reads 0 dB at its frequency.
    std::fprintf(file, "# hertz dbfs\n");
    for (int32_t bin = 1; bin < bins; ++bin) {
        const double hertz = bin * kRate / n;
        if (hertz < kSpectrumLowHertz || hertz > kSpectrumHighHertz) {
            continue;
        }
        const double magnitude = std::hypot(spectrum[bin][0], spectrum[bin][1]) * 2.0 / windowSum;
        const double db = magnitude > 0.0 ? 20.0 * std::log10(magnitude) : kSpectrumFloorDb;
        std::fprintf(file, "%.3f %.2f\n", hertz, std::max(db, kSpectrumFloorDb));
    }
    fftwf_free(spectrum);
    return std::fclose(file) == 0 || cannotWrite(path);
}

int writeEffects(Measurer& measurer, const std::string& directory) {
    const std::string noEffects = "the plug-in has no \"Effect\" parameter with entries";
    std::unique_ptr<PluginInstance> plugin = measurer.instance();
    if (!plugin) {
        return fail(noEffects);
    }
    HostedVst2 hosted(*plugin);
    const int32_t choice = hostcore::findParameter(hosted, "Effect");
    // The effects are the entries of "Effect", as many as the plug-in lists.
    const int32_t effectCount = choice < 0 ? 0 : hostcore::choiceCount(hosted, choice);
    if (effectCount < 1) {
        return fail(noEffects);
    }
    const std::string listPath = directory + "/effects.txt";
    FILE* list = std::fopen(listPath.c_str(), "w");
    if (list == nullptr) {
        return fail("cannot write " + listPath);
    }
    for (int32_t effect = 0; effect < effectCount; ++effect) {
        hostcore::setChoice(hosted, choice, std::to_string(effect));
        std::fprintf(list, "%d\t%s\n", effect, plugin->parameterDisplay(choice).c_str());
    }
    if (std::fclose(list) != 0) {
        return fail("cannot write " + listPath);
    }
    for (int32_t effect = 0; effect < effectCount; ++effect) {
        const std::string suffix = std::to_string(effect) + ".txt";
        if (!writeCurve(measurer, effect, directory + "/curve-" + suffix) ||
            !writeSpectrum(measurer, effect, directory + "/spectrum-" + suffix)) {
            return 1;
        }
    }
    return 0;
}

// The text a parameter shows at normalized `value`, with its unit label.
std::string shown(PluginInstance& plugin, int32_t index, float value) {
    plugin.setParameter(index, value);
    const std::string label = plugin.parameterLabel(index);
    const std::string display = plugin.parameterDisplay(index);
    return label.empty() ? display : display + " " + label;
}

int printParameters(Measurer& measurer) {
    std::unique_ptr<PluginInstance> plugin = measurer.instance();
    if (!plugin) {
        return 1;
    }
    HostedVst2 hosted(*plugin);
    std::printf("| # | Name | Range | Unit | Default |\n|---|---|---|---|---|\n");
    for (int32_t index = 0; index < plugin->numParams(); ++index) {
        const float initial = plugin->getParameter(index);
        const std::string label = plugin->parameterLabel(index);
        const std::string defaultText = plugin->parameterDisplay(index);
        std::string range;
        const int32_t entries = hostcore::choiceCount(hosted, index);
        if (entries > 0) {
            for (int32_t entry = 0; entry < entries; ++entry) {
                hostcore::setChoice(hosted, index, std::to_string(entry));
                range += (entry == 0 ? "" : ", ") + plugin->parameterDisplay(index);
            }
        } else {
            plugin->setParameter(index, 0.0f);
            range = plugin->parameterDisplay(index) + " to ";
            plugin->setParameter(index, 1.0f);
            range += plugin->parameterDisplay(index);
        }
        plugin->setParameter(index, initial);
        std::printf("| %d | %s | %s | %s | %s |\n", index, plugin->parameterName(index).c_str(),
                    range.c_str(), label.c_str(), defaultText.c_str());
    }
    return 0;
}

int printPrograms(Measurer& measurer) {
    const std::string noProgramParameters =
        "the plug-in has no \"Mode\", \"Effect\", \"Mix\" and \"Output\"";
    std::unique_ptr<PluginInstance> plugin = measurer.instance();
    if (!plugin) {
        return fail(noProgramParameters);
    }
    HostedVst2 hosted(*plugin);
    const int32_t mode = hostcore::findParameter(hosted, "Mode");
    const int32_t choice = hostcore::findParameter(hosted, "Effect");
    const int32_t mix = hostcore::findParameter(hosted, "Mix");
    const int32_t output = hostcore::findParameter(hosted, "Output");
    if (mode < 0 || choice < 0 || mix < 0 || output < 0) {
        return fail(noProgramParameters);
    }
    const int32_t firstAmount = std::max({mode, choice, mix, output}) + 1;
    std::printf("| # | Program | Output | Mode | Effects and amounts |\n|---|---|---|---|---|\n");
    for (int32_t program = 0; program < plugin->numPrograms(); ++program) {
        plugin->setProgram(program);
        const std::string modeText = plugin->parameterDisplay(mode);
        std::string effects;
        if (hostcore::equalIgnoringCase(modeText, "Single")) {
            effects = plugin->parameterDisplay(choice) + " " + plugin->parameterDisplay(mix) + " " +
                      plugin->parameterLabel(mix);
        } else {
            for (int32_t index = firstAmount; index < plugin->numParams(); ++index) {
                if (plugin->getParameter(index) > 0.0f) {
                    effects += (effects.empty() ? "" : ", ") + plugin->parameterName(index) + " " +
                               plugin->parameterDisplay(index) + " " +
                               plugin->parameterLabel(index);
                }
            }
        }
        std::printf("| %d | %s | %s | %s | %s |\n", program, plugin->currentProgramName().c_str(),
                    shown(*plugin, output, plugin->getParameter(output)).c_str(), modeText.c_str(),
                    effects.c_str());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::string pluginPath;
    if (arguments.size() >= 2 && arguments[0] == "--plugin") {
        pluginPath = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    const bool effects = arguments.size() == 2 && arguments[0] == "effects";
    const bool tables =
        arguments.size() == 1 && (arguments[0] == "parameters" || arguments[0] == "programs");
    if (!effects && !tables) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string path = pluginPath.empty() ? defaultPluginPath() : pluginPath;
    PluginLibrary library(path);
    if (!library.loaded()) {
        return fail("cannot load " + path + ": " + library.error());
    }
    Measurer measurer(library);
    if (effects) {
        return writeEffects(measurer, arguments[1]);
    }
    return arguments[0] == "parameters" ? printParameters(measurer) : printPrograms(measurer);
}
