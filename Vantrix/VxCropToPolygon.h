#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBRef.h>

class NBNode;
class NBRenderer;
class VxImagePolygon;

/// Shows node only inside the polygon (pixel space), optionally blended over
/// a background. A polygon that is exactly the whole-pixel rectangle it
/// covers (mode 0, opacity 1) gives a plain crop node; any other polygon is
/// cut with a band 1.7 pixels wide across each edge of kind 0 and hard
/// along edges of any other kind (a pixel is in or out by its centre). The
/// edge flag asks for anti-aliased edges at all. A renderer that renders the
/// edge nodes (or none) gets them; any other rasterises the band geometry
/// with the edge texture; both give the same coverage. With `readWithinBox`
/// the node is asked for no more than the polygon's box grown by the reach
/// of filtering, whatever the cut is asked for.
VX_EXPORT NBRef<NBNode> cropToPolygon(NBRenderer* renderer, const NBRef<NBNode>& node, const VxImagePolygon& polygon,
                                      bool edgeFlag, const NBRef<NBNode>& background, int blendMode,
                                      float blendingGamma, double opacity, bool unused, bool preserveOpacity,
                                      bool readWithinBox = false);

/// The long form with no background, mode 0, gamma 1 and opacity 1.
VX_EXPORT NBRef<NBNode> cropToPolygon(NBRenderer* renderer, const NBRef<NBNode>& node, const VxImagePolygon& polygon,
                                      bool edgeFlag, bool unused, bool preserveOpacity);
