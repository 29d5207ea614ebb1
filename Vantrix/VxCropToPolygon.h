#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBRef.h>

class NBNode;
class NBRenderer;
class VxImagePolygon;

/// Shows node only inside the polygon (pixel space), optionally blended over
/// a background. A polygon that is exactly the whole-pixel rectangle it
/// covers (mode 0, opacity 1) gives a plain crop node; any other polygon is
/// cut with exact area coverage per pixel, soft along edges of kind 0 and
/// hard (a pixel is in or out by its centre) along edges of any other kind.
/// The edge flag asks for anti-aliased edges at all.
VX_EXPORT NBRef<NBNode> cropToPolygon(NBRenderer* renderer, const NBRef<NBNode>& node, const VxImagePolygon& polygon,
                                      bool edgeFlag, const NBRef<NBNode>& background, int blendMode,
                                      float blendingGamma, double opacity, bool unused, bool preserveOpacity);

/// The long form with no background, mode 0, gamma 1 and opacity 1.
VX_EXPORT NBRef<NBNode> cropToPolygon(NBRenderer* renderer, const NBRef<NBNode>& node, const VxImagePolygon& polygon,
                                      bool edgeFlag, bool unused, bool preserveOpacity);
