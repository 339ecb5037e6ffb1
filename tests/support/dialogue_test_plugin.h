// A small framework product for the dialogue tests: one parameter of each kind, one with an id
// longer than a chunk entry can hold, texts longer than every host limit, and logs of what the
// framework asks of it (parameter changes, extra state). Reset requests are read directly from
// `resetRequested`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/plugin.h"

namespace dialogue_test {

struct Change {
    int32_t index;
    float plain;
    bool operator==(const Change& other) const {
        return index == other.index && plain == other.plain;
    }
};

// Parameter indices of the test product.
enum TestParam : int32_t { kGain = 0, kShape = 1, kBypass = 2, kSteps = 3, kLongId = 4 };
constexpr int32_t kTestParamCount = 5;

inline const std::string& longId() {
    static const std::string id(300, 'q');
    return id;
}

inline const char* const kLongName = "A Product Name Of Exactly Forty Chars...";
inline const char* const kLongVendor =
    "A Vendor Whose Name Runs Well Past The Sixty-Four Characters Of The Host Buffer";

class DialoguePlugin : public plx::Plugin {
public:
    // Whether a reset was requested since the last call, as the next block would find it.
    bool takeResetRequest() { return resetRequested.exchange(false); }
    // Marks the core prepared without preparing, to see what unprepares it.
    void markPrepared() { prepared = true; }

    DialoguePlugin()
        : Plugin(plx::PluginInfo{kLongName, kLongVendor, 0x44696131, 3, false, 2, 2, false, false,
                                 0, 0}) {
        plx::ParamSpec gain;
        gain.id = "gain";
        gain.name = "Gain Of The Whole Signal Path, In Decibels";
        gain.unit = "decibels relative to the unity level";
        gain.minValue = -24.0f;
        gain.maxValue = 12.0f;
        gain.precision = 1;
        addParameter(gain);
        addParameter(plx::makeChoiceParam(
            "shape", "Shape", {"Round", "Square", "A Shape Whose Name Is Far Too Long To Show"},
            0));
        plx::ParamSpec bypass;
        bypass.kind = plx::ParamKind::Toggle;
        bypass.id = "bypass";
        bypass.name = "Bypass";
        addParameter(bypass);
        plx::ParamSpec steps;
        steps.kind = plx::ParamKind::Integer;
        steps.id = "steps";
        steps.name = "Steps";
        steps.minValue = -2.7f;
        steps.maxValue = 10.9f;
        addParameter(steps);
        plx::ParamSpec longIdParam;
        longIdParam.id = longId();
        longIdParam.name = "Long";
        addParameter(longIdParam);
        changes.reserve(64);
    }

    void process(const plx::ProcessContext&) override {}
    void prepare(double rate, int32_t blockSize) override {
        ++prepareCount;
        preparedRate = rate;
        preparedBlockSize = blockSize;
    }
    void reset() override { ++resetCount; }
    void parameterChanged(int32_t index, float plain) override {
        changes.push_back({index, plain});
    }
    void saveExtraState(std::vector<uint8_t>& extra) override { extra = extraToSave; }
    void loadExtraState(const uint8_t* data, uint32_t length) override {
        loadedExtra.emplace_back(data, data + length);
    }

    // The normalized values of every parameter, as the cells hold them.
    std::vector<float> cells() const {
        std::vector<float> all;
        for (int32_t i = 0; i < parameterCount(); ++i) {
            all.push_back(getParameter(i));
        }
        return all;
    }

    std::vector<Change> changes;
    std::vector<uint8_t> extraToSave;
    std::vector<std::vector<uint8_t>> loadedExtra;
    int32_t prepareCount = 0;
    int32_t resetCount = 0;
    double preparedRate = 0.0;
    int32_t preparedBlockSize = 0;
};

} // namespace dialogue_test
