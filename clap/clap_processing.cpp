// The process call: the block cut at its events' times, each piece through the core with the
// values, modulations and transport in force from its first sample.
#include <cmath>

#include "clap/clap_instance.h"
#include "clap/clap_transport.h"

namespace plx {

namespace {

constexpr uint32_t kChannels = 2;

// The port's first two channels (one channel serves both); null when it has none.
void channelsOf(const clap::AudioBuffer* ports, uint32_t portCount, float* (&channels)[2]) {
    channels[0] = nullptr;
    channels[1] = nullptr;
    if (ports == nullptr || portCount < 1 || ports->data32 == nullptr || ports->channelCount < 1) {
        return;
    }
    channels[0] = ports->data32[0];
    channels[1] = ports->channelCount >= kChannels ? ports->data32[1] : ports->data32[0];
}

// The host's event at `index`, or null when the list has none there.
const clap::EventHeader* eventAt(const clap::InputEvents& events, uint32_t index) {
    return events.get != nullptr ? events.get(&events, index) : nullptr;
}

uint32_t eventCount(const clap::InputEvents* events) {
    return events != nullptr && events->size != nullptr ? events->size(events) : 0;
}

} // namespace

bool ClapInstance::isCoreParameter(clap::Id id) const {
    return id < static_cast<clap::Id>(core->parameterCount());
}

// A value outside the range is held to it; a stepped parameter takes the whole part, as the
// interface asks. The bypass is on from 0.5.
void ClapInstance::setValue(clap::Id id, double value) {
    if (!std::isfinite(value)) {
        return;
    }
    if (id == kClapBypassId) {
        core->setBypassed(value >= 0.5);
        return;
    }
    if (!isCoreParameter(id)) {
        return;
    }
    const ParamSpec& descriptor = core->params[id];
    double plain = descriptor.kind == ParamKind::Continuous ? value : std::trunc(value);
    const double low = descriptor.minValue;
    const double high = descriptor.maxValue;
    plain = plain < low ? low : (plain > high ? high : plain);
    core->setParameterPlain(static_cast<int32_t>(id), static_cast<float>(plain));
}

// Only the continuous parameters are modulatable; the amount replaces the one before.
void ClapInstance::setModulation(clap::Id id, double amount) {
    if (!isCoreParameter(id) || !std::isfinite(amount) ||
        core->params[id].kind != ParamKind::Continuous || !core->params[id].automatable) {
        return;
    }
    core->setModulation(static_cast<int32_t>(id), static_cast<float>(amount));
}

void ClapInstance::applyEvent(const clap::EventHeader& event, uint32_t offset) {
    if (event.spaceId != clap::kCoreEventSpace) {
        return;
    }
    switch (event.type) {
    case clap::kEventParamValue:
        if (event.size >= sizeof(clap::ParamValueEvent)) {
            const auto& change = reinterpret_cast<const clap::ParamValueEvent&>(event);
            setValue(change.paramId, change.value);
            if (isCoreParameter(change.paramId)) {
                hostChanged[change.paramId].store(true, std::memory_order_release);
            }
        }
        break;
    case clap::kEventParamMod:
        if (event.size >= sizeof(clap::ParamModEvent)) {
            const auto& change = reinterpret_cast<const clap::ParamModEvent&>(event);
            setModulation(change.paramId, change.amount);
        }
        break;
    case clap::kEventTransport:
        if (event.size >= sizeof(clap::TransportEvent)) {
            transport =
                claptransport::transportFrom(reinterpret_cast<const clap::TransportEvent&>(event));
            transportTold = true;
            transportOffset = offset;
        }
        break;
    default:
        break; // gestures mean nothing to the sound; notes and MIDI have no port here
    }
}

void ClapInstance::runSegment(uint32_t from, uint32_t to) {
    float* inputs[kChannels] = {};
    float* outputs[kChannels] = {};
    for (uint32_t c = 0; c < kChannels; ++c) {
        inputs[c] = blockInputs[c] != nullptr ? blockInputs[c] + from : nullptr;
        outputs[c] = blockOutputs[c] != nullptr ? blockOutputs[c] + from : nullptr;
    }
    TransportInfo now;
    if (transportTold) {
        now = claptransport::advancedBy(transport, from - transportOffset, core->sampleRate());
    }
    core->processBlock(hasInputs ? inputs : nullptr, outputs, static_cast<int32_t>(to - from),
                       transportTold ? &now : nullptr);
}

// Events come in time order; one out of order, or past the block's end, acts from where the
// block has got to. A block without output channels only applies its events.
int32_t ClapInstance::process(const clap::Process& block) {
    if (!active) {
        return clap::kProcessError;
    }
    const uint32_t frames = block.framesCount;
    channelsOf(block.audioInputs, block.audioInputsCount, blockInputs);
    channelsOf(block.audioOutputs, block.audioOutputsCount, blockOutputs);
    hasInputs = blockInputs[0] != nullptr;
    const bool hasOutputs = blockOutputs[0] != nullptr && frames > 0;

    transportTold = block.transport != nullptr;
    transportOffset = 0;
    if (transportTold) {
        transport = claptransport::transportFrom(*block.transport);
    }
    takeEdits(block.outEvents);
    // Before the block: a host that processes in place gets its input overwritten.
    const bool measuring = editorOpen.load(std::memory_order_relaxed) && frames > 0;
    if (measuring) {
        inputLevel.store(inputPeak.take(blockInputs, kChannels, frames, core->sampleRate()),
                         std::memory_order_relaxed);
    }

    uint32_t done = 0;
    const uint32_t count = eventCount(block.inEvents);
    for (uint32_t i = 0; i < count; ++i) {
        const clap::EventHeader* event = eventAt(*block.inEvents, i);
        if (event == nullptr) {
            continue;
        }
        const uint32_t time = event->time < frames ? event->time : frames;
        if (time > done && hasOutputs) {
            runSegment(done, time);
            done = time;
        }
        applyEvent(*event, done);
    }
    if (done < frames && hasOutputs) {
        runSegment(done, frames);
    }
    if (measuring && hasOutputs) {
        outputLevel.store(outputPeak.take(blockOutputs, kChannels, frames, core->sampleRate()),
                          std::memory_order_relaxed);
    }
    return clap::kProcessContinue;
}

// Every edit is applied and offered to the host once. A host may refuse an event: some take
// no gestures, and a list can be full; the value is the editor's all the same, and waiting
// for a host that keeps refusing would hold up every edit after it.
void ClapInstance::takeEdits(const clap::OutputEvents* out) {
    if (out == nullptr || out->tryPush == nullptr) {
        return;
    }
    ClapEdit edit{};
    while (edits.peek(edit)) {
        if (edit.type == clap::kEventParamValue) {
            setValue(edit.id, edit.value);
            clap::ParamValueEvent event{};
            event.header = {sizeof(event), 0, clap::kCoreEventSpace, clap::kEventParamValue, 0};
            event.paramId = edit.id;
            event.cookie = nullptr;
            event.noteId = -1;
            event.portIndex = -1;
            event.channel = -1;
            event.key = -1;
            event.value = edit.value;
            out->tryPush(out, &event.header);
        } else {
            clap::ParamGestureEvent event{};
            event.header = {sizeof(event), 0, clap::kCoreEventSpace, edit.type, 0};
            event.paramId = edit.id;
            out->tryPush(out, &event.header);
        }
        edits.pop();
    }
}

// Values and modulations outside processing; their times mean nothing here.
void ClapInstance::flush(const clap::InputEvents* events, const clap::OutputEvents* out) {
    takeEdits(out);
    const uint32_t count = eventCount(events);
    for (uint32_t i = 0; i < count; ++i) {
        const clap::EventHeader* event = eventAt(*events, i);
        if (event != nullptr && event->type != clap::kEventTransport) {
            applyEvent(*event, 0);
        }
    }
}

} // namespace plx
