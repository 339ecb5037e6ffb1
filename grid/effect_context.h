// What the effects need to know from outside themselves, kept by the grid for its own instance
// and read by the product's hooks: the effective sample rate the instance's prepare chose.
// Every instance has its own, so instances at different rates in one process never see each
// other's. Written only by prepare, which never runs while the instance processes.
#pragma once

struct EffectContext {
    // The rate of an instance that has not been prepared yet.
    static constexpr float kInitialRate = 44100.0f;

    float sampleRate = kInitialRate; // Hz, 8000 to 384000; set by the grid's prepare
};
