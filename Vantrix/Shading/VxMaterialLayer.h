#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWShared.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <typeinfo>

class KWHashWriteStream;
class VxLayeredMaterial;
class VxTextureEvaluator;
struct LayerContext;
struct SurfaceProperties;

/// The demangled class name of an object's dynamic type: stable per class.
VX_EXPORT std::string vxRuntimeTypeName(const std::type_info& type);
template <class T>
std::string vxRuntimeTypeName(const T& object)
{
    return vxRuntimeTypeName(typeid(object));
}

/// One layer of a layered material. Layers never draw: each adds shading
/// expressions to the material's one program, reading and rewriting the
/// surface record in stack order. The material gives the layer its ID when
/// the layer enters its stack; the ID selects the layer's uniform record
/// (VxMaterialLayerUniform), shared by the layers with that ID of every
/// layered material.
class VX_EXPORT VxMaterialLayer : public virtual KWShared {
public:
    /// `sourceID` names what the layer was made from (compared, never
    /// dereferenced).
    explicit VxMaterialLayer(std::intptr_t sourceID);
    ~VxMaterialLayer() override;

    /// The layer's class name, for hashes and debug output.
    virtual std::string kindName() const;
    /// May set or clear `opaque`, the opacity of the stack so far; the base
    /// leaves it.
    virtual void isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const;
    virtual void computeVertex(const LayerContext& context, SurfaceProperties& surface);
    virtual void computeNormal(const LayerContext& context, SurfaceProperties& surface);
    virtual void computeColor(const LayerContext& context, SurfaceProperties& surface) = 0;
    /// The hash of what writeHash writes.
    virtual KWHash128 getHash();
    /// separateEnvResponse, onlyWhereOpaque, unlimitedSamplers; a layer kind
    /// adds its own settings after these. The ID is not part of it.
    virtual void writeHash(KWHashWriteStream& out);
    /// The class name line, then the flags that are set.
    virtual std::ostream& print(std::ostream& out, int indent) const;

    std::int32_t getLayerID() const { return layerID; }
    std::int32_t getID() const { return layerID; }
    void setID(std::int32_t value) { layerID = value; }
    std::intptr_t getSourceID() const { return sourceID; }
    void setUnlimitedSamplers(bool on) { unlimitedSamplers = on; }

    bool separateEnvResponse = false;
    bool onlyWhereOpaque = false;
    std::int32_t layerID = -1;
    std::intptr_t sourceID;
    bool unlimitedSamplers = true;
    bool affectedByBump = true;
};
