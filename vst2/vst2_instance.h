// One VST 2 instance as the shell keeps it: the record (AEffect) the host holds, followed by what
// the shell remembers of the host. The record comes first, so the record pointer the host
// passes to every call leads to the instance; the record's object is the core.
#pragma once

#include <type_traits>

#include "framework/plugin.h"
#include "vst2/vst2.h"

namespace plx {

struct Vst2Instance {
    vst2::AEffect record;
    vst2::audioMasterCallback hostCallback;
};

static_assert(std::is_standard_layout_v<Vst2Instance>,
              "the record must be the instance's first member");

// The instance of a record made by createRecord. Any thread.
inline Vst2Instance& instanceOf(vst2::AEffect& record) {
    return *reinterpret_cast<Vst2Instance*>(&record);
}

// The core behind a record, or null for a null record or one already closed. Any thread.
inline Plugin* coreOf(vst2::AEffect* record) {
    return record != nullptr ? static_cast<Plugin*>(record->object) : nullptr;
}

} // namespace plx
