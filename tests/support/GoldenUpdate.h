#pragma once

// Whether a test run is making its golden files afresh: PLEXA_UPDATE_GOLDEN=1
// in the environment. Every golden (pictures, graph dumps, text tables) reads
// this one switch, so one run rewrites them all.

#include <cstdlib>
#include <cstring>

namespace plexa::test {

/// Whether the goldens are being made afresh (PLEXA_UPDATE_GOLDEN=1).
inline bool updatingGoldenImages()
{
    const char* value = std::getenv("PLEXA_UPDATE_GOLDEN");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace plexa::test
