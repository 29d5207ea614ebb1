#pragma once

#include <Vantrix/Shading/VxMaterialLayer.h>
#include <Vantrix/Shading/VxMaterialLayerOperator.h>

#include <kernwell/KWPtr.h>

/// An unlit colour ("color" or the texture, times "diffuseIntensity", its
/// alpha "diffuseAlpha") composited over the lit diffuse result below,
/// hiding or keeping the highlight by the operator; in edge mode only at
/// the silhouette (or, inverted, only where the surface faces the viewer),
/// with "shininess" the threshold on the cosine to the eye.
class VX_EXPORT FlatMaterialLayer : public VxMaterialLayer {
public:
    class VX_EXPORT LayerOperator : public VxMaterialLayerOperator {
    public:
        explicit LayerOperator(FlatMaterialLayer* owner) : owner(owner) {}
        using VxMaterialLayerOperator::eval;

    protected:
        FlatMaterialLayer* owner;
    };
#define VX_FLAT_OPERATOR(Name)                                                                                        \
    class VX_EXPORT Name : public LayerOperator {                                                                      \
    public:                                                                                                            \
        using LayerOperator::LayerOperator;                                                                            \
        using LayerOperator::eval;                                                                                     \
        void eval(const LayerContext& context, SurfaceProperties& surface) override;                                   \
    };
    /// The flat colour alone; no highlight.
    VX_FLAT_OPERATOR(Replace)
    /// The flat colour over the lit colour; the highlight hidden by its alpha.
    VX_FLAT_OPERATOR(Over)
    /// The multiply composite; the highlight becomes the flat colour by its alpha.
    VX_FLAT_OPERATOR(Multiply)
    /// The add composite, alpha at most 1; the highlight kept.
    VX_FLAT_OPERATOR(Add)
#undef VX_FLAT_OPERATOR

    explicit FlatMaterialLayer(std::intptr_t sourceID);
    ~FlatMaterialLayer() override;

    /// The flat colour: the texture or "color", rgb times "diffuseIntensity",
    /// all times "diffuseAlpha".
    static Var sampleLayerColor(const VxLayeredMaterial& material, const VxMaterialLayerUniform& uniforms);
    /// Sets opaque for "diffuseAlpha" 1 outside edge mode and not only where
    /// opaque, unless a bound texture is not opaque; never clears it.
    void isOpaque(bool& opaque, VxLayeredMaterial* material, const VxTextureEvaluator* evaluator) const override;
    /// Runs the operator, then the edge mode. @throws KWNullPointerException
    /// without an operator.
    void computeColor(const LayerContext& context, SurfaceProperties& surface) override;
    /// The base's hash, the class name, the operator's and the two switches.
    void writeHash(KWHashWriteStream& out) override;

    KWPtr<VxMaterialLayerOperator> blendOperator;
    bool edgeMode = false;
    bool invertEdge = false;
    /// The highlight after and before the operator ran (during a build).
    Var specularAfter;
    Var specularBefore;
};
