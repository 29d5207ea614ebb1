#pragma once

#include <Vantrix/VantrixExport.h>

#include <vector>

namespace Rasterine {
class GL;
}

/// Helpers of the solid renderer shared with the materials.
class VX_EXPORT VxSolidUtils {
public:
    /// The GL name of the jitter texture of the current context's virtual
    /// screen (and share group): 256 × 256 RGBA32F texels, each a random unit direction and a
    /// random number in [0, 1], filtered linearly. Made once per virtual
    /// screen and share group and kept for the life of the process.
    static unsigned getJitterTexture(Rasterine::GL& gl);
    /// The texels of the jitter texture, row by row (four floats each).
    static const std::vector<float>& jitterTexels();

    static constexpr int kJitterSize = 256;
};
