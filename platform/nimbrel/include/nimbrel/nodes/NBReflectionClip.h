#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 0 faded with distance from a reflecting plane: with c = (x + 0.5,
/// y + 0.5, 1), t = (p0 . c) / (p1 . c) (parameters 0 and 1 are rows of a
/// projective map; p1 defaults to (0, 0, 1)), the pixel is scaled by
/// clamp(1 - t, 0, 1) ^ e, e = parameter 2's x (default 1). t <= 0 keeps the
/// pixel; t >= 1 clears it.
class NB_EXPORT NBReflectionClip : public NBNode {
public:
    NBReflectionClip();
    float FadeAt(double x, double y) const;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBReflectionClip"; }
};
