#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>

#include <vector>

namespace Rasterine {
class GL;
}

class VxSceneObject;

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

    /// The box around every solid below scene (the scene's own transform
    /// included) under m; empty when there is none.
    static KWBox<double> getBoundsOfGeometry(VxSceneObject* scene,
                                             const KWMatrix44Tmpl<double>& m = KWMatrix44Tmpl<double>());
};
