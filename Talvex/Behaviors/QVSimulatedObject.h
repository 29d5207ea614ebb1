#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

#include <cstdint>

/// A body of a many-body system, as the system that simulates it sees it
/// (the text framework's glyphs). State-array elements refer to their body
/// through this interface.
class QV_EXPORT QVSimulatedObject {
public:
    virtual ~QVSimulatedObject();
    /// A new copy of the body; null here.
    virtual QVSimulatedObject* clone() const;
    /// Whether the body still exists at time t.
    virtual bool simulationIsObjectAlive(const CMTime& t) const = 0;
    /// The body's identifier.
    virtual std::uint32_t getID() const = 0;
};
