#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSceneObject.h>

#include <cstdint>

class VxContext;

/// The leaf that holds extruded geometry for the solid renderer; the poly
/// mesh is the one concrete kind.
class VX_EXPORT VxSolid : public VxSceneObject {
public:
    VxSolid();
    VxSolid(const VxSolid& other);
    VxSolid& operator=(const VxSolid& other);

    // --- Virtual operations of VxSceneObject that the solid implements ---------
    ~VxSolid() override;
    /// (0, 0, 0, −1).
    KWVector4<double> plane() const override;
    void print(std::ostream& out, int indent) const override;

    // --- Virtual operations of the solid, in slot order -------------------------
    /// The part of the extruded object that the solid draws.
    virtual std::int32_t index() const;
    virtual void setIndex(std::int32_t part);
    virtual void draw(VxContext& context) = 0;

    using VxSceneObject::setIndex;

protected:
    std::int32_t part = 0;
};
