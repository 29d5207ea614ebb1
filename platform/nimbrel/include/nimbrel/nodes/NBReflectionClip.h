#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 faded in with distance from a reflecting plane: parameters 0 and 1
/// are rows X and W of a projective map, each (m0, m1, m2, m3) applied to the
/// pixel centre c = (x + 0.5, y + 0.5, 0, 1) (W defaults to (0, 0, 0, 1)).
/// With t = (X . c) / (W . c) the pixel is scaled by clamp(t, 0, 1) ^ e,
/// e = parameter 2's x (default 1): t <= 0 clears the pixel, t >= 1 keeps it,
/// and so does W . c = 0 clear it.
class NB_EXPORT NBReflectionClip : public NBNode {
public:
    NBReflectionClip();
    float FadeAt(double x, double y) const;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBReflectionClip"; }
};
