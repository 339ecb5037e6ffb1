// The LV2 shell's run() with whatever the host's buffers hold, decoded from the input (see
// lv2_steps.h): port values of every kind, blocks of up to 2048 frames and atom sequences whose
// sizes, types and properties may all be wrong. Nothing may crash or read outside the
// sequence (AddressSanitizer sees to it: the sequence ends where its buffer ends); every
// output sample is a number within full scale and every parameter value within 0..1.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "lv2/lv2_instance.h"
#include "lv2/port_layout.h"
#include "tests/fuzz/fuzz_host.h"
#include "tests/fuzz/lv2_steps.h"

extern "C" const LV2_Descriptor* lv2_descriptor(uint32_t index);

namespace {

constexpr int32_t kMaxSteps = 64;

LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) {
    return kravlon_fuzz::mapFuzzUri(handle, uri);
}

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data(data), size(size) {}
    bool empty() const { return at >= size; }
    std::size_t left() const { return size - at; }
    void bytes(void* out, std::size_t count) {
        auto* target = static_cast<uint8_t*>(out);
        for (std::size_t i = 0; i < count; ++i) {
            target[i] = at < size ? data[at++] : 0;
        }
    }
    template <typename T>
    T take() {
        T value{};
        bytes(&value, sizeof value);
        return value;
    }

private:
    const uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static LV2_URID_Map map{nullptr, &mapUri};
    static LV2_Feature mapFeature{LV2_URID__map, &map};
    static const LV2_Feature* features[] = {&mapFeature, nullptr};
    const LV2_Descriptor* descriptor = lv2_descriptor(0);
    KRAVLON_FUZZ_REQUIRE(descriptor != nullptr);
    LV2_Handle handle = descriptor->instantiate(descriptor, 48000.0, "", features);
    KRAVLON_FUZZ_REQUIRE(handle != nullptr);
    auto& self = *static_cast<plx::lv2::Instance*>(handle);
    const int32_t parameters = self.plugin->parameterCount();
    const uint32_t portCount = plx::lv2::portCount(parameters);

    std::vector<float> in(2 * kravlon_fuzz::kMaxFrames, 0.25f);
    std::vector<float> out(2 * kravlon_fuzz::kMaxFrames);
    std::vector<float> controls(portCount, 0.0f);
    for (int32_t i = 0; i < parameters; ++i) {
        controls[plx::lv2::parameterPort(i)] =
            self.plugin->params[static_cast<std::size_t>(i)].defaultValue;
    }
    controls[plx::lv2::kEnabledPort] = 1.0f;
    for (uint32_t port = plx::lv2::kFirstParameterPort; port < portCount; ++port) {
        descriptor->connect_port(handle, port, &controls[port]);
    }
    descriptor->connect_port(handle, plx::lv2::kInputLeftPort, in.data());
    descriptor->connect_port(handle, plx::lv2::kInputRightPort,
                             in.data() + kravlon_fuzz::kMaxFrames);
    descriptor->connect_port(handle, plx::lv2::kOutputLeftPort, out.data());
    descriptor->connect_port(handle, plx::lv2::kOutputRightPort,
                             out.data() + kravlon_fuzz::kMaxFrames);
    descriptor->activate(handle);

    Reader reader(data, size);
    for (int32_t step = 0; step < kMaxSteps && !reader.empty(); ++step) {
        const uint32_t frames = reader.take<uint16_t>() % kravlon_fuzz::kMaxFrames + 1;
        const uint32_t writes = reader.take<uint8_t>() % 9;
        for (uint32_t i = 0; i < writes; ++i) {
            const uint32_t port = reader.take<uint8_t>() % portCount;
            const float value = reader.take<float>();
            if (port >= plx::lv2::kFirstParameterPort) {
                controls[port] = value;
            }
        }
        // The sequence in a buffer of exactly its size, so any read past it is caught.
        uint32_t body = reader.take<uint16_t>() % (kravlon_fuzz::kMaxSequenceBody + 1);
        if (body > reader.left()) {
            body = static_cast<uint32_t>(reader.left());
        }
        std::vector<uint64_t> storage((sizeof(LV2_Atom) + body + 7) / 8);
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(storage.data());
        sequence->atom.size = body;
        sequence->atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
        reader.bytes(reinterpret_cast<uint8_t*>(storage.data()) + sizeof(LV2_Atom), body);
        descriptor->connect_port(handle, plx::lv2::kControlPort, sequence);
        descriptor->run(handle, frames);
        for (uint32_t channel = 0; channel < 2; ++channel) {
            for (uint32_t i = 0; i < frames; ++i) {
                const float sample = out[channel * kravlon_fuzz::kMaxFrames + i];
                KRAVLON_FUZZ_REQUIRE(std::isfinite(sample) && std::fabs(sample) <= 1.0f);
            }
        }
        for (int32_t i = 0; i < parameters; ++i) {
            const float value = self.plugin->getParameter(i);
            KRAVLON_FUZZ_REQUIRE(value >= 0.0f && value <= 1.0f);
        }
        descriptor->connect_port(handle, plx::lv2::kControlPort, nullptr);
    }
    descriptor->deactivate(handle);
    descriptor->cleanup(handle);
    return 0;
}
