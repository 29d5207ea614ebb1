#pragma once

// Invariants the fuzz targets check beyond "does not crash". A failed check
// aborts, so libFuzzer keeps the input that led there and the corpus replay
// in the test suite fails on it.

#include <cstdio>
#include <cstdlib>

namespace plexafuzz {

inline void check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::fflush(stderr);
        std::abort();
    }
}

} // namespace plexafuzz
