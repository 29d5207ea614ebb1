#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWVector3.h>
#include <kernwell/KWWorkingColorVector.h>

#include <cstdint>

/// A light of the scene as the renderer sees it, copied by value into light
/// sets. Lights answer no hit in a cast; their box is their position. The
/// placement matrix is the scene object's `transform`.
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
    VxLight(const VxLight& other);
    /// Copies every setting; a copy casts shadows only when the source does
    /// and is a directional, point or spot light.
    VxLight& operator=(const VxLight& other);
    ~VxLight() override;

    /// The single point `position`.
    void localBoundingBox(KWBox<double>& box) const override;
    /// (0, 0, 0, 0): a light is not planar.
    KWVector4<double> plane() const override;
    /// No hit.
    VxRayHit cast(const KWRay3<double>& ray, VxSceneInstance* instance) override;
    void print(std::ostream& out, int indent) const override;
    /// Moves `position` as a point and turns `direction` as a vector.
    void transformBy(const KWMatrix44Tmpl<double>& m);

    void setSolidSceneID(int id) { solidSceneID = static_cast<std::uint32_t>(id); }
    std::uint32_t getSolidSceneID() const { return solidSceneID; }

    /// Shadow-map faces: 6 for a point light, 6 for a spot light opening
    /// wider than 60°, else 1; 1 for a directional light; 0 otherwise.
    int numShadowCubeFaces() const;
    /// Half the shadow camera's angle of view, radians.
    double shadowAngleOfView() const;

    /// The scene element this light was built from.
    std::uint32_t elementID = 0xFFFFFFFFu;
    /// (constant, linear, quadratic).
    KWVector3<double> attenuation{1, 0, 0};
    double attenuationStartDist = 0;
    KWWorkingColorVector color{1, 1, 1, 1};
    /// World space, not necessarily of unit length.
    KWVector3<double> direction{0, 0, 0};
    double intensity = 1;
    std::int32_t type = kUnset;
    KWVector3<double> position{0, 0, 0};
    /// Half the source's diameter; an angle in radians for a directional light.
    double radius = 0;
    /// Radians; spotAngle + spotPenumbraAngle is the outer cone.
    double spotAngle;
    double spotPenumbraAngle = 0;
    double spotExponent = 0;
    bool enabled = true;
    bool castsShadows = true;
    /// Alpha is the shadow opacity.
    KWWorkingColorVector shadowColor{0, 0, 0, 1};
    double shadowSoftness = 0;
    bool uniformSoftness = false;
    std::uint32_t solidSceneID = 0xFFFFFFFFu;
};
