#pragma once

#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/VxMaterialLayer.h>

#include <kernwell/KWPtr.h>

#include <vector>

/// The material of solid objects: a stack of layers (bottom first) whose
/// parameters are uniform values of the material (see VxMaterial).
class VX_EXPORT VxLayeredMaterial : public VxMaterial {
public:
    VxLayeredMaterial();
    ~VxLayeredMaterial() override;

    /// Puts the layer on top of the stack; its ID becomes the number of
    /// layers beneath it.
    void appendLayer(const KWPtr<VxMaterialLayer>& layer);
    const std::vector<KWPtr<VxMaterialLayer>>& getLayers() const { return layers; }

    /// The working colour space, the shadow switch and each layer's kind
    /// followed by its ID (layers with other IDs read other uniforms).
    KWHash128 getHash() const override;
    /// The layered shading program is not built yet.
    /// @throws KWUnsupportedOperationException "not implemented yet".
    KWPtr<Tintwork::Program> makeProgram(const VxContext& context) override;
    /// Whether any layer hides everything beneath it.
    bool isOpaque(const VxTextureEvaluator* evaluator) const override;
    /// The base listing, then the layers.
    void printMaterialDetails(std::ostream& out, int indent) const override;

    bool useShadows = false;

private:
    std::vector<KWPtr<VxMaterialLayer>> layers;
};
