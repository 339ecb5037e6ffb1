// The state a host saves must come back: saved, scrambled and restored, and restored into fresh
// instances, every parameter must be what the plug-in reported just before saving, and two
// fresh instances restored from it must render the same samples. "The same" is judged as a user
// would: the same value, or the same display text (a switch set to 0.69 may come back as 1 and
// still read "On"). A chunk that reads back with other bytes is reported, not judged. A chunk
// that is not the plug-in's own (another plug-in's, or random bytes) should change nothing; a
// plug-in that takes one anyway gets a warning, since no host sends one but a damaged session
// can. Two restored instances that render differently fail, unless the difference stays 60 dB
// below the render (noise or dither that no state holds), a warning. Plug-ins that keep no
// chunk are restored through their parameter values instead.
#include <cmath>
#include <cstring>
#include <vector>

#include "host/vst2/validator/check_registry.h"
#include "host/vst2/validator/plugin_session.h"
#include "host/vst2/validator/sample_scan.h"

namespace validator {

namespace {

constexpr int32_t kBlock = 512;
constexpr int32_t kRenderBlocks = 64;
constexpr float kRate = 44100.0f;
constexpr double kInaudibleDifferenceDb = -60.0;

using Bytes = std::vector<uint8_t>;

// What the plug-in reports about each parameter.
struct Reported {
    std::vector<float> values;
    std::vector<std::string> displays;
};

Reported reported(vsthost::PluginInstance& instance) {
    Reported state;
    for (int32_t index = 0; index < instance.numParams(); ++index) {
        state.values.push_back(instance.getParameter(index));
        state.displays.push_back(instance.parameterDisplay(index));
    }
    return state;
}

void setParameterValues(vsthost::PluginInstance& instance, const std::vector<float>& values) {
    for (std::size_t index = 0; index < values.size(); ++index) {
        instance.setParameter(static_cast<int32_t>(index), values[index]);
    }
}

void scramble(vsthost::PluginInstance& instance, Random& random) {
    for (int32_t index = 0; index < instance.numParams(); ++index) {
        instance.setParameter(index, random.unit());
    }
}

// Closer than this, two values are the same setting whatever their display says.
constexpr float kValueTolerance = 1.0e-6f;

// The first parameter whose value and display text both differ, described, or empty.
std::string firstDifferentSetting(const Reported& expected, const Reported& got) {
    if (expected.values.size() != got.values.size()) {
        return format("%zu parameters instead of %zu", got.values.size(), expected.values.size());
    }
    for (std::size_t index = 0; index < expected.values.size(); ++index) {
        const float a = expected.values[index];
        const float b = got.values[index];
        const bool sameValue = std::fabs(a - b) <= kValueTolerance || (a != a && b != b);
        const bool sameText =
            !expected.displays[index].empty() && expected.displays[index] == got.displays[index];
        if (!sameValue && !sameText) {
            return format("parameter %zu reads %g (\"%s\") instead of %g (\"%s\")", index,
                          static_cast<double>(b), got.displays[index].c_str(),
                          static_cast<double>(a), expected.displays[index].c_str());
        }
    }
    return {};
}

std::string firstDifference(const Bytes& a, const Bytes& b) {
    if (a.size() != b.size()) {
        return format("%zu bytes instead of %zu", b.size(), a.size());
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return format("byte %zu differs (0x%02X instead of 0x%02X)", i, b[i], a[i]);
        }
    }
    return {};
}

// Output of `blocks` blocks of a fixed signal, all output channels one after another.
std::vector<float> render(vsthost::PluginInstance& instance, uint32_t seed) {
    AudioBuffers buffers(instance.numInputs(), instance.numOutputs(), kBlock);
    Random signal(seed);
    std::vector<float> rendered;
    for (int32_t block = 0; block < kRenderBlocks; ++block) {
        buffers.fillSignal(signal, 0.5f, kBlock);
        processBlock(instance, buffers, kBlock);
        float** outputs = buffers.outputs();
        for (int32_t channel = 0; channel < buffers.outputCount(); ++channel) {
            rendered.insert(rendered.end(), outputs[channel], outputs[channel] + kBlock);
        }
    }
    return rendered;
}

// Chunks that are not the plug-in's own.
std::vector<std::pair<std::string, Bytes>> foreignChunks(Random& random, const Bytes& own) {
    std::vector<std::pair<std::string, Bytes>> chunks;
    for (std::size_t length : {std::size_t{1}, std::size_t{4}, std::size_t{16}, std::size_t{100},
                               std::size_t{4096}, own.size()}) {
        Bytes bytes(length);
        for (uint8_t& byte : bytes) {
            byte = static_cast<uint8_t>(random.next() >> 24);
        }
        chunks.emplace_back(format("%zu random bytes", length), bytes);
    }
    chunks.emplace_back(format("%zu zero bytes", own.size()), Bytes(own.size(), 0));
    const std::string bank =
        std::string("CcnK") + std::string("\0\0\1\0FBChxxxx", 12) + std::string(200, '\x01');
    chunks.emplace_back("a program bank file of another plug-in", Bytes(bank.begin(), bank.end()));
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PLUGIN_STATE version=\"3\">"
        "<PARAM id=\"gain\" value=\"0.75\"/><PARAM id=\"mix\" value=\"1\"/>"
        "</PLUGIN_STATE>";
    chunks.emplace_back("an XML state of another plug-in", Bytes(xml.begin(), xml.end()));
    const char keys[] = "gain\0000.5\000mode\0002\000program\0007\000";
    chunks.emplace_back("a key-value state of another plug-in",
                        Bytes(keys, keys + sizeof(keys) - 1));
    return chunks;
}

} // namespace

void checkState(const CheckOptions& options, CheckReport& report) {
    PluginSession session(options.pluginPath, report);
    Instance first = session.create();
    if (!first) {
        return;
    }
    Random random(seedFor(options.seed, "state"));
    const uint32_t signalSeed = random.next();
    const bool chunks = (first->effect()->flags & vst2::effFlagsProgramChunks) != 0;
    AudioBuffers buffers(first->numInputs(), first->numOutputs(), kBlock);

    // A state of its own: a program and random values, with some audio processed.
    prepare(*first, kRate, kBlock);
    if (first->numPrograms() > 1) {
        first->setProgram(
            static_cast<int32_t>(random.below(static_cast<uint32_t>(first->numPrograms()))));
    }
    scramble(*first, random);
    for (int32_t block = 0; block < 8; ++block) {
        buffers.fillSignal(random, 0.5f, kBlock);
        processBlock(*first, buffers, kBlock);
    }
    // What the plug-in reports just before saving is what must come back.
    const Reported before = reported(*first);
    report.doing("effGetChunk");
    const Bytes saved = chunks ? first->getChunk() : Bytes{};
    if (chunks && saved.empty()) {
        report.fail("the plug-in announces chunks but effGetChunk gives none");
        return;
    }
    if (!chunks) {
        report.note("no chunks (effFlagsProgramChunks not set): the state is restored through "
                    "the parameter values");
    }

    // Save, scramble, restore, read back.
    scramble(*first, random);
    buffers.fillSignal(random, 0.5f, kBlock);
    processBlock(*first, buffers, kBlock);
    report.doing("restoring the saved state");
    if (chunks) {
        const intptr_t accepted = first->setChunk(saved);
        if (accepted == 0) {
            report.note("effSetChunk of the plug-in's own chunk returned 0");
        }
        const std::string difference = firstDifference(saved, first->getChunk());
        if (!difference.empty()) {
            report.note("the chunk read back after restoring has other bytes than the saved "
                        "one: " +
                        difference);
        }
    } else {
        setParameterValues(*first, before.values);
    }
    const std::string changed = firstDifferentSetting(before, reported(*first));
    if (!changed.empty()) {
        report.fail("after restoring, " + changed);
    }
    unprepare(*first);

    // Two fresh instances restored from the state render the same samples.
    std::vector<float> renders[2];
    for (std::vector<float>& rendered : renders) {
        report.doing("rendering a fresh instance restored from the state");
        Instance fresh = session.create();
        if (!fresh) {
            return;
        }
        if (chunks) {
            fresh->setChunk(saved);
        } else {
            setParameterValues(*fresh, before.values);
        }
        const std::string differs = firstDifferentSetting(before, reported(*fresh));
        if (!differs.empty() && &rendered == &renders[0]) {
            report.fail("a fresh instance restored from the state: " + differs);
        }
        prepare(*fresh, kRate, kBlock);
        rendered = render(*fresh, signalSeed);
        unprepare(*fresh);
    }
    // Equal by value or by bits: signed zeros and identical NaNs are no difference.
    const auto same = [](float a, float b) { return a == b || std::memcmp(&a, &b, sizeof a) == 0; };
    std::size_t at = 0;
    while (at < renders[0].size() && same(renders[0][at], renders[1][at])) {
        ++at;
    }
    if (at < renders[0].size()) {
        double difference = 0.0;
        double level = 0.0;
        for (std::size_t i = 0; i < renders[0].size(); ++i) {
            const double a = renders[0][i];
            difference += (a - renders[1][i]) * (a - renders[1][i]);
            level += a * a;
        }
        const double relative = 10.0 * std::log10((difference + 1e-300) / (level + 1e-300));
        const std::string line = format("two fresh instances restored from one state render "
                                        "differently, by %.1f dB RMS against the render (first "
                                        "at sample %zu of the output: %g against %g)",
                                        relative, at, static_cast<double>(renders[0][at]),
                                        static_cast<double>(renders[1][at]));
        // Below this, noise or dither that is not part of the state, not another setting.
        if (relative < kInaudibleDifferenceDb) {
            report.warn(line);
        } else {
            report.fail(line);
        }
    }

    // Foreign chunks change nothing.
    Instance target = session.create();
    if (!target) {
        return;
    }
    if (chunks) {
        target->setChunk(saved);
    } else {
        setParameterValues(*target, before.values);
    }
    const Reported known = reported(*target);
    int foreignCount = 0;
    for (const auto& [what, chunk] : foreignChunks(random, saved)) {
        report.doing("effSetChunk with %s", what.c_str());
        const intptr_t result = target->setChunk(chunk);
        ++foreignCount;
        const std::string moved = firstDifferentSetting(known, reported(*target));
        if (!moved.empty()) {
            report.warn(format("effSetChunk with %s (result %lld) changed the state: ",
                               what.c_str(), static_cast<long long>(result)) +
                        moved);
            // Back to the known state for the next one.
            if (chunks) {
                target->setChunk(saved);
            }
            setParameterValues(*target, known.values);
        }
    }
    report.note(format("state of %zu bytes; %d parameters; %d foreign chunks tried", saved.size(),
                       first->numParams(), foreignCount));
    report.setSummary(chunks ? format("chunk of %zu bytes restores every setting; restored "
                                      "instances render alike; %d foreign chunks refused",
                                      saved.size(), foreignCount)
                             : format("no chunks: parameter values restore every setting; "
                                      "restored instances render alike; %d foreign chunks "
                                      "changed nothing",
                                      foreignCount));
}

} // namespace validator
