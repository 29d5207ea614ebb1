#pragma once

#include <Vantrix/VxNbGradientSphereShader.h>

/// The gradient-environment node the gradient sphere draws with.
class VX_EXPORT VxNbGradientSphere : public VxNbGradientSphereShader {
public:
    VxNbGradientSphere();
    ~VxNbGradientSphere() override;
};
