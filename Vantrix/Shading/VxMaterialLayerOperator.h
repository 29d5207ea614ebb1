#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/Shading/YDNode.h>

#include <kernwell/KWShared.h>

class KWHashWriteStream;
struct LayerContext;
struct SurfaceProperties;

/// A small pluggable step with which a layer combines its result with what
/// the layers below produced (blend modes, bump modes, specular modifiers).
/// Concrete operators override one eval form.
class VX_EXPORT VxMaterialLayerOperator : public virtual KWShared {
public:
    VxMaterialLayerOperator();
    ~VxMaterialLayerOperator() override;

    /// Rewrites fields of the surface; the base writes "no op" on standard
    /// error and changes nothing.
    virtual void eval(const LayerContext& context, SurfaceProperties& surface);
    /// Transforms one value; the base writes "no op" and leaves it.
    virtual void eval(const LayerContext& context, Tintwork::VarT<Tintwork::Node>& value);
    /// The operator's class name.
    virtual void writeHash(KWHashWriteStream& out);
};
