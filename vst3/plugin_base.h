// The first two methods of every plug-in class a factory makes: the host hands over its
// context before anything else, and takes it back before the last release.
#pragma once

#include "vst3/unknown.h"

namespace vst3 {

class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;

protected:
    ~IPluginBase() = default;
};

constexpr Uid kIPluginBaseIid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

} // namespace vst3
