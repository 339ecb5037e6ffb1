// The edit controller: the core's parameters under their registry indices, the program-change
// parameter and the bypass, their texts and their values.
#include <cmath>
#include <cstring>
#include <string>

#include "framework/c_locale_numbers.h"
#include "framework/parameter_text_entry.h"
#include "vst3/editor_view.h"
#include "vst3/parameter_ids.h"
#include "vst3/text_utf16.h"
#include "vst3/vst3_plugin.h"

namespace plx {

namespace {

constexpr std::size_t kString128 = 128;
// VST 2 hosts see the first seven characters of a name as its short form; so do these.
constexpr std::size_t kShortTitleLength = 7;
constexpr const char* kBypassOn = "On";
constexpr const char* kBypassOff = "Off";

bool isLevel(vst3::ParamID id) {
    return id == vst3params::kInputLevelId || id == vst3params::kOutputLevelId;
}

double clampUnit(double value) {
    if (!(value >= 0.0)) {
        return 0.0;
    }
    return value > 1.0 ? 1.0 : value;
}

// Entries a host may step through, or 0 for a continuous parameter.
int32_t stepCountOf(const ParamSpec& descriptor) {
    switch (descriptor.kind) {
    case ParamKind::Choice:
        return descriptor.choices.size() > 1 ? static_cast<int32_t>(descriptor.choices.size() - 1)
                                             : 0;
    case ParamKind::Integer: {
        const float span = std::fabs(descriptor.maxValue - descriptor.minValue);
        return std::isfinite(span) && span >= 1.0f && span < 2147483647.0f
                   ? static_cast<int32_t>(span)
                   : 0;
    }
    case ParamKind::Toggle:
        return 1;
    case ParamKind::Continuous:
        break;
    }
    return 0;
}

void fillShellInfo(vst3::ParameterInfo& info, vst3::ParamID id, const char* title,
                   int32_t stepCount, double defaultValue, int32_t flags, const char* units = "") {
    info.id = id;
    vst3text::toUtf16(info.title, kString128, title);
    vst3text::toUtf16(info.shortTitle, kString128, title);
    vst3text::toUtf16(info.units, kString128, units);
    info.stepCount = stepCount;
    info.defaultNormalizedValue = defaultValue;
    info.unitId = vst3::kRootUnitId;
    info.flags = flags;
}

} // namespace

int32_t Vst3Plugin::coreIndex(vst3::ParamID id) const {
    return id < static_cast<vst3::ParamID>(plugin->parameterCount()) ? static_cast<int32_t>(id)
                                                                     : -1;
}

int32_t Vst3Plugin::programFromNormalized(double normalized) const {
    const int32_t last = plugin->programCount() - 1;
    return static_cast<int32_t>(std::lround(clampUnit(normalized) * last));
}

double Vst3Plugin::programToNormalized(int32_t program) const {
    const int32_t last = plugin->programCount() - 1;
    return last > 0 ? clampUnit(static_cast<double>(program) / last) : 0.0;
}

// Main or audio thread; no allocation. The host's controller call always selects (a user may
// pick the program already selected to get its values back); a processor queue selects only
// a program other than the last one asked for, so that the copy of the controller's call a
// host also queues, or automation repeating its value, keeps what was edited since.
void Vst3Plugin::selectProgram(double normalized, bool fromQueue) {
    if (!std::isfinite(normalized)) {
        return;
    }
    const int32_t program = programFromNormalized(normalized);
    if (fromQueue && program == requestedProgram.load(std::memory_order_relaxed)) {
        return;
    }
    requestedProgram.store(program, std::memory_order_relaxed);
    plugin->setProgram(program);
    programValuesUnreported.store(true, std::memory_order_release);
}

int32_t Vst3Plugin::getParameterCount() {
    return plugin->parameterCount() + vst3params::kShellParameterCount;
}

vst3::tresult Vst3Plugin::getParameterInfo(int32_t paramIndex, vst3::ParameterInfo& info) {
    const int32_t count = plugin->parameterCount();
    if (paramIndex < 0 || paramIndex >= getParameterCount()) {
        return vst3::kInvalidArgument;
    }
    std::memset(&info, 0, sizeof(info));
    if (paramIndex == count) {
        const int32_t flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsList |
                              vst3::ParameterInfo::kIsProgramChange;
        fillShellInfo(info, vst3params::kProgramChangeId, "Program", plugin->programCount() - 1,
                      0.0, flags);
        return vst3::kResultOk;
    }
    if (paramIndex == count + 1) {
        const int32_t flags = vst3::ParameterInfo::kCanAutomate | vst3::ParameterInfo::kIsBypass;
        fillShellInfo(info, vst3params::kBypassId, "Bypass", 1, 0.0, flags);
        return vst3::kResultOk;
    }
    // The levels: read-only, never automated, kept in no state.
    if (paramIndex == count + 2 || paramIndex == count + 3) {
        const bool input = paramIndex == count + 2;
        fillShellInfo(info, input ? vst3params::kInputLevelId : vst3params::kOutputLevelId,
                      input ? "Input Level" : "Output Level", 0, 0.0,
                      vst3::ParameterInfo::kIsReadOnly, "dB");
        return vst3::kResultOk;
    }
    const ParamSpec& descriptor = plugin->params[static_cast<std::size_t>(paramIndex)];
    info.id = static_cast<vst3::ParamID>(paramIndex);
    vst3text::toUtf16(info.title, kString128, descriptor.name.c_str());
    const std::string shortTitle = descriptor.name.substr(0, kShortTitleLength);
    vst3text::toUtf16(info.shortTitle, kString128, shortTitle.c_str());
    vst3text::toUtf16(info.units, kString128, descriptor.unit.c_str());
    info.stepCount = stepCountOf(descriptor);
    info.defaultNormalizedValue = clampUnit(descriptor.plainToNormalized(descriptor.defaultValue));
    info.unitId = vst3::kRootUnitId;
    info.flags = descriptor.automatable ? vst3::ParameterInfo::kCanAutomate : 0;
    if (descriptor.kind == ParamKind::Choice) {
        info.flags |= vst3::ParameterInfo::kIsList;
    }
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                                vst3::String128 string) {
    if (string == nullptr || !std::isfinite(valueNormalized)) {
        return vst3::kInvalidArgument;
    }
    try {
        const int32_t index = coreIndex(id);
        if (index >= 0) {
            const ParamSpec& descriptor = plugin->params[static_cast<std::size_t>(index)];
            const float plain = descriptor.normalizedToPlain(static_cast<float>(valueNormalized));
            vst3text::toUtf16(string, kString128, plugin->parameterTextFor(index, plain).c_str());
        } else if (id == vst3params::kProgramChangeId) {
            vst3text::toUtf16(string, kString128,
                              plugin->programName(programFromNormalized(valueNormalized)));
        } else if (id == vst3params::kBypassId) {
            vst3text::toUtf16(string, kString128, valueNormalized >= 0.5 ? kBypassOn : kBypassOff);
        } else if (isLevel(id)) {
            const double level = clampUnit(valueNormalized) * vst3params::kLevelTop;
            char text[32] = "-inf";
            if (level > 0.0) {
                formatFixedInCLocale(text, sizeof(text), 1, 20.0 * std::log10(level));
            }
            vst3text::toUtf16(string, kString128, text);
        } else {
            return vst3::kInvalidArgument;
        }
        return vst3::kResultOk;
    } catch (...) {
        return vst3::kOutOfMemory;
    }
}

// Typed values mean what they mean to the VST 2 module: a choice's entry spelled exactly, or a
// number with a decimal point whatever the host's locale, clamped to the range.
vst3::tresult Vst3Plugin::getParamValueByString(vst3::ParamID id, vst3::char16* string,
                                                vst3::ParamValue& valueNormalized) {
    if (string == nullptr) {
        return vst3::kInvalidArgument;
    }
    try {
        const std::string text = vst3text::fromUtf16(string, kString128);
        const int32_t index = coreIndex(id);
        if (index >= 0) {
            const ParamSpec& descriptor = plugin->params[static_cast<std::size_t>(index)];
            float plain = 0.0f;
            if (!plainFromText(descriptor, text.c_str(), plain)) {
                return vst3::kResultFalse;
            }
            valueNormalized = clampUnit(descriptor.plainToNormalized(plain));
            return vst3::kResultOk;
        }
        if (id == vst3params::kProgramChangeId) {
            for (int32_t p = 0; p < plugin->programCount(); ++p) {
                const char* name = plugin->programName(p);
                if (name != nullptr && text == name) {
                    valueNormalized = programToNormalized(p);
                    return vst3::kResultOk;
                }
            }
            return vst3::kResultFalse;
        }
        if (id == vst3params::kBypassId && (text == kBypassOn || text == kBypassOff)) {
            valueNormalized = text == kBypassOn ? 1.0 : 0.0;
            return vst3::kResultOk;
        }
        return vst3::kResultFalse;
    } catch (...) {
        return vst3::kOutOfMemory;
    }
}

vst3::ParamValue Vst3Plugin::normalizedParamToPlain(vst3::ParamID id,
                                                    vst3::ParamValue valueNormalized) {
    const int32_t index = coreIndex(id);
    if (index >= 0) {
        const ParamSpec& descriptor = plugin->params[static_cast<std::size_t>(index)];
        return descriptor.normalizedToPlain(static_cast<float>(valueNormalized));
    }
    if (id == vst3params::kProgramChangeId) {
        return programFromNormalized(valueNormalized);
    }
    if (isLevel(id)) {
        return clampUnit(valueNormalized) * vst3params::kLevelTop;
    }
    return valueNormalized >= 0.5 ? 1.0 : 0.0;
}

vst3::ParamValue Vst3Plugin::plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) {
    const int32_t index = coreIndex(id);
    if (index >= 0) {
        const ParamSpec& descriptor = plugin->params[static_cast<std::size_t>(index)];
        return clampUnit(descriptor.plainToNormalized(static_cast<float>(plainValue)));
    }
    if (id == vst3params::kProgramChangeId) {
        const int32_t last = plugin->programCount() - 1;
        return last > 0 ? programFromNormalized(plainValue / last) / static_cast<double>(last)
                        : 0.0;
    }
    if (isLevel(id)) {
        return clampUnit(plainValue / vst3params::kLevelTop);
    }
    return plainValue >= 0.5 ? 1.0 : 0.0;
}

vst3::ParamValue Vst3Plugin::getParamNormalized(vst3::ParamID id) {
    const int32_t index = coreIndex(id);
    if (index >= 0) {
        return plugin->getParameter(index);
    }
    if (id == vst3params::kProgramChangeId) {
        return programToNormalized(plugin->currentProgram.load(std::memory_order_relaxed));
    }
    if (id == vst3params::kBypassId) {
        return bypassed.load(std::memory_order_relaxed) ? 1.0 : 0.0;
    }
    if (isLevel(id)) {
        return levelNormalized(id);
    }
    return 0.0;
}

// The controller and the processor share one core: a value set here is the value processed.
// A program set here is not announced from inside this call (see reportProgramValues). A host
// hands the levels the processor reported back to the controller: it takes them, and keeps
// reading the processor's own, which are never older.
vst3::tresult Vst3Plugin::setParamNormalized(vst3::ParamID id, vst3::ParamValue value) {
    const int32_t index = coreIndex(id);
    if (index >= 0) {
        plugin->setParameter(index, static_cast<float>(value));
    } else if (id == vst3params::kProgramChangeId) {
        selectProgram(value, false);
    } else if (id == vst3params::kBypassId) {
        if (std::isfinite(value)) {
            bypassed.store(value >= 0.5, std::memory_order_relaxed);
        }
    } else if (!isLevel(id)) {
        return vst3::kInvalidArgument;
    }
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::setComponentHandler(vst3::IComponentHandler* newHandler) {
    if (newHandler == handler) {
        return vst3::kResultOk;
    }
    if (newHandler != nullptr) {
        newHandler->addRef();
    }
    if (handler != nullptr) {
        handler->release();
    }
    handler = newHandler;
    return vst3::kResultOk;
}

// The editor, when its library lies beside the module; without it hosts build their controls
// from the parameters.
vst3::IPlugView* Vst3Plugin::createView(vst3::FIDString name) {
    if (name == nullptr || std::strcmp(name, "editor") != 0) {
        return nullptr;
    }
    const std::string library = Vst3EditorView::libraryBesideModule();
    return library.empty()
               ? nullptr
               : Vst3EditorView::create(*this, handler, plugin->parameterCount(), library);
}

} // namespace plx
