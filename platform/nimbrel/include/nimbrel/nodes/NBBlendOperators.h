#pragma once

#include <nimbrel/NimbrelExport.h>
#include <nimbrel/core/NBVec.h>

/// One pixel of a blend: foreground `fg` over background `bg` with operator
/// `op` (NBBlendOperator; unknown numbers blend as over), the foreground's
/// opacity and the blending gamma (1 = blend the values as they are; g != 1
/// blends unpremultiplied colours raised to 1/g and raises the result to g).
/// Pixels are premultiplied. This is the formula every blend node's CPU and
/// GL paths compute.
NB_EXPORT NBVec4f NBBlendPixel(int op, const NBVec4f& bg, const NBVec4f& fg, float opacity, float gamma);

/// Luma of a premultiplied pixel (Rec. 709 weights), used by the luma
/// stencils and silhouettes.
NB_EXPORT float NBLuma(const NBVec4f& p);

/// The operator of a blend mode (the mode table of the base library):
/// modes 2-6 -> 10-14, 8-12 -> 15-19, 14-20 -> 20-26, 22, 23 -> 27, 28,
/// 25-29 -> 29-33, 31, 32 -> 34, 35, 48 -> 41, everything else -> 9.
NB_EXPORT int NBBlendOperatorForMode(int mode);
