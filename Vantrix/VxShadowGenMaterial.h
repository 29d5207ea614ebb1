#pragma once

#include <Vantrix/VxMaterial.h>

/// The material every object is drawn with into a light's shadow map: it
/// writes the fragment's window depth plus a slope- and depth-scaled bias,
/// as grey, whatever the object's own material.
class VX_EXPORT VxShadowGenMaterial : public VxMaterial {
public:
    VxShadowGenMaterial();
    ~VxShadowGenMaterial() override;

    /// The same for every instance, so all share one program per context.
    KWHash128 getHash() const override;
    /// Position = modelViewProjectionMatrix × vertex; colour (d, d, d, 1)
    /// with d = z + 4 |∇z| z + 0.125 (1 − z)² and z the window depth.
    KWPtr<Tintwork::Program> makeProgram(const VxContext& context) override;
    /// Shadow maps are drawn without transparency.
    bool isOpaque(const VxTextureEvaluator* evaluator) const override;
};
