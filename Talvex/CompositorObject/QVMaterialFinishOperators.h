#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <Vantrix/Shading/VxMaterialLayer.h>
#include <Vantrix/Shading/VxMaterialLayerOperator.h>
#include <Vantrix/Shading/YDNode.h>

#include <kernwell/KWPtr.h>
#include <runtime/PropertyList.h>

#include <cstdint>
#include <memory>
#include <vector>

class KWWorkingColor;
class QVMaterialCompoundLayer;
class SpecularMaterialLayerBase;
class VxLayeredMaterial;

/// The finish amounts of one renderer layer ID as shader inputs:
/// "glossiness<ID>" and "reflectivity<ID>" (no separator), float scalars of
/// the material. Made on first use of the ID, shared by every material and
/// kept for the life of the process.
struct QV_EXPORT FinishUniforms {
    Tintwork::Uniform glossiness;
    Tintwork::Uniform reflectivity;
};

/// The record of the layer ID, made under the table's lock when missing.
/// Safe from any thread; the reference stays valid for the process.
QV_EXPORT FinishUniforms& setUpFinishUniforms(std::int32_t layerID);
/// Points the handle at a new material uniform named word + decimal ID.
QV_EXPORT void setUpOneUniform(Tintwork::Uniform& uniform, const char* word, std::int32_t layerID);

/// (2 − 2g)·x + 2g − 1, built in a fixed node order with integer constants:
/// g = 0.5 keeps x, g = 1 gives 1.
QV_EXPORT Tintwork::VarT<Tintwork::Node> adjustShininessUp(const Tintwork::VarT<Tintwork::Node>& x,
                                                           const Tintwork::VarT<Tintwork::Node>& g);
/// 2g·x: g = 0.5 keeps x, g = 0 gives 0.
QV_EXPORT Tintwork::VarT<Tintwork::Node> adjustShininessDown(const Tintwork::VarT<Tintwork::Node>& x,
                                                             const Tintwork::VarT<Tintwork::Node>& g);

/// Raises the shininess towards 1 by the glossiness uniform of its layer ID,
/// after the operator it wraps. Its hash is its class name, then next's;
/// uniform values never enter it.
class QV_EXPORT ApplyGlossinessUp : public VxMaterialLayerOperator {
public:
    explicit ApplyGlossinessUp(std::int32_t layerID);
    void eval(const LayerContext& context, SurfaceProperties& surface) override;
    void eval(const LayerContext& context, Tintwork::VarT<Tintwork::Node>& value) override;
    void writeHash(KWHashWriteStream& out) override;

    const Tintwork::Uniform* uniform = nullptr;
    KWPtr<VxMaterialLayerOperator> next;
};

/// Lowers the shininess towards 0 by the glossiness uniform.
class QV_EXPORT ApplyGlossinessDown : public VxMaterialLayerOperator {
public:
    explicit ApplyGlossinessDown(std::int32_t layerID);
    void eval(const LayerContext& context, SurfaceProperties& surface) override;
    void eval(const LayerContext& context, Tintwork::VarT<Tintwork::Node>& value) override;
    void writeHash(KWHashWriteStream& out) override;

    const Tintwork::Uniform* uniform = nullptr;
    KWPtr<VxMaterialLayerOperator> next;
};

/// Scales both specular intensities by the reflectivity uniform.
class QV_EXPORT ApplyReflectivity : public VxMaterialLayerOperator {
public:
    explicit ApplyReflectivity(std::int32_t layerID);
    void eval(const LayerContext& context, SurfaceProperties& surface) override;
    void eval(const LayerContext& context, Tintwork::VarT<Tintwork::Node>& value) override;
    void writeHash(KWHashWriteStream& out) override;

    const Tintwork::Uniform* uniform = nullptr;
    KWPtr<VxMaterialLayerOperator> next;
};

/// A layer that shades nothing and runs its operators; not affected by bump.
class QV_EXPORT DummyMaterialLayer : public VxMaterialLayer {
public:
    explicit DummyMaterialLayer(std::intptr_t sourceID);
    ~DummyMaterialLayer() override;

    void addOperator(const KWPtr<VxMaterialLayerOperator>& op);
    /// Runs the operators in order. @throws KWNullPointerException for an
    /// empty entry.
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;
    void executeOperators(const LayerContext& context, SurfaceProperties& surface);

    std::vector<KWPtr<VxMaterialLayerOperator>> operators;
};

/// The normal back to the one before bump mapping.
QV_EXPORT KWPtr<VxMaterialLayerOperator> QVMakeUndoBumpOperator();
/// Dims the specular light summed so far by the largest Fresnel factor of
/// the lit lights (lights of the unset kind skipped).
QV_EXPORT KWPtr<VxMaterialLayerOperator> QVMakeFinishFresnelOperator();

/// The topmost specular layer of the material and the specular layers below
/// it in the same unbroken run of one source, topmost first.
QV_EXPORT void findSpecularLayers(const VxLayeredMaterial& material, std::vector<SpecularMaterialLayerBase*>& out);

/// Polish: the glossiness and reflectivity operators on every specular layer
/// of the top run (the description's layers appended first when there is
/// none). G, R, O are fractions. @throws KWNullPointerException without a
/// renderer material.
QV_EXPORT void appendPolishToMaterial(const QVMaterialCompoundLayer& finish,
                                      QVMaterialLayerBase::LayeredMaterialInfo& info,
                                      const rt::PropertyList& descriptions, double glossiness, double reflectivity,
                                      double opacity);
/// One specular layer: nothing for O below 0.00001; else a carrier layer on
/// top whose ID names the uniforms, the glossiness operator (down for
/// G ≤ 0.5) and the reflectivity operator wrapped around the layer's own.
QV_EXPORT void attachPolish(const QVMaterialCompoundLayer& finish, SpecularMaterialLayerBase& layer,
                            VxLayeredMaterial& material, double glossiness, double reflectivity, double opacity);
/// Enamel: a carrier undoing the bump below the bump-affected group, the
/// description's layers, then on the top specular layer the reflectivity,
/// a solid highlight of the colour, shininess G and the Fresnel operator.
/// A description whose top layer is no specular layer, or O below 0.00001,
/// stops after the description's layers.
QV_EXPORT void appendEnamelToMaterial(const QVMaterialCompoundLayer& finish,
                                      QVMaterialLayerBase::LayeredMaterialInfo& info,
                                      const rt::PropertyList& descriptions, double glossiness,
                                      const KWWorkingColor& highlight, double reflectivity, double opacity);
