#include "vst3/factory.h"

#include <cstring>
#include <memory>

#include "vst3/text_utf16.h"
#include "vst3/vst3_plugin.h"

namespace plx {

namespace {

// The interface version this shell is written against, as hosts read it from the class info.
constexpr const char* kInterfaceVersion = "VST 3.7";

// The fields every form of the class info begins with; the rest of `info` is zeroed.
template <class Info>
void fillClassIdentity(Info& info, const Vst3ClassDescription& description) {
    std::memset(&info, 0, sizeof(info));
    std::memcpy(info.cid, description.classId.bytes, sizeof(info.cid));
    info.cardinality = vst3::PClassInfo::kManyInstances;
    vst3text::copyField(info.category, sizeof(info.category), vst3::kAudioEffectClass);
}

} // namespace

vst3::tresult Vst3Factory::queryInterface(const vst3::TUID iid, void** object) {
    if (object == nullptr) {
        return vst3::kInvalidArgument;
    }
    if (vst3::kFUnknownIid.matches(iid) || vst3::kIPluginFactoryIid.matches(iid) ||
        vst3::kIPluginFactory2Iid.matches(iid) || vst3::kIPluginFactory3Iid.matches(iid)) {
        *object = static_cast<vst3::IPluginFactory3*>(this);
        addRef();
        return vst3::kResultOk;
    }
    *object = nullptr;
    return vst3::kNoInterface;
}

uint32_t Vst3Factory::addRef() { return references.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Vst3Factory::release() {
    const uint32_t count = references.load(std::memory_order_relaxed);
    if (count > 1) {
        return references.fetch_sub(1, std::memory_order_relaxed) - 1;
    }
    return count;
}

vst3::tresult Vst3Factory::getFactoryInfo(vst3::PFactoryInfo* info) {
    if (info == nullptr) {
        return vst3::kInvalidArgument;
    }
    std::memset(info, 0, sizeof(*info));
    vst3text::copyField(info->vendor, sizeof(info->vendor), description.vendor);
    vst3text::copyField(info->url, sizeof(info->url), description.url);
    vst3text::copyField(info->email, sizeof(info->email), description.email);
    info->flags = vst3::PFactoryInfo::kUnicode;
    return vst3::kResultOk;
}

int32_t Vst3Factory::countClasses() { return 1; }

vst3::tresult Vst3Factory::getClassInfo(int32_t index, vst3::PClassInfo* info) {
    if (index != 0 || info == nullptr) {
        return vst3::kInvalidArgument;
    }
    fillClassIdentity(*info, description);
    vst3text::copyField(info->name, sizeof(info->name), description.name);
    return vst3::kResultOk;
}

vst3::tresult Vst3Factory::getClassInfo2(int32_t index, vst3::PClassInfo2* info) {
    if (index != 0 || info == nullptr) {
        return vst3::kInvalidArgument;
    }
    fillClassIdentity(*info, description);
    vst3text::copyField(info->name, sizeof(info->name), description.name);
    vst3text::copyField(info->subCategories, sizeof(info->subCategories),
                        description.subCategories);
    vst3text::copyField(info->vendor, sizeof(info->vendor), description.vendor);
    vst3text::copyField(info->version, sizeof(info->version), description.version);
    vst3text::copyField(info->sdkVersion, sizeof(info->sdkVersion), kInterfaceVersion);
    return vst3::kResultOk;
}

vst3::tresult Vst3Factory::getClassInfoUnicode(int32_t index, vst3::PClassInfoW* info) {
    if (index != 0 || info == nullptr) {
        return vst3::kInvalidArgument;
    }
    fillClassIdentity(*info, description);
    vst3text::toUtf16(info->name, 64, description.name);
    vst3text::copyField(info->subCategories, sizeof(info->subCategories),
                        description.subCategories);
    vst3text::toUtf16(info->vendor, 64, description.vendor);
    vst3text::toUtf16(info->version, 64, description.version);
    vst3text::toUtf16(info->sdkVersion, 64, kInterfaceVersion);
    return vst3::kResultOk;
}

vst3::tresult Vst3Factory::setHostContext(vst3::FUnknown*) { return vst3::kResultOk; }

vst3::tresult Vst3Factory::createInstance(vst3::FIDString cid, vst3::FIDString iid, void** object) {
    if (object == nullptr) {
        return vst3::kInvalidArgument;
    }
    *object = nullptr;
    if (!description.classId.matches(cid)) {
        return vst3::kNoInterface;
    }
    try {
        std::unique_ptr<Plugin> core(description.factory());
        if (core == nullptr || core->info.numInputs != 2 || core->info.numOutputs != 2) {
            return vst3::kResultFalse;
        }
        auto* instance = new Vst3Plugin(std::move(core));
        const vst3::tresult result = instance->queryInterface(iid, object);
        instance->release();
        return result;
    } catch (...) {
        return vst3::kOutOfMemory;
    }
}

} // namespace plx
