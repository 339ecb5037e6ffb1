#include "product/factory_programs.h"

#include <algorithm>

const std::array<FactoryProgram, kFactoryProgramCount>& factoryPrograms() {
    static constexpr std::array<FactoryProgram, kFactoryProgramCount> kPrograms = {{
        singleProgram("Init", {Effect::SoftClip, 50}),
        singleProgram("Gentle Glue", {Effect::SoftClip, 30}),
        singleProgram("Brickwall Clip", {Effect::HardClip, 60}),
        singleProgram("Warm Tube", {Effect::Tube, 35}),
        singleProgram("Tube Push", {Effect::Tube, 65}),
        singleProgram("Cassette Warmth", {Effect::Tape, 45}),
        singleProgram("Fuzz Lead", {Effect::Fuzz, 70}),
        singleProgram("Metal Fold", {Effect::Fold, 55}),
        singleProgram("Octave Grit", {Effect::Rectify, 40}),
        singleProgram("12-Bit Sampler", {Effect::Bitcrush, 45}),
        singleProgram("Aliasing Crunch", {Effect::Downsample, 40}),
        singleProgram("Small Speaker 808", {Effect::Purr808, 60}),
        singleProgram("808 Growl", {Effect::Purr808, 90}),
        singleProgram("Drum Smash", {Effect::Crunch, 60}),
        singleProgram("Total Destruction", {Effect::Destroy, 80}),
        singleProgram("Demon Double", {Effect::DemonVox, 55}),
        singleProgram("Bar-End Stutter", {Effect::StutterDrive, 65}),
        singleProgram("AM Radio", {Effect::RadioFry, 60}),
        singleProgram("Blown Car Speaker", {Effect::BlownSpeaker, 70}),
        linkProgram("Hyperpop Vocal Fry",
                    {{Effect::HardClip, 45}, {Effect::Fold, 20}, {Effect::Bitcrush, 35}}),
        linkProgram("Digicore Blown 808",
                    {{Effect::HardClip, 40}, {Effect::Purr808, 70}, {Effect::BlownSpeaker, 30}}),
        linkProgram("PlugnB Warm Keys", {{Effect::Tube, 25}, {Effect::Tape, 40}}),
        linkProgram("Future R&B Velvet",
                    {{Effect::SoftClip, 25}, {Effect::Tube, 20}, {Effect::Tape, 30}}),
        linkProgram("K-pop Punch Drums", {{Effect::SoftClip, 30}, {Effect::Crunch, 50}}),
        linkProgram("Slushwave Tape Rot",
                    {{Effect::Tape, 60}, {Effect::Bitcrush, 20}, {Effect::Downsample, 25}}),
        linkProgram("Chiptune Crush",
                    {{Effect::HardClip, 20}, {Effect::Bitcrush, 70}, {Effect::Downsample, 50}}),
        linkProgram("Game Boy Lead",
                    {{Effect::Fold, 15}, {Effect::Bitcrush, 55}, {Effect::Downsample, 35}}),
        linkProgram("Rage Synth Fuzz",
                    {{Effect::HardClip, 25}, {Effect::Fuzz, 50}, {Effect::Fold, 30}}),
        linkProgram("Lo-fi Phone Vocal", {{Effect::Tape, 20}, {Effect::RadioFry, 50}}),
        linkProgram("Demon Hook", {{Effect::Fuzz, 25}, {Effect::DemonVox, 45}}),
        linkProgram("Glitch Riot",
                    {{Effect::Bitcrush, 40}, {Effect::Destroy, 20}, {Effect::StutterDrive, 50}}),
        linkProgram("Speaker Blowout Bass",
                    {{Effect::Rectify, 25}, {Effect::Purr808, 50}, {Effect::BlownSpeaker, 45}}),
    }};
    return kPrograms;
}

std::vector<float> programValues(const FactoryProgram& program) {
    std::vector<float> values(kProgramParameterCount, 0.0f);
    const bool link = program.mode == ProgramMode::Link;
    int32_t lowestSlot = kEffectCount;
    for (int32_t i = 0; i < program.amountCount; ++i) {
        const ProgramAmount& amount = program.amounts[static_cast<std::size_t>(i)];
        values[static_cast<std::size_t>(FxGrid::kFirstAmountParam + slotOf(amount.effect))] =
            amount.percent;
        lowestSlot = std::min(lowestSlot, slotOf(amount.effect));
    }
    values[FxGrid::kOutputParam] = program.outputDb;
    values[FxGrid::kEffectParam] = static_cast<float>(lowestSlot);
    values[FxGrid::kModeParam] = link ? 1.0f : 0.0f;
    values[FxGrid::kMixParam] = link ? 50.0f : program.amounts[0].percent;
    return values;
}
