#pragma once

#include <Vantrix/VxNbReflectionShader.h>

/// The reflection node of the reflection filter: as its shader, but the
/// output is confined to the layer (input 0): input 1's domain yields the
/// layer's domain, and both inputs are needed only where the layer is.
class VX_EXPORT VxNbReflection : public VxNbReflectionShader {
public:
    VxNbReflection();
    ~VxNbReflection() override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
