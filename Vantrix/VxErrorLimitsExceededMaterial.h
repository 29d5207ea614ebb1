#pragma once

#include <Vantrix/VxMaterial.h>

#include <kernwell/KWVector4.h>

/// Stands in for a material that exceeds the GPU's limits: draws its objects in one
/// flat colour, so that the failure shows in the picture.
class VX_EXPORT VxErrorLimitsExceededMaterial : public VxMaterial {
public:
    VxErrorLimitsExceededMaterial();
    ~VxErrorLimitsExceededMaterial() override;

    KWHash128 getHash() const override;
    /// Position = modelViewProjectionMatrix × vertex; colour the constant `color`.
    KWPtr<Tintwork::Program> makeProgram(const VxContext& context) override;
    /// Always true, whatever the colour's alpha.
    bool isOpaque(const VxTextureEvaluator* evaluator) const override;

    /// (r, g, b, a), set by the creator.
    KWVector4<double> color{0, 0, 0, 1};
};
