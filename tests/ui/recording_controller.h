// A controller that records what the editor asks of the plug-in, as a host would see it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/controller.h"
#include "ui/plugin_model.h"

namespace kravlon_ui_test {

struct Call {
    enum class Kind { Begin, Set, End } kind;
    int32_t parameter;
    float plain;
    bool operator==(const Call& other) const {
        return kind == other.kind && parameter == other.parameter && plain == other.plain;
    }
};

class RecordingController final : public kravlon_ui::EditorController {
public:
    explicit RecordingController(const kravlon_ui::PluginModel& model) : model_(model) {}

    void beginGesture(int32_t parameter) override {
        calls.push_back({Call::Kind::Begin, parameter, 0.0f});
    }
    void setParameter(int32_t parameter, float plain) override {
        calls.push_back({Call::Kind::Set, parameter, plain});
    }
    void endGesture(int32_t parameter) override {
        calls.push_back({Call::Kind::End, parameter, 0.0f});
    }
    std::string parameterText(int32_t parameter, float plain) override {
        return model_.parameterText(parameter, plain);
    }

    // The last value set for `parameter`, or NaN.
    float lastSet(int32_t parameter) const {
        for (auto call = calls.rbegin(); call != calls.rend(); ++call) {
            if (call->kind == Call::Kind::Set && call->parameter == parameter) {
                return call->plain;
            }
        }
        return __builtin_nanf("");
    }
    // Whether every Set lies inside a Begin/End of its parameter, and every gesture closes.
    bool gesturesBalanced() const {
        std::vector<int32_t> open;
        for (const Call& call : calls) {
            if (call.kind == Call::Kind::Begin) {
                open.push_back(call.parameter);
            } else if (call.kind == Call::Kind::End) {
                if (open.empty() || open.back() != call.parameter) {
                    return false;
                }
                open.pop_back();
            } else if (open.empty() || open.back() != call.parameter) {
                return false;
            }
        }
        return open.empty();
    }

    std::vector<Call> calls;

private:
    const kravlon_ui::PluginModel& model_;
};

} // namespace kravlon_ui_test
