// The module's factory: one class, the plug-in described by the module's entry point.
#pragma once

#include <atomic>

#include "vst3/class_description.h"
#include "vst3/plugin_factory.h"

namespace plx {

class Vst3Factory final : public vst3::IPluginFactory3 {
public:
    explicit Vst3Factory(const Vst3ClassDescription& description) : description(description) {}

    // Any thread; no allocation. The factory lives as long as the module: references are
    // counted for the host's sake and never free it.
    vst3::tresult queryInterface(const vst3::TUID iid, void** object) override;
    uint32_t addRef() override;
    uint32_t release() override;

    // Main thread; no allocation but createInstance's.
    vst3::tresult getFactoryInfo(vst3::PFactoryInfo* info) override;
    int32_t countClasses() override;
    vst3::tresult getClassInfo(int32_t index, vst3::PClassInfo* info) override;
    // Allocates the core; never throws (answers kOutOfMemory).
    vst3::tresult createInstance(vst3::FIDString cid, vst3::FIDString iid, void** object) override;
    vst3::tresult getClassInfo2(int32_t index, vst3::PClassInfo2* info) override;
    vst3::tresult getClassInfoUnicode(int32_t index, vst3::PClassInfoW* info) override;
    vst3::tresult setHostContext(vst3::FUnknown* context) override;

private:
    const Vst3ClassDescription& description;
    std::atomic<uint32_t> references{1};
};

} // namespace plx
