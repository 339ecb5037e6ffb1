// Shared set-up for the product tests: a Kravlon on the heap, prepared at a known rate, and
// a look at the parts of each effect's own state.
#pragma once

#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

#include "product/kravlon.h"

// A product whose effects have been prepared (delay lines sized, every record reset) at `rate`.
inline std::unique_ptr<Kravlon> makePreparedProduct(float rate = 44100.0f) {
    auto product = std::make_unique<Kravlon>();
    product->effectContext.sampleRate = rate;
    product->prepareEffects();
    return product;
}

template <class... Parts, class Visit>
void visitPartsOf(StateOf<Parts...>& state, Visit& visit) {
    (visit(static_cast<Parts&>(state)), ...);
}

// Calls visit(part) for every part (state_parts.h) of the own state of effect `slot`, in the
// order its State lists them; nothing for a slot outside the sixteen.
template <class Visit>
void forEachPart(Kravlon& product, int32_t slot, Visit visit) {
    visitSlot(KravlonEffects{}, product.effectStates, slot,
              [&visit](auto, auto& state) { visitPartsOf(state, visit); });
}

// The filter sections of one effect's own state by name, null where it has none.
struct FilterSections {
    Biquad* preFilterLeft = nullptr;
    Biquad* preFilterRight = nullptr;
    Biquad* postFilterLeft = nullptr;
    Biquad* postFilterRight = nullptr;
    Biquad* inputFilterLeft = nullptr;
    Biquad* inputFilterRight = nullptr;
};

inline FilterSections filterSectionsOf(Kravlon& product, int32_t slot) {
    FilterSections sections;
    forEachPart(product, slot, [&sections](auto& part) {
        using Part = std::decay_t<decltype(part)>;
        if constexpr (std::is_same_v<Part, PreFilters>) {
            sections.preFilterLeft = &part.preFilterLeft;
            sections.preFilterRight = &part.preFilterRight;
        } else if constexpr (std::is_same_v<Part, PostFilters>) {
            sections.postFilterLeft = &part.postFilterLeft;
            sections.postFilterRight = &part.postFilterRight;
        } else if constexpr (std::is_same_v<Part, InputFilters>) {
            sections.inputFilterLeft = &part.inputFilterLeft;
            sections.inputFilterRight = &part.inputFilterRight;
        }
    });
    return sections;
}

// Every word of the own state of effect `slot` but the pitch delay lines' contents, in part
// order; the filter coefficients only if asked for.
inline std::vector<float> partWords(Kravlon& product, int32_t slot, bool coefficients) {
    std::vector<float> words;
    const auto biquad = [&](const Biquad& f) {
        if (coefficients) {
            words.insert(words.end(), {f.b0, f.b1, f.b2, f.a1, f.a2});
        }
        words.insert(words.end(), {f.z1, f.z2});
    };
    forEachPart(product, slot, [&](auto& part) {
        using Part = std::decay_t<decltype(part)>;
        if constexpr (std::is_same_v<Part, PreFilters>) {
            biquad(part.preFilterLeft);
            biquad(part.preFilterRight);
        } else if constexpr (std::is_same_v<Part, PostFilters>) {
            biquad(part.postFilterLeft);
            biquad(part.postFilterRight);
        } else if constexpr (std::is_same_v<Part, InputFilters>) {
            biquad(part.inputFilterLeft);
            biquad(part.inputFilterRight);
        } else if constexpr (std::is_same_v<Part, PitchLines>) {
            words.insert(words.end(),
                         {static_cast<float>(part.pitchSize), static_cast<float>(part.pitchWrite),
                          part.pitchWindow, part.pitchPhase});
        } else {
            static_assert(std::is_trivially_copyable_v<Part> && sizeof(Part) % sizeof(float) == 0);
            float copy[sizeof(Part) / sizeof(float)];
            std::memcpy(copy, &part, sizeof(Part));
            words.insert(words.end(), std::begin(copy), std::end(copy));
        }
    });
    return words;
}

// Every word of the own state of effect `slot` but the pitch delay lines set to a value that
// no construction, design or reset produces; the frame's state likewise.
inline void scribble(Kravlon& product, int32_t slot) {
    float next = 0.5f;
    const auto fill = [&next](auto& data) {
        using Data = std::decay_t<decltype(data)>;
        static_assert(std::is_trivially_copyable_v<Data> && sizeof(Data) % sizeof(float) == 0);
        float words[sizeof(Data) / sizeof(float)];
        for (float& word : words) {
            word = next;
            next += 0.001f;
        }
        std::memcpy(&data, words, sizeof(Data));
    };
    forEachPart(product, slot, [&](auto& part) {
        using Part = std::decay_t<decltype(part)>;
        if constexpr (std::is_same_v<Part, PitchLines>) {
            part.pitchWrite = 77;
            part.pitchPhase = next;
        } else {
            fill(part);
        }
    });
    if (isEffectSlot(slot)) {
        fill(product.frameStates[slot]);
        product.frameStates[slot].coeffStep = 17;
    }
}
