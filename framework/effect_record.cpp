#include "framework/effect_record.h"
namespace plx {
vst2::AEffect* createEffect(HostCallback, PluginFactory) { return nullptr; }
} // namespace plx
