// A host's calls in any order and with any arguments, decoded from the input: dispatcher
// opcodes with every kind of index, value and option and a pointer to a buffer of the input's
// bytes (or null), parameter changes and reads, blocks of audio of every kind and of up to
// 8192 frames, and the transport the host reports. Pointers are what the opcode's contract
// asks a host to pass; everything else is arbitrary. Nothing may crash or trip a sanitizer;
// every value read is a number within 0..1, every output sample a number within full scale,
// and the saved state always loads back to itself.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/fuzz/call_sequence.h"
#include "tests/fuzz/fuzz_host.h"

using kravlon_fuzz::Instance;
using kravlon_fuzz::SequenceReader;
using kravlon_fuzz::Signal;
using kravlon_fuzz::Step;

namespace {

constexpr int32_t kMaxSteps = 256;
constexpr int64_t kMaxFramesPerInput = 1 << 14;
// Zeros after the input's bytes in a pointer's buffer: room for the largest structure an
// opcode writes, and a terminator for any text.
constexpr std::size_t kBufferPadding = 512;
constexpr int32_t kMaxEvents = 8;

// The events a host hands over with effProcessEvents, built from the input's bytes: each
// takes four (type, offset and two data bytes after its status byte).
struct EventList {
    explicit EventList(const std::vector<uint8_t>& bytes) {
        const std::size_t count = bytes.empty() ? 0 : bytes[0] % (kMaxEvents + 1);
        midi.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            vst2::VstMidiEvent& event = midi[i];
            std::memset(&event, 0, sizeof event);
            const auto at = [&bytes, i](std::size_t k) -> uint8_t {
                const std::size_t index = 1 + 4 * i + k;
                return index < bytes.size() ? bytes[index] : 0;
            };
            event.type = (at(0) & 1) != 0 ? vst2::kVstSysExType : vst2::kVstMidiType;
            event.byteSize = static_cast<int32_t>(sizeof event);
            event.deltaFrames = static_cast<int8_t>(at(1));
            event.midiData[0] = static_cast<char>(at(0) | 0x80);
            event.midiData[1] = static_cast<char>(at(2));
            event.midiData[2] = static_cast<char>(at(3));
        }
        storage.resize(sizeof(vst2::VstEvents) + count * sizeof(vst2::VstEvent*));
        auto* header = reinterpret_cast<vst2::VstEvents*>(storage.data());
        header->numEvents = static_cast<int32_t>(count);
        // The list runs past the two entries the declaration names, as hosts allocate it.
        vst2::VstEvent** list = header->events;
        for (std::size_t i = 0; i < count; ++i) {
            list[i] = reinterpret_cast<vst2::VstEvent*>(&midi[i]);
        }
    }

    vst2::VstEvents* events() { return reinterpret_cast<vst2::VstEvents*>(storage.data()); }

    std::vector<vst2::VstMidiEvent> midi;
    std::vector<uint8_t> storage;
};

class Session {
public:
    Session(const uint8_t* data, std::size_t size) : input(data, size) {}

    void run() {
        for (int32_t step = 0; step < kMaxSteps && !input.done(); ++step) {
            switch (static_cast<Step>(input.byte() % kravlon_fuzz::kStepKinds)) {
            case Step::Dispatch:
                dispatch();
                break;
            case Step::SetParameter: {
                const int32_t index = input.int32();
                plugin.setParameter(index, input.number());
                break;
            }
            case Step::GetParameter: {
                const float value = plugin.getParameter(input.int32());
                KRAVLON_FUZZ_REQUIRE(value >= 0.0f && value <= 1.0f);
                break;
            }
            case Step::Process:
                process();
                break;
            case Step::HostTime:
                hostTime();
                break;
            case Step::SaveRestore:
                saveRestore();
                break;
            }
        }
        plugin.parameters();
        saveRestore();
        kravlon_fuzz::setHostTime(nullptr);
    }

private:
    void dispatch() {
        const int32_t opcode = input.int32();
        const int32_t index = input.int32();
        intptr_t value = input.pointerSized();
        const float opt = input.number();
        std::vector<uint8_t> bytes;
        const bool withPointer = input.bytes(bytes);

        std::vector<char> buffer(bytes.size() + kBufferPadding, '\0');
        if (!bytes.empty()) {
            std::memcpy(buffer.data(), bytes.data(), bytes.size());
        }
        void* ptr = withPointer ? buffer.data() : nullptr;
        switch (opcode) {
        case vst2::effClose:
            // A host closes once, at the end.
            return;
        case vst2::effSetChunk:
            // The data exactly as long as the host says it is (sizes the loader refuses
            // unread stay as they are).
            if (withPointer) {
                ptr = bytes.data();
                if (value >= 0 && value <= INT32_MAX &&
                    static_cast<std::size_t>(value) > bytes.size()) {
                    value = static_cast<intptr_t>(bytes.size());
                }
            }
            break;
        case vst2::effProcessEvents:
            if (withPointer) {
                EventList events(bytes);
                KRAVLON_FUZZ_REQUIRE(plugin.dispatch(opcode, index, value, events.events(), opt) ==
                                     1);
                return;
            }
            break;
        case vst2::effSetSpeakerArrangement:
            // Both arrangements are pointers.
            value = reinterpret_cast<intptr_t>(ptr);
            break;
        default:
            break;
        }

        const intptr_t answer = plugin.dispatch(opcode, index, value, ptr, opt);
        if (opcode == vst2::effGetChunk && withPointer && answer > 0) {
            void* chunk = nullptr;
            std::memcpy(&chunk, buffer.data(), sizeof chunk);
            KRAVLON_FUZZ_REQUIRE(chunk != nullptr);
            const auto* saved = static_cast<const uint8_t*>(chunk);
            const std::vector<uint8_t> copy(saved, saved + answer);
            KRAVLON_FUZZ_REQUIRE(plugin.loadChunk(copy.data(), copy.size()));
        }
        if (opcode == vst2::effSetChunk) {
            KRAVLON_FUZZ_REQUIRE(answer == 0 || answer == 1);
        }
        const intptr_t program = plugin.dispatch(vst2::effGetProgram);
        KRAVLON_FUZZ_REQUIRE(program >= 0 && program < plugin.numPrograms());
    }

    void process() {
        const int32_t frames = input.frames();
        const uint8_t signal = input.byte();
        const auto kind = static_cast<Signal>((signal & 0x7F) % kravlon_fuzz::kSignalKinds);
        std::vector<float> pattern;
        if (kind == Signal::Bytes || kind == Signal::Telling) {
            const std::size_t length = std::min<std::size_t>(static_cast<std::size_t>(frames),
                                                             kravlon_fuzz::kSignalPattern);
            for (std::size_t i = 0; i < length; ++i) {
                pattern.push_back(kind == Signal::Bytes
                                      ? static_cast<float>(static_cast<int8_t>(input.byte())) /
                                            128.0f
                                      : input.number());
            }
        }
        if (framesPlayed + frames > kMaxFramesPerInput) {
            return;
        }
        framesPlayed += frames;
        std::vector<float> left(static_cast<std::size_t>(frames));
        std::vector<float> right(static_cast<std::size_t>(frames));
        for (std::size_t i = 0; i < left.size(); ++i) {
            float sample = 0.0f;
            switch (kind) {
            case Signal::Silence:
                break;
            case Signal::Square:
                sample = (i / 8) % 2 == 0 ? 0.7f : -0.7f;
                break;
            case Signal::Ramp:
                sample = static_cast<float>(i % 200) / 100.0f - 1.0f;
                break;
            case Signal::Bytes:
            case Signal::Telling:
                sample = pattern[i % pattern.size()];
                break;
            case Signal::Loud:
                sample = (i % 3 == 0) ? 64.0f : -64.0f;
                break;
            }
            left[i] = sample;
            right[i] = i % 5 == 0 ? -sample : sample;
        }
        plugin.process(left, right, (signal & kravlon_fuzz::kInPlaceBit) != 0);
    }

    void hostTime() {
        const uint8_t selector = input.byte();
        if ((selector & 1) != 0) {
            kravlon_fuzz::setHostTime(nullptr);
            return;
        }
        std::memset(&time, 0, sizeof time);
        time.flags = input.raw<uint16_t>();
        time.tempo = input.wideNumber();
        time.ppqPos = input.wideNumber();
        time.samplePos = input.wideNumber();
        time.barStartPos = input.wideNumber();
        time.cycleStartPos = input.wideNumber();
        time.cycleEndPos = input.wideNumber();
        time.sampleRate = input.wideNumber();
        time.timeSigNumerator = input.int32();
        time.timeSigDenominator = input.int32();
        kravlon_fuzz::setHostTime(&time);
    }

    void saveRestore() {
        const std::vector<uint8_t> saved = plugin.chunk();
        const std::vector<float> values = plugin.parameters();
        KRAVLON_FUZZ_REQUIRE(plugin.loadChunk(saved.data(), saved.size()));
        KRAVLON_FUZZ_REQUIRE(plugin.chunk() == saved);
        KRAVLON_FUZZ_REQUIRE(kravlon_fuzz::sameValues(plugin.parameters(), values));
    }

    SequenceReader input;
    vst2::VstTimeInfo time{};
    Instance plugin;
    int64_t framesPlayed = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Session session(data, size);
    session.run();
    return 0;
}
