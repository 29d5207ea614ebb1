#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWVector3.h>

#include <cstdint>

/// A light of the scene. Lights answer no hit in a cast and have no extent.
class VX_EXPORT VxLight : public VxSceneObject {
public:
    enum Type : std::int32_t {
        kAmbient = 0,
        kDirectional = 1,
        kPoint = 2,
        kSpot = 3,
        kUnset = 100,
    };

    VxLight();
    /// Copies every setting.
    VxLight(const VxLight& other);
    VxLight& operator=(const VxLight& other);
    ~VxLight() override;

    /// The empty box.
    void localBoundingBox(KWBox<double>& box) const override;
    /// (0, 0, 0, 0): a light is not planar.
    KWVector4<double> plane() const override;
    /// No hit.
    VxRayHit cast(const KWRay3<double>& ray, VxSceneInstance* instance) override;
    void print(std::ostream& out, int indent) const override;

    std::int32_t type = kUnset;
    /// The identifier light filters and shadow maps refer to.
    std::uint32_t lightID = 0;
    /// In the light's space.
    KWVector3<double> position{0, 0, 0};
    /// In the light's space, not necessarily of unit length.
    KWVector3<double> direction{0, 0, -1};
    /// Radians; coneAngle + coneSpread is the full opening of a spot cone.
    double coneAngle;
    double coneSpread = 0;
};
