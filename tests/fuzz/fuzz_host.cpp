#include "tests/fuzz/fuzz_host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The plug-in's entry point, linked in from the product's own source.
extern "C" vst2::AEffect* VSTPluginMain(vst2::audioMasterCallback callback);

namespace kravlon_fuzz {

namespace {

constexpr intptr_t kHostVersion = 2400;

const vst2::VstTimeInfo* hostTime = nullptr;

intptr_t hostCallback(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == vst2::audioMasterVersion) {
        return kHostVersion;
    }
    if (opcode == vst2::audioMasterGetTime) {
        return reinterpret_cast<intptr_t>(hostTime);
    }
    return 0;
}

bool withinFullScale(float sample) { return std::isfinite(sample) && std::fabs(sample) <= 1.0f; }

} // namespace

void fail(const char* property, const char* file, int line) {
    std::fprintf(stderr, "kravlon fuzz: property does not hold: %s (%s:%d)\n", property, file,
                 line);
    std::abort();
}

void setHostTime(const vst2::VstTimeInfo* time) { hostTime = time; }

Instance::Instance() {
    record = VSTPluginMain(&hostCallback);
    KRAVLON_FUZZ_REQUIRE(record != nullptr);
    KRAVLON_FUZZ_REQUIRE(record->magic == vst2::kEffectMagic);
}

Instance::~Instance() { dispatch(vst2::effClose); }

intptr_t Instance::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return record->dispatcher(record, opcode, index, value, ptr, opt);
}

void Instance::setParameter(int32_t index, float value) {
    record->setParameter(record, index, value);
}

float Instance::getParameter(int32_t index) { return record->getParameter(record, index); }

void Instance::start(float sampleRate, int32_t blockSize) {
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(vst2::effSetBlockSize, 0, blockSize);
    dispatch(vst2::effMainsChanged, 0, 1);
}

std::vector<uint8_t> Instance::chunk() {
    void* data = nullptr;
    const intptr_t size = dispatch(vst2::effGetChunk, 0, 0, &data);
    KRAVLON_FUZZ_REQUIRE(size > 0 && data != nullptr);
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + size);
}

bool Instance::loadChunk(const uint8_t* data, std::size_t size) {
    return dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(size),
                    const_cast<uint8_t*>(data)) == 1;
}

std::vector<float> Instance::parameters() {
    std::vector<float> values;
    for (int32_t i = 0; i < numParams(); ++i) {
        const float value = getParameter(i);
        KRAVLON_FUZZ_REQUIRE(value >= 0.0f && value <= 1.0f);
        values.push_back(value);
    }
    return values;
}

std::string Instance::displayText(int32_t index) {
    char text[256];
    std::memset(text, 0x7F, sizeof text);
    dispatch(vst2::effGetParamDisplay, index, 0, text);
    KRAVLON_FUZZ_REQUIRE(std::memchr(text, '\0', kDisplayTextLimit + 1) != nullptr);
    return text;
}

void Instance::process(std::vector<float>& left, std::vector<float>& right, bool inPlace) {
    const auto frames = static_cast<int32_t>(left.size());
    KRAVLON_FUZZ_REQUIRE(right.size() == left.size());
    float* inputs[2] = {left.data(), right.data()};
    std::vector<float> outLeft;
    std::vector<float> outRight;
    float* outputs[2] = {left.data(), right.data()};
    if (!inPlace) {
        outLeft.assign(left.size(), NAN);
        outRight.assign(right.size(), NAN);
        outputs[0] = outLeft.data();
        outputs[1] = outRight.data();
    }
    record->processReplacing(record, inputs, outputs, frames);
    if (frames < 1) {
        return;
    }
    for (int32_t channel = 0; channel < 2; ++channel) {
        for (int32_t i = 0; i < frames; ++i) {
            KRAVLON_FUZZ_REQUIRE(withinFullScale(outputs[channel][i]));
        }
    }
}

bool sameValues(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

} // namespace kravlon_fuzz
