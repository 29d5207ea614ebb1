#pragma once

#include <Vantrix/VxNbBackgroundGeneratorShader.h>

/// The constant-colour node the solid source draws with.
class VX_EXPORT VxNbBackgroundGenerator : public VxNbBackgroundGeneratorShader {
public:
    VxNbBackgroundGenerator();
    ~VxNbBackgroundGenerator() override;
};
