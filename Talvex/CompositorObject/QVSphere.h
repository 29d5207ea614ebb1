#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSolid.h>

#include <paramlink/QVChannel3D.h>

#include <cstdint>

/// A solid superquadric: "Size" 321 gives its radii (100 each by default),
/// "Shape" 322 its exponents; the default shape (1, 1, 1) is a sphere.
class QV_EXPORT QVSphere : public QVSolid {
public:
    /// The class string for a key (a name or a description): the default text.
    static KWString getString2(const char* key, const char* value)
    {
        return QVSolid::getString2("Sphere", key, value);
    }
    static constexpr std::uint32_t kSizeID = 321;
    static constexpr std::uint32_t kShapeID = 322;

    QVSphere(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVSphere(const QVSphere& source, std::uint32_t copyFlags);
    ~QVSphere() override;

    /// The solid's assignment; from a sphere also its size and shape.
    QVSceneNode& operator=(const QVSceneNode& other) override;
    /// The box ±Size at the state's time.
    void getLocalVolume(KWBox<double>& box, const QVRenderState& state) override;
    /// The superquadric of radius 1 with the Shape exponents (100 segments),
    /// scaled by Size, in a group with the element's transform.
    void addGeometry(const QVRenderParams& params, VxGraphBuilder& builder) override;

    QVChannel3D& getSizeChannel() { return _size; }
    QVChannel3D& getShapeChannel() { return _shape; }

private:
    QVChannel3D _size;
    QVChannel3D _shape;
};
