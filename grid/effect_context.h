// What the effects need to know from outside themselves, kept by the grid for its own instance
// and passed by the product's frame to every effect: the effective sample rate the instance's
// prepare chose, and where the chunk being processed lies in musical time. Every instance has
// its own, so instances at different rates in one process never see each other's. The rate is
// written only by prepare, which never runs while the instance processes; the beat position by
// the grid's process, before each chunk's effects run.
#pragma once

struct EffectContext {
    // The rate of an instance that has not been prepared yet.
    static constexpr float kInitialRate = 44100.0f;

    float sampleRate = kInitialRate;                  // Hz, 8000 to 384000; set by prepare
    double beatsPerSample = 120.0 / (44100.0 * 60.0); // quarter notes per sample
    double chunkPosition = 0.0; // musical position at the start of the current chunk
};
