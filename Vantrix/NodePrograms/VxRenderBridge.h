#pragma once

// Until the render parameters carry the camera, the effect-skip flag and the
// blending gamma, and the image-graph helpers their blur and blend-mode
// entries, the sources reach those through these few inline forwards, so
// that switching them over touches this file only. Internal to the renderer.

#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWBlend.h>

#include <nimbrel/nodes/NBBlendOperators.h>
#include <nimbrel/nodes/NBBlur.h>

#include <cmath>

class VxCamera;

namespace VxRenderBridge {

/// The render's camera; none yet.
inline VxCamera* camera(const VxRenderParameters&) { return nullptr; }
/// Whether effect filters return their input unchanged (shadow passes).
inline bool overrideRenderCamera(const VxRenderParameters&) { return false; }
inline float blendingGamma(const VxRenderParameters&) { return 1.0f; }
/// A blur node of the two radii; input 0 unset.
inline NBRef<NBNode> createBlurNode(float rx, float ry) { return NBRef<NBNode>(new NBBlur(rx, ry)); }
/// Whole pixels a blur of radius r reaches beyond its input.
inline int getBlurExtent(float r)
{
    return static_cast<int>(std::ceil(3.0 * (4.0 * std::pow(r + 1.0, 0.72) - 3.0)));
}
inline int convertPlexaBlendMode(KWBlendMode mode) { return NBBlendOperatorForMode(static_cast<int>(mode)); }

} // namespace VxRenderBridge
