#include "lv2/descriptor.h"

#include <lv2/atom/util.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "lv2/lv2_instance.h"
#include "lv2/state.h"

namespace plx::lv2 {

namespace {

// The longest block handed to the block driver at once, a whole number of the grid's 64-sample
// chunks; LV2 counts frames in 32 bits without sign, the driver in 31.
constexpr uint32_t kLongestPiece = 1u << 30;

Instance& instanceOf(LV2_Handle handle) { return *static_cast<Instance*>(handle); }

uint32_t bitsOf(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

const LV2_URID_Map* findMap(const LV2_Feature* const* features) {
    if (features == nullptr) {
        return nullptr;
    }
    for (const LV2_Feature* const* feature = features; *feature != nullptr; ++feature) {
        if (std::strcmp((*feature)->URI, LV2_URID__map) == 0) {
            return static_cast<const LV2_URID_Map*>((*feature)->data);
        }
    }
    return nullptr;
}

// A number of any of the atom types a host may use for a time:Position field.
bool readNumber(const MappedUris& uris, const LV2_Atom* atom, double& value) {
    if (atom == nullptr) {
        return false;
    }
    if (atom->type == uris.atomFloat && atom->size >= sizeof(float)) {
        value = reinterpret_cast<const LV2_Atom_Float*>(atom)->body;
    } else if (atom->type == uris.atomDouble && atom->size >= sizeof(double)) {
        value = reinterpret_cast<const LV2_Atom_Double*>(atom)->body;
    } else if (atom->type == uris.atomInt && atom->size >= sizeof(int32_t)) {
        value = reinterpret_cast<const LV2_Atom_Int*>(atom)->body;
    } else if (atom->type == uris.atomLong && atom->size >= sizeof(int64_t)) {
        value = static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(atom)->body);
    } else {
        return false;
    }
    return true;
}

// One property of a time:Position; the caller has checked that `value` lies within the object.
void takeField(const MappedUris& uris, uint32_t key, const LV2_Atom* value,
               PositionFields& fields) {
    if (key == uris.timeFrame) {
        fields.hasFrame = readNumber(uris, value, fields.frame);
    } else if (key == uris.timeSpeed) {
        fields.hasSpeed = readNumber(uris, value, fields.speed);
    } else if (key == uris.timeBeatsPerMinute) {
        fields.hasTempo = readNumber(uris, value, fields.tempo);
    } else if (key == uris.timeBeat) {
        fields.hasBeat = readNumber(uris, value, fields.beat);
    } else if (key == uris.timeBar) {
        fields.hasBar = readNumber(uris, value, fields.bar);
    } else if (key == uris.timeBarBeat) {
        fields.hasBarBeat = readNumber(uris, value, fields.barBeat);
    } else if (key == uris.timeBeatsPerBar) {
        fields.hasBeatsPerBar = readNumber(uris, value, fields.beatsPerBar);
    } else if (key == uris.timeBeatUnit) {
        fields.hasBeatUnit = readNumber(uris, value, fields.beatUnit);
    }
}

// The fields of an object whose body of `size` bytes the caller has bounded. Every property is
// checked against what is left of the body before it is read; one that runs past the end ends
// the object, and the fields before it still count.
PositionFields positionFields(const MappedUris& uris, const LV2_Atom_Object_Body& body,
                              uint32_t size) {
    PositionFields fields;
    const auto* base = reinterpret_cast<const uint8_t*>(&body);
    uint64_t offset = sizeof(LV2_Atom_Object_Body);
    while (offset + sizeof(LV2_Atom_Property_Body) <= size) {
        const auto* property = reinterpret_cast<const LV2_Atom_Property_Body*>(base + offset);
        const uint64_t room = size - offset - sizeof(LV2_Atom_Property_Body);
        if (property->value.size > room) {
            break;
        }
        takeField(uris, property->key, &property->value, fields);
        offset += sizeof(LV2_Atom_Property_Body) + lv2_atom_pad_size(property->value.size);
    }
    return fields;
}

// Every time:Position of the block, in order; the last one decides. The host's sizes are not
// trusted: each event is checked against what is left of the sequence before it is read, and
// one that claims more ends the sequence (there is no finding the next one), while everything
// before it applies.
void readTransport(Instance& self, uint32_t sampleCount) {
    const LV2_Atom_Sequence* sequence = self.control;
    if (!self.uris.mapped || sequence == nullptr ||
        sequence->atom.size < sizeof(LV2_Atom_Sequence_Body)) {
        return;
    }
    const uint64_t size = sequence->atom.size;
    const auto* base = reinterpret_cast<const uint8_t*>(&sequence->body);
    uint64_t offset = sizeof(LV2_Atom_Sequence_Body);
    while (offset + sizeof(LV2_Atom_Event) <= size) {
        const auto* event = reinterpret_cast<const LV2_Atom_Event*>(base + offset);
        const LV2_Atom& body = event->body;
        if (body.size > size - offset - sizeof(LV2_Atom_Event)) {
            return;
        }
        offset += sizeof(LV2_Atom_Event) + lv2_atom_pad_size(body.size);
        if ((body.type != self.uris.atomObject && body.type != self.uris.atomBlank) ||
            body.size < sizeof(LV2_Atom_Object_Body)) {
            continue;
        }
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&body);
        if (object->body.otype != self.uris.timePosition) {
            continue;
        }
        const int64_t frames = event->time.frames;
        const uint32_t offsetInBlock =
            frames <= 0 ? 0u
                        : (frames >= sampleCount ? sampleCount : static_cast<uint32_t>(frames));
        self.transport.update(positionFields(self.uris, object->body, body.size), offsetInBlock,
                              self.hostSampleRate);
    }
}

// A port value that changed since the last block, or every port value after a state
// restore, reaches the parameter as a plain value, with the mapping, clamping and refusal of
// non-finite values of the VST 2 module's typed entry. The enabled port (0 bypasses, anything
// else or no port at all processes) goes to the core's soft bypass.
void applyControls(Instance& self) {
    Plugin& plugin = *self.plugin;
    // Read before the exchange, so that a block after no restore writes nothing.
    const bool all = self.portsAfterRestore.load(std::memory_order_relaxed) &&
                     self.portsAfterRestore.exchange(false, std::memory_order_acquire);
    const std::size_t count = self.parameterPorts.size();
    for (std::size_t i = 0; i < count; ++i) {
        const float* port = self.parameterPorts[i];
        if (port == nullptr) {
            continue;
        }
        const float value = *port;
        const uint32_t bits = bitsOf(value);
        if (bits == self.lastSeen[i] && !all) {
            continue;
        }
        self.lastSeen[i] = bits;
        plugin.setParameterPlain(static_cast<int32_t>(i), value);
    }
    plugin.setBypassed(self.enabled != nullptr && *self.enabled < 0.5f);
}

// The level of both channels over `frames`, written to `port`. Skipped while the port is not
// connected; no allocation.
void publishLevel(const float* const* channels, uint32_t frames, double rate, FallingPeak& level,
                  float* port) {
    if (port != nullptr) {
        *port = level.take(channels, kAudioChannels, frames, rate);
    }
}

} // namespace

MappedUris mapUris(const LV2_URID_Map& map, const std::string& stateKey) {
    const auto id = [&map](const char* uri) { return map.map(map.handle, uri); };
    MappedUris uris{};
    uris.mapped = true;
    uris.atomBlank = id(LV2_ATOM__Blank);
    uris.atomObject = id(LV2_ATOM__Object);
    uris.atomFloat = id(LV2_ATOM__Float);
    uris.atomDouble = id(LV2_ATOM__Double);
    uris.atomInt = id(LV2_ATOM__Int);
    uris.atomLong = id(LV2_ATOM__Long);
    uris.atomChunk = id(LV2_ATOM__Chunk);
    uris.timePosition = id(LV2_TIME__Position);
    uris.timeFrame = id(LV2_TIME__frame);
    uris.timeSpeed = id(LV2_TIME__speed);
    uris.timeBeatsPerMinute = id(LV2_TIME__beatsPerMinute);
    uris.timeBeat = id(LV2_TIME__beat);
    uris.timeBar = id(LV2_TIME__bar);
    uris.timeBarBeat = id(LV2_TIME__barBeat);
    uris.timeBeatsPerBar = id(LV2_TIME__beatsPerBar);
    uris.timeBeatUnit = id(LV2_TIME__beatUnit);
    uris.stateKey = id(stateKey.c_str());
    return uris;
}

// Instantiation thread; allocates the object, its delay lines and the port tables. Returns
// null, never throws, when the product is not stereo or anything fails. The object is
// prepared at the host's rate (the grid replaces rates it cannot run at). A host without
// urid:map (lv2apply is one) gets the audio and the controls, without transport and state.
LV2_Handle instantiate(const LV2_Descriptor* descriptor, double sampleRate, const char*,
                       const LV2_Feature* const* features) {
    if (descriptor == nullptr) {
        return nullptr;
    }
    const LV2_URID_Map* map = findMap(features);
    const auto* module = reinterpret_cast<const ModuleDescriptor*>(descriptor);
    try {
        auto self = std::make_unique<Instance>();
        self->plugin.reset(module->factory());
        Plugin& plugin = *self->plugin;
        if (plugin.info.numInputs != kAudioChannels || plugin.info.numOutputs != kAudioChannels) {
            return nullptr;
        }
        if (map != nullptr) {
            self->uris = mapUris(*map, stateKeyFor(descriptor->URI));
        }
        self->hostSampleRate = sampleRate;
        const auto count = static_cast<std::size_t>(plugin.parameterCount());
        self->parameterPorts.assign(count, nullptr);
        self->lastSeen.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            self->lastSeen[i] = bitsOf(plugin.params[i].defaultValue);
        }
        plugin.setSampleRate(sampleRate);
        plugin.ensurePrepared();
        return self.release();
    } catch (...) {
        return nullptr;
    }
}

// Any thread the host connects from, never during run; no allocation.
void connectPort(LV2_Handle handle, uint32_t port, void* data) {
    Instance& self = instanceOf(handle);
    switch (port) {
    case kInputLeftPort:
    case kInputRightPort:
        self.inputs[port - kInputLeftPort] = static_cast<const float*>(data);
        return;
    case kOutputLeftPort:
    case kOutputRightPort:
        self.outputs[port - kOutputLeftPort] = static_cast<float*>(data);
        return;
    case kControlPort:
        self.control = static_cast<const LV2_Atom_Sequence*>(data);
        return;
    default:
        break;
    }
    const int32_t parameter =
        parameterAtPort(port, static_cast<int32_t>(self.parameterPorts.size()));
    if (parameter >= 0) {
        self.parameterPorts[static_cast<std::size_t>(parameter)] = static_cast<const float*>(data);
    } else if (port == kEnabledPort) {
        self.enabled = static_cast<const float*>(data);
    } else if (port == kInputLevelPort) {
        self.inputLevelPort = static_cast<float*>(data);
    } else if (port == kOutputLevelPort) {
        self.outputLevelPort = static_cast<float*>(data);
    }
}

// Instantiation thread; no allocation. The reset runs at the start of the next block, after
// that block's port values are applied, as a VST 2 host's values set before switching on.
void activate(LV2_Handle handle) {
    Plugin& plugin = *instanceOf(handle).plugin;
    plugin.clearMidiQueue();
    plugin.requestReset();
}

// Audio thread; no allocation, no lock, no system call. Applies changed port values, takes
// the host's transport, then runs the block driver, with in-place buffers as the host gives
// them.
void run(LV2_Handle handle, uint32_t sampleCount) {
    Instance& self = instanceOf(handle);
    applyControls(self);
    readTransport(self, sampleCount);

    float* inputs[kAudioChannels] = {const_cast<float*>(self.inputs[0]),
                                     const_cast<float*>(self.inputs[1])};
    publishLevel(inputs, sampleCount, self.hostSampleRate, self.inputLevel, self.inputLevelPort);
    uint32_t done = 0;
    while (done < sampleCount) {
        const uint32_t remaining = sampleCount - done;
        const uint32_t piece = remaining < kLongestPiece ? remaining : kLongestPiece;
        float* pieceInputs[kAudioChannels];
        float* pieceOutputs[kAudioChannels];
        for (int32_t channel = 0; channel < kAudioChannels; ++channel) {
            pieceInputs[channel] = inputs[channel] != nullptr ? inputs[channel] + done : nullptr;
            pieceOutputs[channel] =
                self.outputs[channel] != nullptr ? self.outputs[channel] + done : nullptr;
        }
        const TransportInfo transport = self.transport.snapshot();
        self.plugin->processBlock(pieceInputs, pieceOutputs, static_cast<int32_t>(piece),
                                  &transport);
        self.transport.advance(piece, self.hostSampleRate);
        done += piece;
    }
    publishLevel(self.outputs, sampleCount, self.hostSampleRate, self.outputLevel,
                 self.outputLevelPort);
}

// Instantiation thread; nothing to do: the next activate resets.
void deactivate(LV2_Handle) {}

// Instantiation thread; frees the object and everything it holds.
void cleanup(LV2_Handle handle) { delete static_cast<Instance*>(handle); }

// Discovery thread; no allocation.
const void* extensionData(const char* uri) {
    if (uri != nullptr && std::strcmp(uri, LV2_STATE__interface) == 0) {
        return &kStateInterface;
    }
    return nullptr;
}

} // namespace plx::lv2
