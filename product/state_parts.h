// The parts an effect's own state is built from: filter sections, DC blockers and the
// sample-and-hold, each with its reset. An effect record declares its State as the parts its
// algorithm uses (StateOf), so that it owns exactly the fields its per-sample step touches;
// parts of their own (the crossover, the pitch delay lines, the gate, the noise) sit beside
// the algorithms that use them. Plain data; reset on the audio thread or that of prepare,
// never allocating.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

// Second-order section in transposed direct form II; a0 is normalised to 1.
struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;
};

// A reset clears a section's memory and keeps its coefficients: the frame designs new ones
// before the next sample (see FrameState::coeffStep).
inline void clearStates(Biquad& filter) {
    filter.z1 = 0.0f;
    filter.z2 = 0.0f;
}

// The stereo pair of sections before an effect's curve.
struct PreFilters {
    Biquad preFilterLeft;
    Biquad preFilterRight;
    void reset(float) {
        clearStates(preFilterLeft);
        clearStates(preFilterRight);
    }
};

// The stereo pair of sections after an effect's curve.
struct PostFilters {
    Biquad postFilterLeft;
    Biquad postFilterRight;
    void reset(float) {
        clearStates(postFilterLeft);
        clearStates(postFilterRight);
    }
};

// The stereo pair of sections at an effect's input, ahead of its pre filters.
struct InputFilters {
    Biquad inputFilterLeft;
    Biquad inputFilterRight;
    void reset(float) {
        clearStates(inputFilterLeft);
        clearStates(inputFilterRight);
    }
};

// The DC blockers of both channels (dcBlock), their corner at 12 Hz from the rate.
struct DcBlockers {
    float dcCoeffLeft = 0.1f;
    float dcStateLeft = 0.0f;
    float dcCoeffRight = 0.1f;
    float dcStateRight = 0.0f;
    void reset(float rate) {
        dcStateLeft = 0.0f;
        dcStateRight = 0.0f;
        // 75.398224 = 2 pi 12: the DC blockers' corner lies at 12 Hz.
        const float dcPole = std::exp(-75.398224f / rate);
        dcCoeffLeft = 1.0f - dcPole;
        dcCoeffRight = 1.0f - dcPole;
    }
};

// The pair held by sampleHold and the count towards the next capture.
struct HeldPair {
    float holdCounter = 0.0f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    void reset(float) {
        holdCounter = 0.0f;
        heldLeft = 0.0f;
        heldRight = 0.0f;
    }
};

// Whether a part has something to do when the instance is prepared (prepare(rate), which may
// allocate); a reset comes after it.
template <class Part, class = void>
struct PreparesItself : std::false_type {};
template <class Part>
struct PreparesItself<Part, std::void_t<decltype(std::declval<Part&>().prepare(0.0f))>>
    : std::true_type {};

// An effect's state made of parts: their fields side by side, each part reset (and prepared)
// by its own function, at the instance's rate.
template <class... Parts>
struct StateOf : Parts... {
    // Thread of prepare, never while processing; may allocate. A part that throws leaves
    // itself as it was.
    void prepare([[maybe_unused]] float rate) {
        (prepareOne(static_cast<Parts&>(*this), rate), ...);
    }
    // Audio thread or that of prepare; no allocation.
    void reset([[maybe_unused]] float rate) { (static_cast<Parts&>(*this).reset(rate), ...); }

private:
    template <class Part>
    static void prepareOne(Part& part, float rate) {
        if constexpr (PreparesItself<Part>::value) {
            part.prepare(rate);
        }
    }
};
