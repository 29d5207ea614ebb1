#pragma once

#include <nimbrel/core/NBNode.h>

/// A 4x4 matrix applied to input 0's premultiplied pixels: parameters 0 to
/// 3 are the matrix columns, out = p.r * c0 + p.g * c1 + p.b * c2 + p.a * c3.
/// The default is the identity.
class NB_EXPORT NBColorMatrix : public NBNode {
public:
    NBColorMatrix();
    int RenderTile(NBTile* tile) override;
    const char* GetClassName() const override { return "NBColorMatrix"; }
};
