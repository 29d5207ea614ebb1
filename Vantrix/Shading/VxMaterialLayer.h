#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWShared.h>

#include <cstdint>
#include <iosfwd>

class VxLayeredMaterial;

/// One layer of a layered material. The material gives the layer its ID
/// when the layer enters its stack; the ID selects the layer's uniform record
/// (VxMaterialLayerUniform), shared by the layers with that ID of every
/// layered material.
class VX_EXPORT VxMaterialLayer : public virtual KWShared {
public:
    /// `sourceID` names what the layer was made from (−1 none).
    explicit VxMaterialLayer(std::int32_t sourceID);
    ~VxMaterialLayer() override;

    /// The layer kind, for debug output.
    virtual const char* kindName() const = 0;
    /// Whether the layer hides what lies beneath it in `material`.
    virtual bool isOpaque(const VxLayeredMaterial& material) const;
    virtual void print(std::ostream& out, int indent) const;

    std::int32_t getID() const { return id; }
    void setID(std::int32_t value) { id = value; }
    std::int32_t getSourceID() const { return sourceID; }

protected:
    std::int32_t id = 0;
    std::int32_t sourceID = -1;
};
