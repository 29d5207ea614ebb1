// The GL benchmarks' context: one for the program, made on first use and
// current on the benchmark thread.
//
// Header-only; each benchmark is its own program.

#pragma once

#include <rasterine/Context.h>

#include <benchmark/benchmark.h>

#include <string>

namespace benchsupport {

/// Makes the program's GL context current; false, with the benchmark ended
/// by an error naming what is missing, when there is none.
inline bool glReady(benchmark::State& state)
{
    static Rasterine::ContextPtr context;
    static std::string why;
    if (!context) {
        if (!Rasterine::contextsAvailable(&why)) {
            state.SkipWithError(("no OpenGL context: " + why).c_str());
            return false;
        }
        context = Rasterine::makeSharedContext();
    }
    if (!context->isCurrent() && !context->makeCurrent()) {
        state.SkipWithError("the OpenGL context could not be made current");
        return false;
    }
    return true;
}

} // namespace benchsupport
