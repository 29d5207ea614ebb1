#pragma once

#include <Talvex/TalvexExport.h>

#include <Vantrix/VxLightSet.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <vector>

class QVLight;

/// One light of a built-in lighting set-up.
struct QV_EXPORT LightingStyleLight {
    /// The light model: 0 ambient, 1 directional, 2 point, 3 spot.
    std::int32_t type = 1;
    KWColor color;
    /// 1 is 100 %.
    double intensity = 1.0;
    double position[3] = {0.0, 0.0, 0.0};
    /// About X, Y and Z, radians (not reduced to one turn).
    double rotation[3] = {0.0, 0.0, 0.0};
    bool castsShadows = false;
    KWString name;
};

/// The catalogue of built-in light set-ups (lighting styles) of 3D objects
/// and 3D text, chosen by a style index 0 to 11 (0: no lights). It has no
/// state: every call builds new objects.
class QV_EXPORT QVLightingStyle {
public:
    QVLightingStyle() = delete;

    /// The highest style index.
    static constexpr std::int32_t kLastStyleIndex = 11;

    /// The rows of a set, in order; empty for index 0.
    /// @throws KWUnsupportedOperationException "not implemented yet" for an
    /// index below 0 or above 11.
    static std::vector<LightingStyleLight> getLightRecords(std::int32_t index);
    /// New light nodes of the set, in order; the caller owns them.
    /// @throws KWUnsupportedOperationException as getLightRecords.
    static std::vector<QVLight*> getLights(std::int32_t index);
    /// The renderer lights of the set for a working colour space, each
    /// active; no scene object outlives the call.
    /// @throws KWUnsupportedOperationException as getLightRecords.
    static VxLightSet getLightSet(std::int32_t index, const KWColorSpaceHandle& workingColorSpace);
};
