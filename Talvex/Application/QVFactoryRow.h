#pragma once

#include <kernwell/KWUUID.h>

#include <cstdint>

/// One row of the built-in factory registration: the identifiers and flags a
/// factory singleton is constructed with when start-up registers it.
struct QVFactoryRow {
    int order;                ///< 1-based registration order
    const char* factoryName;  ///< the factory class's name
    const char* kind;         ///< its intermediate base ("QVFactory" for none)
    KWUUID classID;
    KWUUID parentID;          ///< all zero for a root
    std::uint32_t hidden;     ///< the flags argument (bit 0 = hidden)
    KWUUID appliesTo;         ///< behaviour kinds only; all zero otherwise
};
