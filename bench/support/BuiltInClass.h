// The class of a built-in factory by the factory's name, for benchmarks that
// make scene nodes and behaviours of the engine's own kinds.
//
// Header-only; each benchmark is its own program.

#pragma once

#include <Talvex/Application/QVFactoryRegistration.h>

#include <kernwell/KWUUID.h>

#include <string>

namespace benchsupport {

/// The class of the built-in factory named `factoryName` (null when none is).
inline KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

} // namespace benchsupport
