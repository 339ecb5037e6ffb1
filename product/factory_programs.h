// The factory program table, compiled into the product. Each program names the effects it
// runs and their amounts; every parameter value follows from that.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "grid/fx_grid.h"
#include "product/effect.h"

// One effect of a program and its amount in percent.
struct ProgramAmount {
    Effect effect;
    float percent;
};

enum class ProgramMode : int32_t { Single, Link };

struct FactoryProgram {
    static constexpr int32_t kMaxAmounts = 3;

    const char* name;
    ProgramMode mode;
    // Single: the one effect, whose amount is also "mix". Link: the effects of the chain.
    std::array<ProgramAmount, kMaxAmounts> amounts;
    int32_t amountCount;
    float outputDb;
};

// A "Single" program: `amount.effect` alone at `amount.percent`, output at 0 dB.
constexpr FactoryProgram singleProgram(const char* name, ProgramAmount amount) {
    return {name, ProgramMode::Single, {{amount}}, 1, 0.0f};
}

// A "Link" program running `chain` in series, output at 0 dB.
template <std::size_t N>
constexpr FactoryProgram linkProgram(const char* name, const ProgramAmount (&chain)[N]) {
    static_assert(N >= 1 && N <= FactoryProgram::kMaxAmounts, "a chain of one to three");
    FactoryProgram program{name, ProgramMode::Link, {}, static_cast<int32_t>(N), 0.0f};
    for (std::size_t i = 0; i < N; ++i) {
        program.amounts[i] = chain[i];
    }
    return program;
}

inline constexpr int32_t kFactoryProgramCount = 32;
inline constexpr int32_t kProgramParameterCount = FxGrid::kFirstAmountParam + kEffectCount;

// The factory programs in program-number order.
const std::array<FactoryProgram, kFactoryProgramCount>& factoryPrograms();

// The program's plain values in parameter index order. "mode" is 0 Single or 1 Link. A Single
// program sets "effect" to its effect and "mix" and that effect's own amount to its amount; a
// Link program keeps "mix" at 50 and names its lowest running slot as "effect". Amounts not
// listed are 0. Constructor thread; allocates.
std::vector<float> programValues(const FactoryProgram& program);
