// Control-port sequences as LV2 hosts write them: time:Position objects with the fields a
// given host sends, each in the atom type that host uses. Whole-number types are for values a
// host could hold in them (the conversion of any other is not the same on every target).
#pragma once

#include <lv2/atom/forge.h>
#include <lv2/time/time.h>

#include <cstdint>
#include <vector>

#include "host/lv2/lv2_plugin.h"

namespace kravlon_lv2_test {

enum class Number { Float, Double, Int, Long };

struct PositionField {
    const char* uri; // an LV2_TIME__ property
    Number type;
    double value;
};

struct PositionEvent {
    int64_t frame; // within the block
    std::vector<PositionField> fields;
};

// A whole sequence, header included, holding a time:Position for each event, in order.
inline std::vector<uint8_t> positionSequence(lv2host::UridTable& urids,
                                             const std::vector<PositionEvent>& events) {
    std::vector<uint64_t> storage(lv2host::Lv2Instance::kAtomCapacity / sizeof(uint64_t));
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, urids.mapFeature());
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(storage.data()),
                              lv2host::Lv2Instance::kAtomCapacity);
    LV2_Atom_Forge_Frame sequence;
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
    for (const PositionEvent& event : events) {
        lv2_atom_forge_frame_time(&forge, event.frame);
        lv2_atom_forge_object(&forge, &object, 0, urids.map(LV2_TIME__Position));
        for (const PositionField& field : event.fields) {
            lv2_atom_forge_key(&forge, urids.map(field.uri));
            switch (field.type) {
            case Number::Float:
                lv2_atom_forge_float(&forge, static_cast<float>(field.value));
                break;
            case Number::Double:
                lv2_atom_forge_double(&forge, field.value);
                break;
            case Number::Int:
                lv2_atom_forge_int(&forge, static_cast<int32_t>(field.value));
                break;
            case Number::Long:
                lv2_atom_forge_long(&forge, static_cast<int64_t>(field.value));
                break;
            }
        }
        lv2_atom_forge_pop(&forge, &object);
    }
    lv2_atom_forge_pop(&forge, &sequence);
    const auto* atom = reinterpret_cast<const LV2_Atom*>(storage.data());
    const auto* bytes = reinterpret_cast<const uint8_t*>(storage.data());
    return std::vector<uint8_t>(bytes, bytes + sizeof(LV2_Atom) + atom->size);
}

// One time:Position at frame 0.
inline std::vector<uint8_t> positionSequence(lv2host::UridTable& urids,
                                             const std::vector<PositionField>& fields) {
    return positionSequence(urids, std::vector<PositionEvent>{{0, fields}});
}

} // namespace kravlon_lv2_test
