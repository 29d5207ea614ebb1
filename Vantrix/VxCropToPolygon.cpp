/*
 * Chooses how to cut a node to a polygon and wires up the nodes that do it. An upright rectangle
 * lying on whole pixels, with mode 0 and opacity 1, becomes a crop. Other polygons go through a
 * filtered outline, which yields edge nodes if the renderer supports them or is null, and a
 * rasterizer fed with the erfc texture if not. The short overload forwards to the long one with
 * neutral blending.
 */
#include <Vantrix/VxCropToPolygon.h>

#include <Vantrix/VxBlender.h>
#include <Vantrix/VxEdgeTexture.h>
#include <Vantrix/VxFilteredPolygon.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxNbEdge.h>
#include <Vantrix/VxNbEdgeMask.h>
#include <Vantrix/VxNbEdgeMix.h>
#include <Vantrix/VxNbEdgeNodeFragment.h>
#include <Vantrix/VxNbEdgeNodeWithXFormFragment.h>

#include <kernwell/KWRect.h>

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRenderer.h>
#include <nimbrel/nodes/NBCrop.h>
#include <nimbrel/nodes/NBGLNode.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kCropTol6 = 9.999999974752427e-7; // 1e-6f

// A NaN makes the comparison false, so a polygon with such a coordinate is not taken for a
// rectangle and goes on to the outline.
bool cropNear(double a, double b)
{
    return std::fabs(a - b) <= kCropTol6;
}

// Whether the four vertices form an axis-parallel rectangle, either winding.
bool cropIsAxisRectangle(const VxImagePolygon& p)
{
    if (p.size() != 4)
        return false;
    const auto& v = p.pos();
    // This order starts with a vertical edge, as in (0,0), (0,2), (3,2), (3,0): x agrees at 0, y
    // at 2, x at 3 and y at 0. The other order starts with a horizontal edge.
    const bool first = cropNear(v[0].x, v[1].x) && cropNear(v[1].y, v[2].y) && cropNear(v[2].x, v[3].x) &&
                       cropNear(v[3].y, v[0].y);
    const bool second = cropNear(v[0].y, v[1].y) && cropNear(v[1].x, v[2].x) && cropNear(v[2].y, v[3].y) &&
                        cropNear(v[3].x, v[0].x);
    return first || second;
}

} // namespace

NBRef<NBNode> cropToPolygon(NBRenderer* renderer, const NBRef<NBNode>& node, const VxImagePolygon& polygon,
                            bool edgeFlag, const NBRef<NBNode>& background, int blendMode, float blendingGamma,
                            double opacity, bool, bool preserveOpacity, bool readWithinBox)
{
    // A polygon that is exactly its whole-pixel rectangle: a plain crop.
    if (blendMode == 0 && opacity == 1.0 && cropIsAxisRectangle(polygon)) {
        const auto& v = polygon.pos();
        // Vertices 0 and 2 are opposite corners in both orders, so their minimum and absolute
        // difference give the rectangle whatever the winding.
        const double x = std::min(v[0].x, v[2].x), y = std::min(v[0].y, v[2].y);
        const double w = std::fabs(v[2].x - v[0].x), h = std::fabs(v[2].y - v[0].y);
        const KWRect<int> b = polygon.getDOD(0.0);
        // The box has integer sides, so a rectangle starting at x = 0.5 is at least half a pixel
        // off and falls through to the anti-aliased cut.
        if (cropNear(x, b.x) && cropNear(y, b.y) && cropNear(w, b.width) && cropNear(h, b.height)) {
            NBRef<NBNode> crop(new NBCrop(b.x, b.y, b.x + b.width, b.y + b.height));
            crop->SetInput(0, node.get());
            return crop;
        }
    }
    // Nothing can be preserved over nothing.
    const double effective = !background && preserveOpacity ? 0.0 : opacity;
    // A blend mode means nothing without a background, so it drops to 0 and the mix branch below
    // can count on having one.
    const int mode = background ? blendMode : 0;
    // The anti-aliased outline.
    VxFilteredPolygon filtered(polygon);
    filtered.pixelSpace = true;
    filtered.filter = edgeFlag;
    // A renderer that renders the edge nodes cuts with them.
    if (!renderer || renderer->SupportsEdgeNodes()) {
        NBRef<NBNode> cut;
        bool blendAfter = false;
        // Mode 48 blends inside the mix node, which takes the background and the mask as inputs,
        // so blendNodes must not run on its result.
        if (mode == 48) {
            NBRef<VxNbEdgeMix> mix = NBMakeRef<VxNbEdgeMix>();
            mix->SetInput(0, node.get());
            mix->SetInput(1, background.get());
            NBRef<VxNbEdgeMask> mask = filtered.makeEdgeMask();
            mix->SetInput(2, mask.get());
            cut = mix;
        } else {
            NBRef<VxNbEdge> edge = filtered.makeEdge();
            edge->SetInput(0, node.get());
            edge->setReadWithinBox(readWithinBox);
            cut = edge;
            blendAfter = static_cast<bool>(background);
        }
        // The opacity is applied once: here if nothing is blended afterwards, else by blendNodes.
        // Doing both would turn 0.5 into 0.25.
        const float p0 = effective < 1.0 && !blendAfter ? static_cast<float>(effective) : 1.0f;
        cut->SetParameter(0, p0, p0, p0, p0);
        if (background && mode != 48)
            return blendNodes(renderer, cut, background, static_cast<KWBlendMode>(blendMode), blendingGamma,
                              effective, false, preserveOpacity);
        return cut;
    }
    // Otherwise the band geometry is rasterised with the edge texture. The
    //    background is not an input here (no caller passes one).
    NBRef<NBGLNode> r = filtered.makeRasterizer(nullptr, renderer);
    r->SetInput(1, VxEdgeTexture::getNimbrelNode(renderer, VxEdgeTexture::erfc_filter).get());
    r->SetFlags(1, 4);
    NBRef<NBNode> fragment = background ? NBRef<NBNode>(NBMakeRef<VxNbEdgeMix>())
                                        : NBRef<NBNode>(NBMakeRef<VxNbEdgeNodeFragment>());
    r->addFragmentShader(fragment.get());
    NBRef<NBNode> xform = NBMakeRef<VxNbEdgeNodeWithXFormFragment>();
    r->enableXFormConcatenation(xform.get());
    r->enableInplaceBlending();
    r->setActiveShaderParameter(0, mode != 0 ? 1.0f : static_cast<float>(effective), 0.0f, 0.0f, 0.0f);
    r->SetInput(0, node.get());
    if (readWithinBox) {
        // The box is taken with a margin of 1, and one of negative width or height sets no read
        // limit.
        const KWRect<int> b = polygon.getDOD(1.0);
        if (b.width >= 0 && b.height >= 0)
            r->setInputReadLimit(VxNbEdge::boxReadLimit(NBRectMake4i(b.x, b.y, b.x + b.width, b.y + b.height)));
    }
    return r;
}

NBRef<NBNode> cropToPolygon(NBRenderer* renderer, const NBRef<NBNode>& node, const VxImagePolygon& polygon,
                            bool edgeFlag, bool unused, bool preserveOpacity)
{
    // readWithinBox keeps its default of false, so this form asks for no read limit.
    return cropToPolygon(renderer, node, polygon, edgeFlag, NBRef<NBNode>(), 0, 1.0f, 1.0, unused, preserveOpacity);
}
