// Writes the seed corpus of the fuzz targets: saved states of a few factory programs, typed
// texts and capability questions, and call sequences of hosts at work (start-up and play,
// every program played, program changes and state loads while playing, the text dialogue,
// odd rates with MIDI, and a scan of every opcode). Run it again when the state format or the
// sequence form changes.
// Usage: kravlon-fuzz-seeds <corpus-dir>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fuzz/call_sequence.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/lv2_steps.h"

#include <lv2/atom/forge.h>

using kravlon_fuzz::Instance;
using kravlon_fuzz::SequenceWriter;
using kravlon_fuzz::Step;

namespace {

namespace fs = std::filesystem;

bool writeFile(const fs::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::fprintf(stderr, "kravlon-fuzz-seeds: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::vector<uint8_t> programChunk(int32_t program) {
    Instance plugin;
    plugin.dispatch(vst2::effSetProgram, 0, program);
    return plugin.chunk();
}

void call(SequenceWriter& w, int32_t opcode, int32_t index = 0, intptr_t value = 0,
          float opt = 0.0f) {
    w.step(Step::Dispatch);
    w.int32(opcode);
    w.int32(index);
    w.pointerSized(value);
    w.number(opt);
    w.noPointer();
}

void callWith(SequenceWriter& w, int32_t opcode, int32_t index, intptr_t value, const void* data,
              std::size_t size) {
    w.step(Step::Dispatch);
    w.int32(opcode);
    w.int32(index);
    w.pointerSized(value);
    w.number(0.0f);
    w.bytes(data, size);
}

void callWithText(SequenceWriter& w, int32_t opcode, int32_t index, const char* text) {
    callWith(w, opcode, index, 0, text, std::strlen(text));
}

void start(SequenceWriter& w, float rate, int32_t block) {
    call(w, vst2::effSetSampleRate, 0, 0, rate);
    call(w, vst2::effSetBlockSize, 0, block);
    call(w, vst2::effMainsChanged, 0, 1);
}

void play(SequenceWriter& w, int32_t frames, kravlon_fuzz::Signal signal, bool inPlace = false) {
    w.step(Step::Process);
    w.frames(frames);
    w.out.push_back(static_cast<uint8_t>(static_cast<uint8_t>(signal) |
                                         (inPlace ? kravlon_fuzz::kInPlaceBit : 0)));
}

void setParameter(SequenceWriter& w, int32_t index, float value) {
    w.step(Step::SetParameter);
    w.int32(index);
    w.number(value);
}

void playingAt(SequenceWriter& w, double tempo, double position) {
    w.step(Step::HostTime);
    w.out.push_back(0);
    w.raw<uint16_t>(vst2::kVstTransportPlaying | vst2::kVstTempoValid | vst2::kVstPpqPosValid |
                    vst2::kVstBarsValid | vst2::kVstTimeSigValid);
    w.wideNumber(tempo);
    w.wideNumber(position);
    w.wideNumber(0.0);
    w.wideNumber(0.0);
    w.wideNumber(0.0);
    w.wideNumber(0.0);
    w.wideNumber(44100.0);
    w.int32(4);
    w.int32(4);
}

std::vector<uint8_t> startAndPlay() {
    using kravlon_fuzz::Signal;
    SequenceWriter w;
    start(w, 44100.0f, 64);
    playingAt(w, 120.0, 0.0);
    play(w, 64, Signal::Square);
    setParameter(w, 3, 0.8f);
    play(w, 64, Signal::Square, true);
    setParameter(w, 1, 0.4f);
    play(w, 64, Signal::Ramp);
    w.step(Step::GetParameter);
    w.int32(1);
    return w.out;
}

std::vector<uint8_t> programsWhilePlaying() {
    using kravlon_fuzz::Signal;
    SequenceWriter w;
    start(w, 48000.0f, 128);
    play(w, 128, Signal::Square);
    call(w, vst2::effSetProgram, 0, 12);
    play(w, 128, Signal::Loud);
    call(w, vst2::effSetProgram, 0, 25);
    play(w, 100, Signal::Ramp);
    call(w, vst2::effSetProgram, 0, 31);
    play(w, 1, Signal::Square);
    return w.out;
}

std::vector<uint8_t> everyProgram(int32_t programs) {
    using kravlon_fuzz::Signal;
    SequenceWriter w;
    start(w, 44100.0f, 64);
    for (int32_t program = 0; program < programs; ++program) {
        call(w, vst2::effSetProgram, 0, program);
        play(w, 64, Signal::Square);
    }
    return w.out;
}

std::vector<uint8_t> stateWhilePlaying(const std::vector<uint8_t>& chunk) {
    using kravlon_fuzz::Signal;
    SequenceWriter w;
    start(w, 44100.0f, 256);
    setParameter(w, 2, 1.0f);
    setParameter(w, 5, 0.6f);
    play(w, 256, Signal::Square);
    uint8_t slot[sizeof(void*)] = {};
    callWith(w, vst2::effGetChunk, 0, 0, slot, sizeof slot);
    w.step(Step::SaveRestore);
    callWith(w, vst2::effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data(),
             chunk.size());
    play(w, 256, Signal::Ramp);
    return w.out;
}

std::vector<uint8_t> textDialogue() {
    SequenceWriter w;
    uint8_t text[64] = {};
    callWithText(w, vst2::effString2Parameter, 0, "3.5");
    callWith(w, vst2::effGetParamDisplay, 0, 0, text, 1);
    callWithText(w, vst2::effString2Parameter, 1, "Tape");
    callWith(w, vst2::effGetParamDisplay, 1, 0, text, 1);
    callWith(w, vst2::effGetParamLabel, 3, 0, text, 1);
    callWith(w, vst2::effGetParamName, 19, 0, text, 1);
    callWith(w, vst2::effGetParameterProperties, 2, 0, text, 1);
    callWith(w, vst2::effGetProgramNameIndexed, 7, 0, text, 1);
    callWith(w, vst2::effGetOutputProperties, 1, 0, text, 1);
    callWithText(w, vst2::effCanDo, 0, "receiveVstTimeInfo");
    callWithText(w, vst2::effCanDo, 0, "receiveVstMidiEvent");
    return w.out;
}

std::vector<uint8_t> oddRatesWithMidi() {
    using kravlon_fuzz::Signal;
    SequenceWriter w;
    start(w, 1234.5678f, 1000);
    // One note on and one controller, as effProcessEvents bytes: count, then four per event.
    const uint8_t events[] = {2, 0x90, 3, 60, 100, 0xB0, 10, 7, 64};
    callWith(w, vst2::effProcessEvents, 0, 0, events, sizeof events);
    play(w, 1000, Signal::Square);
    call(w, vst2::effMainsChanged, 0, 0);
    start(w, 384000.0f, 8192);
    play(w, 8192, Signal::Bytes);
    for (std::size_t i = 0; i < kravlon_fuzz::kSignalPattern; ++i) {
        // One cycle of a triangle, as signed bytes.
        const int32_t phase = static_cast<int32_t>(i);
        const int32_t level = phase < 32 ? phase * 8 - 128 : 384 - phase * 8;
        w.out.push_back(static_cast<uint8_t>(static_cast<int8_t>(level > 127 ? 127 : level)));
    }
    call(w, vst2::effMainsChanged, 0, 0);
    start(w, 1234567.8f, 4096);
    w.step(Step::Process);
    w.frames(8);
    w.out.push_back(static_cast<uint8_t>(kravlon_fuzz::Signal::Telling));
    for (uint8_t selector : {7, 8, 9, 10, 11, 12, 13, 0}) {
        w.out.push_back(selector);
    }
    return w.out;
}

std::vector<uint8_t> opcodeScan() {
    SequenceWriter w;
    const uint8_t empty = 0;
    for (int32_t opcode = -1; opcode <= vst2::kLastEffectOpcode + 2; ++opcode) {
        callWith(w, opcode, 0, 0, &empty, 0);
    }
    return w.out;
}

} // namespace

// One step of the LV2 target: `frames`, the port writes, then a sequence body holding one
// time:Position at frame 0 with the given (property, value) pairs as doubles.
std::vector<uint8_t> lv2Step(uint16_t frames, const std::vector<std::pair<uint8_t, float>>& ports,
                             const std::vector<std::pair<const char*, double>>& position) {
    std::vector<uint64_t> storage(kravlon_fuzz::kMaxSequenceBody / 8);
    LV2_URID_Map map{nullptr, &kravlon_fuzz::mapFuzzUri};
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &map);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(storage.data()),
                              kravlon_fuzz::kMaxSequenceBody);
    LV2_Atom_Forge_Frame sequence;
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    if (!position.empty()) {
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, map.map(nullptr, LV2_TIME__Position));
        for (const auto& field : position) {
            lv2_atom_forge_key(&forge, map.map(nullptr, field.first));
            lv2_atom_forge_double(&forge, field.second);
        }
        lv2_atom_forge_pop(&forge, &object);
    }
    lv2_atom_forge_pop(&forge, &sequence);
    const auto* atom = reinterpret_cast<const LV2_Atom*>(storage.data());
    const auto* body = reinterpret_cast<const uint8_t*>(storage.data()) + sizeof(LV2_Atom);
    std::vector<uint8_t> step = {static_cast<uint8_t>(frames), static_cast<uint8_t>(frames >> 8),
                                 static_cast<uint8_t>(ports.size())};
    for (const auto& port : ports) {
        step.push_back(port.first);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&port.second);
        step.insert(step.end(), bytes, bytes + sizeof(float));
    }
    step.push_back(static_cast<uint8_t>(atom->size));
    step.push_back(static_cast<uint8_t>(atom->size >> 8));
    step.insert(step.end(), body, body + atom->size);
    return step;
}

// Board-host positions while "Stutter Drive" and then a linked chain play, a bypass, and the
// damaged sequence that once crashed the module: its event's body size 0x80 became 0xF5000080.
bool writeLv2Seeds(const fs::path& directory) {
    const std::vector<std::pair<const char*, double>> board = {
        {LV2_TIME__frame, 96000.0},   {LV2_TIME__speed, 1.0},   {LV2_TIME__beatsPerMinute, 150.0},
        {LV2_TIME__beat, 1.0},        {LV2_TIME__bar, 2.0},     {LV2_TIME__barBeat, 1.5},
        {LV2_TIME__beatsPerBar, 4.0}, {LV2_TIME__beatUnit, 4.0}};
    const std::vector<std::pair<const char*, double>> hostile = {{LV2_TIME__speed, -1.0},
                                                                 {LV2_TIME__beatsPerMinute, 1e300},
                                                                 {LV2_TIME__bar, -1e300},
                                                                 {LV2_TIME__barBeat, 1e300}};
    std::vector<uint8_t> stutter = lv2Step(256, {{6, 13.0f}, {8, 100.0f}}, board);
    const std::vector<uint8_t> next = lv2Step(256, {}, hostile);
    stutter.insert(stutter.end(), next.begin(), next.end());
    std::vector<uint8_t> linked = lv2Step(512, {{7, 1.0f}, {11, 70.0f}, {21, 50.0f}}, board);
    const std::vector<uint8_t> off = lv2Step(1024, {{25, 0.0f}}, {});
    const std::vector<uint8_t> on = lv2Step(300, {{25, 1.0f}}, board);
    linked.insert(linked.end(), off.begin(), off.end());
    linked.insert(linked.end(), on.begin(), on.end());
    const std::vector<std::pair<const char*, double>> five = {
        {LV2_TIME__frame, 0.0},
        {LV2_TIME__speed, 1.0},
        {LV2_TIME__beatsPerMinute, 120.0},
        {LV2_TIME__bar, 0.0},
        {LV2_TIME__barBeat, 0.0}}; // an object body of 0x80 bytes
    std::vector<uint8_t> damaged = lv2Step(128, {}, five);
    // frames (2), writes (1), body size (2), sequence body (8), event time (8), then the size.
    const std::size_t sizeAt = 2 + 1 + 2 + 8 + 8;
    const uint32_t claimed = 0xF5000080u;
    std::memcpy(&damaged[sizeAt], &claimed, sizeof claimed);
    bool ok = writeFile(directory / "stutter-board-host", stutter.data(), stutter.size());
    ok = writeFile(directory / "linked-bypass", linked.data(), linked.size()) && ok;
    ok = writeFile(directory / "event-size-f5000080", damaged.data(), damaged.size()) && ok;
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kravlon-fuzz-seeds <corpus-dir>\n");
        return 2;
    }
    const fs::path root = argv[1];
    for (const char* target : {"chunk", "text", "dispatch", "lv2"}) {
        fs::create_directories(root / target);
    }
    bool ok = writeLv2Seeds(root / "lv2");

    Instance plugin;
    const int32_t lastProgram = plugin.numPrograms() - 1;
    for (int32_t program : {0, 3, 19, lastProgram}) {
        char name[32];
        std::snprintf(name, sizeof name, "program-%02d", static_cast<int>(program));
        const std::vector<uint8_t> chunk = programChunk(program);
        ok = writeFile(root / "chunk" / name, chunk.data(), chunk.size()) && ok;
    }
    for (int32_t i = 0; i < plugin.numParams(); ++i) {
        plugin.setParameter(i, static_cast<float>(i) / 19.0f);
    }
    const std::vector<uint8_t> edited = plugin.chunk();
    ok = writeFile(root / "chunk" / "edited", edited.data(), edited.size()) && ok;

    const std::pair<const char*, const char*> texts[] = {
        {"number", "3.5"},
        {"negative", "-6.0"},
        {"with-unit", "50 %"},
        {"exponent", "1e40"},
        {"not-a-number", "nan"},
        {"hexadecimal", "0x1p-3"},
        {"choice", "Link"},
        {"effect-name", "Blown Speaker"},
        {"capability", "receiveVstEvents"},
        {"time-capability", "receiveVstTimeInfo"},
    };
    for (const auto& [name, text] : texts) {
        ok = writeFile(root / "text" / name, text, std::strlen(text)) && ok;
    }

    const std::pair<const char*, std::vector<uint8_t>> sequences[] = {
        {"start-and-play", startAndPlay()},
        {"programs-while-playing", programsWhilePlaying()},
        {"every-program", everyProgram(plugin.numPrograms())},
        {"state-while-playing", stateWhilePlaying(programChunk(5))},
        {"text-dialogue", textDialogue()},
        {"odd-rates-with-midi", oddRatesWithMidi()},
        {"opcode-scan", opcodeScan()},
    };
    for (const auto& [name, bytes] : sequences) {
        ok = writeFile(root / "dispatch" / name, bytes.data(), bytes.size()) && ok;
    }
    return ok ? 0 : 1;
}
