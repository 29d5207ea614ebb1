#pragma once

#include <Vantrix/VxMaterial.h>

#include <kernwell/KWVector4.h>

/// Stands in for a material that failed to compile: draws its objects in one
/// flat colour, so that the failure shows in the picture.
class VX_EXPORT VxErrorCompileFailedMaterial : public VxMaterial {
public:
    VxErrorCompileFailedMaterial();
    ~VxErrorCompileFailedMaterial() override;

    KWHash128 getHash() const override;
    /// Position = modelViewProjectionMatrix × vertex; colour the constant `color`.
    KWPtr<Tintwork::Program> makeProgram(const VxContext& context) override;
    /// Always true, whatever the colour's alpha.
    bool isOpaque(const VxTextureEvaluator* evaluator) const override;

    /// (r, g, b, a), set by the creator.
    KWVector4<double> color{0, 0, 0, 1};
};
