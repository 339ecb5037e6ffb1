// Inside processReplacing a plug-in must not allocate, free or take a lock: any of them can
// block the audio thread behind another thread. The validator's replacements of those functions
// count the calls made on the audio thread while it is inside the plug-in's processing; the
// plug-in is driven through what changes a block's work (programs, parameters, chunks, sample
// rates, block sizes, transport, MIDI) and every call counted fails the check.
#include <vector>

#include "host/vst2/validator/call_interposer.h"
#include "host/vst2/validator/check_registry.h"
#include "host/vst2/validator/plugin_session.h"
#include "host/vst2/validator/program_list.h"

namespace validator {

namespace {

constexpr int32_t kMaxBlock = 4096;
constexpr int32_t kBlocksPerSetting = 12;

const float kRates[] = {44100.0f, 96000.0f, 22050.0f};

} // namespace

void checkRealtime(const CheckOptions& options, CheckReport& report) {
    PluginSession session(options.pluginPath, report);
    Instance instance = session.create();
    if (!instance) {
        return;
    }
    Random random(seedFor(options.seed, "realtime"));
    AudioBuffers buffers(instance->numInputs(), instance->numOutputs(), kMaxBlock);
    const std::vector<ProgramChoice> programs = programsOf(*instance);
    const bool chunks = (instance->effect()->flags & vst2::effFlagsProgramChunks) != 0;
    const std::vector<uint8_t> chunk = chunks ? instance->getChunk() : std::vector<uint8_t>{};
    const int32_t parameters = instance->numParams();
    const std::vector<vsthost::MidiMessage> notes = {{0, {0x90, 60, 100}}, {7, {0x80, 60, 0}}};

    std::string firstCall;
    int64_t blocks = 0;
    armRealtimeCounting();
    for (float rate : kRates) {
        prepare(*instance, rate, kMaxBlock);
        for (const ProgramChoice& program : programs) {
            select(*instance, program);
            for (int32_t block = 0; block < kBlocksPerSetting; ++block) {
                // Changes hosts make between blocks, outside the counted region.
                switch (random.below(6)) {
                case 0:
                    if (parameters > 0) {
                        instance->setParameter(
                            static_cast<int32_t>(random.below(static_cast<uint32_t>(parameters))),
                            random.unit());
                    }
                    break;
                case 1:
                    if (!chunk.empty()) {
                        instance->setChunk(chunk);
                    }
                    break;
                case 2:
                    instance->sendMidi(notes);
                    break;
                case 3:
                    session.host().answerNoTimeInfo();
                    break;
                default:
                    session.host().answerTimeInfo(session.host().timeInfo());
                    break;
                }
                const int32_t frames = random.blockSize(kMaxBlock);
                buffers.fillSignal(random, 0.8f, frames);
                const uint64_t before = realtimeCallTotal();
                report.doing("block of %d frames at %g Hz, %s", frames, static_cast<double>(rate),
                             describe(program).c_str());
                processBlock(*instance, buffers, frames);
                ++blocks;
                if (firstCall.empty() && realtimeCallTotal() != before) {
                    firstCall = format("first in block %lld: %d frames at %g Hz, %s",
                                       static_cast<long long>(blocks), frames,
                                       static_cast<double>(rate), describe(program).c_str());
                }
            }
        }
        unprepare(*instance);
    }
    disarmRealtimeCounting();

    std::string counted;
    for (std::size_t kind = 0; kind < kInterposedCallKinds; ++kind) {
        const auto call = static_cast<InterposedCall>(kind);
        const uint64_t calls = realtimeCallCount(call);
        if (calls > 0) {
            counted += format("%s%s x%llu", counted.empty() ? "" : ", ", interposedCallName(call),
                              static_cast<unsigned long long>(calls));
        }
    }
    if (!counted.empty()) {
        report.fail("inside processReplacing: " + counted + " (" + firstCall + ")");
    }
    report.note(format("%lld blocks over %zu settings at %zu sample rates, with parameter "
                       "changes, chunk loads, MIDI and transport changes between blocks",
                       static_cast<long long>(blocks), programs.size(), std::size(kRates)));
    report.setSummary(format("%lld blocks: no allocation, free or lock inside processReplacing",
                             static_cast<long long>(blocks)));
}

} // namespace validator
