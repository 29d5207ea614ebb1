#pragma once

#include <Vantrix/VantrixExport.h>

namespace Tintwork {
class SamplerNode;
}

/// Answers, for a material's opacity test, whether the texture bound to a
/// sampler is fully opaque.
class VX_EXPORT VxTextureEvaluator {
public:
    virtual ~VxTextureEvaluator() = default;
    virtual bool isTextureOpaque(const Tintwork::SamplerNode* sampler) const = 0;
};
