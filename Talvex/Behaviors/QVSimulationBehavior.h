#pragma once

#include <Talvex/Behaviors/QVBehavior.h>

#include <atomic>
#include <cstdint>

/// The base of the simulation behaviours, which move their object by forces
/// computed over time.
///
/// Simulation behaviours are complete once constructed: their factories do
/// not run finishInitializing on them.
class QV_EXPORT QVSimulationBehavior : public QVBehavior {
public:
    /// See QVBehavior: `objectID` 0 draws the next object ID.
    QVSimulationBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of `source`; kQVCopyNewID in `copyFlags` gives it a new ID.
    QVSimulationBehavior(QVSimulationBehavior& source, std::uint32_t copyFlags);
    ~QVSimulationBehavior() override;

    /// The object ID of the next built-in motion-to-forces behaviour: counts
    /// down from 4294967295 by one per behaviour taken, so that built-in
    /// behaviours never share the range ordinary IDs grow into.
    static std::uint32_t takeBuiltInID();
    /// Whether id lies in the range built-in behaviours have taken so far
    /// (at or above the lowest built-in ID handed out). Such IDs do not
    /// raise the ordinary ID counter when they are registered.
    static bool isBuiltInID(std::uint32_t id);
    /// Moves the next built-in ID below id, so that a built-in ID read from
    /// a file is not handed out again (never raises it).
    static void reserveBuiltInID(std::uint32_t id);

    /// The next built-in ID to hand out.
    static std::atomic<std::uint32_t> _MTF_IDGenerator;
};
