// Which compiled version of the per-sample effect code runs. On x86_64 the module carries a
// baseline version for every CPU and one for CPUs with AVX2 and FMA, picked when the module
// loads; both compute the same samples. Other targets have the baseline only.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KRAVLON_FMA_FRAME_CODE 1
#else
#define KRAVLON_FMA_FRAME_CODE 0
#endif

enum class FrameCode { Baseline, Fma };

// Whether this CPU can run the FMA version (always false off x86_64). Any thread.
bool fmaFrameCodeAvailable();
// The version in use.
FrameCode activeFrameCode();
// Switches every instance of the process to `code`, or to the baseline when this CPU cannot
// run it. For tests and benchmarks; not while any instance processes.
void selectFrameCode(FrameCode code);
