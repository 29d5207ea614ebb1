// The flattened layer's image: which attribute each of the four passes
// draws, which glyphs a scrolling or crawling window leaves out, the
// passes themselves joined into one node, and the layer's domain.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXNimbrelNode.h>
#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxClipSet.h>
#include <Vantrix/VxImagePolygon.h>

#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBOptions.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/nodes/NBGLMultiBlend.h>
#include <nimbrel/nodes/NBXForm.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelPercent.h>
#include <pictora/RSNimbrel.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

// Returns an attribute number: 0 face, 1 outline, 2 glow, 3 drop shadow, the order kFolders also
// uses. With outline 0 and glow 1, row 1 applies: pass 2 draws the face and pass 3 puts the glow
// over it.
unsigned TXTextLayout::attributeForPass(unsigned pass, int outlineOrder, int glowOrder)
{
    // Back to front; the drop shadow is always at the back.
    static constexpr unsigned kOrders[4][4] = {
        {3, 1, 2, 0}, // outline 0, glow 0
        {3, 1, 0, 2}, // outline 0, glow 1
        {3, 2, 0, 1}, // outline 1, glow 0
        {3, 0, 1, 2}, // any other pair
    };
    int row = 3;
    if (outlineOrder == 0 && glowOrder == 0)
        row = 0;
    else if (outlineOrder == 0 && glowOrder == 1)
        row = 1;
    else if (outlineOrder == 1 && glowOrder == 0)
        row = 2;
    // The mask keeps the column inside the table, so pass 4 would read as pass 0.
    return kOrders[row][pass & 3u];
}

// The box is widened on both sides by the blur and the extra width, then moved to the glyph's
// position. With left 0, a box from -5 to 5, blur 2, extra 1 and px -9, the right reach is -1, so
// the glyph is outside. The comparisons are strict: a glyph that just touches an edge is kept.
bool TXTextLayout::isOutsideWindow(bool crawl, const KWRect<double>& b, double gx, double gy, double extra, double px,
                                   double py, double left, double right, double top, double bottom)
{
    if (crawl)
        return left > b.x + b.width + gx + extra + px || b.x - gx - extra + px > right;
    return b.y - gy - extra + py > top || bottom > b.y + b.height + gy + extra + py;
}

// --- The layer's image -------------------------------------------------------------------------------

namespace {

using NimbrelLock = std::lock_guard<QVLockingGroupMutex>;

// A style that lacks the folder counts as having it off.
bool styleFolderOn(const TXTextStyle& style, std::uint32_t id)
{
    QVChannelBase* folder = style.getRootChannel()->getChildWithID(id);
    return folder && folder->isEnabled(false, true);
}

// Indexed by attribute number, so the order must agree with attributeForPass and with the switches
// on attribute below.
constexpr std::uint32_t kFolders[TXTextLayout::kNumAttributes] = {
    TXTextStyle::kFaceFolderID, TXTextStyle::kOutlineFolderID, TXTextStyle::kGlowFolderID,
    TXTextStyle::kDropShadowFolderID};

/// A render-parameter copy whose transforms stop at the layer.
QVRenderParams localCopy(const QVRenderParams& params)
{
    QVRenderParams copy(params);
    QVRenderState state = params.getRenderState();
    state.setLocalOnly(true);
    copy.setState(state);
    return copy;
}

/// p mapped by m with the projective divide.
KWVector3<double> mapPoint(const KWMatrix44Tmpl<double>& m, double x, double y)
{
    return m.transform(KWVector3<double>(x, y, 0.0));
}

/// The extent of n points mapped by m.
struct MappedExtent {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

MappedExtent mappedExtent(const KWMatrix44Tmpl<double>& m, const KWVector2<double>* points, std::size_t n)
{
    MappedExtent e;
    for (std::size_t i = 0; i < n; ++i) {
        const KWVector3<double> p = mapPoint(m, points[i].x, points[i].y);
        // The first point sets all four edges, which keeps the zero defaults out of the result:
        // points at x 5 and 9 give 5 to 9, not 0 to 9.
        e.x0 = i == 0 ? p.x : std::min(e.x0, p.x);
        e.y0 = i == 0 ? p.y : std::min(e.y0, p.y);
        e.x1 = i == 0 ? p.x : std::max(e.x1, p.x);
        e.y1 = i == 0 ? p.y : std::max(e.y1, p.y);
    }
    return e;
}

std::array<KWVector2<double>, 4> cornersOf(const KWRect<double>& r)
{
    return {KWVector2<double>(r.x, r.y), KWVector2<double>(r.x + r.width, r.y),
            KWVector2<double>(r.x + r.width, r.y + r.height), KWVector2<double>(r.x, r.y + r.height)};
}

/// An extent truncated to integers, each edge on its own.
KWRect<int> truncatedBox(const MappedExtent& e)
{
    // The width is the difference of the two truncated edges, not the truncated width. Edges 1.6
    // and 4.2 become 1 and 4, so the width is 3, where truncating 2.6 would give 2.
    const int ix = static_cast<int>(e.x0), iy = static_cast<int>(e.y0);
    return KWRect<int>(ix, iy, static_cast<int>(e.x1) - ix, static_cast<int>(e.y1) - iy);
}

/// The bounding box of r's corners mapped by m, truncated to integers.
KWRect<int> mappedBox(const KWMatrix44Tmpl<double>& m, const KWRect<double>& r)
{
    const auto corners = cornersOf(r);
    return truncatedBox(mappedExtent(m, corners.data(), corners.size()));
}

/// The bounds of r's corners mapped by the four-corner matrix f (r itself
/// when f is the identity).
KWRect<double> pinnedBox(const KWMatrix44Tmpl<double>& f, const KWRect<double>& r)
{
    if (f == KWMatrix44Tmpl<double>())
        return r;
    const auto corners = cornersOf(r);
    const MappedExtent e = mappedExtent(f, corners.data(), corners.size());
    return KWRect<double>(e.x0, e.y0, e.x1 - e.x0, e.y1 - e.y0);
}

// A negative width or height marks an empty box, which adds nothing; a box of zero size is not
// empty and still counts. Starting from an empty box, the first real one is taken over whole, so
// the origin is not drawn into the union.
void unite(KWRect<int>& into, const KWRect<int>& r)
{
    if (r.width < 0 || r.height < 0)
        return;
    if (into.width < 0 || into.height < 0) {
        into = r;
        return;
    }
    const int x0 = std::min(into.x, r.x), y0 = std::min(into.y, r.y);
    const int x1 = std::max(into.x + into.width, r.x + r.width), y1 = std::max(into.y + into.height, r.y + r.height);
    into = KWRect<int>(x0, y0, x1 - x0, y1 - y0);
}

// The plane's z term is left out because the points lie at z 0. Only the sign and the ratio of two
// results are used, so the plane need not be normalised. Negative means behind.
double planeSide(const KWVector4<double>& plane, double x, double y)
{
    return plane.x * x + plane.y * y + plane.w;
}

/// b in glyph space (z 0), seen through the planes (already in glyph
/// space) and mapped by m: nothing when wholly behind one plane, the
/// clipped polygon's bounds when cut, else b's mapped box.
KWRect<int> clippedBox(const KWRect<double>& b, const std::vector<KWVector4<double>>& planes,
                       const KWMatrix44Tmpl<double>& m)
{
    std::vector<KWVector2<double>> poly = {
        {b.x, b.y}, {b.x + b.width, b.y}, {b.x + b.width, b.y + b.height}, {b.x, b.y + b.height}};
    bool cut = false;
    for (const KWVector4<double>& plane : planes) {
        int behind = 0;
        for (const auto& p : poly)
            behind += planeSide(plane, p.x, p.y) < 0.0;
        // All four corners behind one plane leave nothing to see. The size of -1 is the empty mark
        // that unite passes over.
        if (behind == 4)
            return KWRect<int>(0, 0, -1, -1);
        cut = cut || behind > 0;
    }
    if (!cut)
        return mappedBox(m, b);
    // Each plane in turn trims what the planes before it left. The cut is made in glyph space,
    // before m and its projective divide, so the part behind a plane never reaches the mapped
    // extent.
    for (const KWVector4<double>& plane : planes) {
        std::vector<KWVector2<double>> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const KWVector2<double>& a = poly[i];
            const KWVector2<double>& c = poly[(i + 1) % poly.size()];
            const double da = planeSide(plane, a.x, a.y), dc = planeSide(plane, c.x, c.y);
            if (da >= 0.0)
                out.push_back(a);
            // The edge crosses the plane, so the crossing point becomes a new corner. With da 3
            // and dc -1, t is 0.75, three quarters of the way from a to c. Exactly one of the two
            // is negative here, so the divisor cannot be zero.
            if ((da < 0.0) != (dc < 0.0)) {
                const double t = da / (da - dc);
                out.push_back({a.x + t * (c.x - a.x), a.y + t * (c.y - a.y)});
            }
        }
        poly.swap(out);
        // Several planes together can remove everything even though none of them had all four
        // corners behind it, so the first loop does not catch this case.
        if (poly.empty())
            return KWRect<int>(0, 0, -1, -1);
    }
    return truncatedBox(mappedExtent(m, poly.data(), poly.size()));
}

} // namespace

// Splits a blend with more layers than one tile accepts into a chain. Each new node takes the one
// before it as input 0, then goes on with the next layers in order. With a limit of N and N + 1
// layers, the first node takes N and the second takes that node and the last layer. A blend within
// the limit is returned as it is.
NBRef<NBNode> TXTextLayout::foldBlend(NBGLMultiBlend& blend)
{
    const std::vector<int> order = blend.GetOrder();
    if (order.size() <= static_cast<std::size_t>(NBTile::kMaxInputs))
        return NBRef<NBNode>(&blend);
    NBRef<NBGLMultiBlend> current;
    int next = 0;
    for (const int i : order) {
        if (!current || next == NBTile::kMaxInputs) {
            NBRef<NBGLMultiBlend> fresh = NBMakeRef<NBGLMultiBlend>();
            // The same setting getNimbrel gives the blend it starts from, so every node of the
            // chain carries it.
            fresh->SetParameter(5, 1.0f, 0.0f, 0.0f, 0.0f);
            next = 0;
            // The nodes so far lie beneath the new layers, so they must go in first, at full
            // opacity. This uses up one input, which leaves each later node one fewer for layers
            // of its own.
            if (current)
                fresh->set(next++, NBRef<NBNode>(current.get()), kNBBlendOver, 1.0f, 0);
            current = fresh;
        }
        const NBGLMultiBlend::Layer& layer = blend.GetLayers()[static_cast<std::size_t>(i)];
        current->set(next++, blend.GetInput(i), layer.op, layer.opacity, 0);
    }
    return NBRef<NBNode>(current.get());
}

KWMatrix44Tmpl<double> TXTextLayout::calcObjectToEyeTransform(VxAgent&) const
{
    return KWMatrix44Tmpl<double>();
}

// Tells whether colour or opacity can change by keyframes, by behaviours on the channels, or by
// text sequence behaviours. The colour tests count only for colour source 0; the opacity tests
// count for every source.
bool TXTextLayout::isColorAnimated(const QVChannelColorNoAlpha& color, const QVChannelPercent& opacity,
                                   unsigned colorSource, unsigned colorSequenceID, unsigned opacitySequenceID) const
{
    const QVChannel* components[3] = {&color.getRed(), &color.getGreen(), &color.getBlue()};
    if (colorSource == 0)
        for (const QVChannel* c : components)
            if (c->getNumberOfKeyframes() > 0)
                return true;
    if (opacity.getNumberOfKeyframes() > 0)
        return true;
    if (colorSource == 0)
        for (const QVChannel* c : components)
            if (QVBehavior::IsChannelAffectedByBehaviors(c, false))
                return true;
    if (QVBehavior::IsChannelAffectedByBehaviors(&opacity, false))
        return true;
    constexpr unsigned kGlyphOpacityID = 1044;
    for (QVBehavior* behavior : const_cast<TXTextLayout*>(this)->getBehaviors()) {
        if (!behavior)
            continue;
        if ((colorSource == 0 && behavior->isTextSequenceChannelEnabled(colorSequenceID, 0, 0)) ||
            behavior->isTextSequenceChannelEnabled(opacitySequenceID, 0, 0) ||
            behavior->isTextSequenceChannelEnabled(kGlyphOpacityID, 0, 0))
            return true;
        // A TXTextSequenceBehavior is also asked through its own isChannelEnabled, with the same
        // three IDs and the same colour source condition.
        if (const auto* old = dynamic_cast<const TXTextSequenceBehavior*>(behavior))
            if ((colorSource == 0 && old->isChannelEnabled(colorSequenceID)) ||
                old->isChannelEnabled(opacitySequenceID) || old->isChannelEnabled(kGlyphOpacityID))
                return true;
    }
    return false;
}

// Chooses the kind of layer node, fills it in passes that run back to front, then folds it or
// gives it its domain. The group mutex is held throughout, as the passes and getDOD share
// _glyphTransforms and the selected glyph map.
NBRef<NBNode> TXTextLayout::getNimbrel(QVRenderParams& params, std::vector<std::shared_ptr<TXTextObject>>&,
                                       VxAgent& agent)
{
    NimbrelLock lock(getGroupMutex());
    const int method = getLayoutMethod();
    const bool moving = method == kLayoutScroll || method == kLayoutCrawl;
    const CMTime& time = params.getTime();

    // Scrolling and crawling layers are always cropped to the paragraph bounds; a paragraph layer
    // only when it is flattened and its crop parameter is on.
    const bool crop = moving || (method == kLayoutParagraph && isFlattened() &&
                                 layerValue(kCropToMarginsID, kCMTimeZero) != 0.0);
    if (crop && agent.parent) {
        KWRect<double> r;
        getParagraphBounds(r);
        const KWMatrix44Tmpl<double> A = agent.getObjectToPixelTransform();
        VxImagePolygon polygon;
        const double xs[4] = {r.x, r.x + r.width, r.x + r.width, r.x};
        const double ys[4] = {r.y, r.y, r.y + r.height, r.y + r.height};
        for (int i = 0; i < 4; ++i)
            polygon.vertices().push_back(VxPolygon::PosEdge(mapPoint(A, xs[i], ys[i])));
        agent.outCrop(polygon);
    }

    const int quality = params.getTextRenderQuality();
    const bool gpu = !params.getRenderingTechnology().getIsCPU();
    NBRef<NBNode> layerNode;
    TXNimbrelNode* glyphNode = nullptr;
    // On the GPU, quality 0 gets a glyph node, and so does quality 2 while scrolling or crawling.
    // The rest, including everything on the CPU, gets a multi-blend: a plain paragraph at quality
    // 2 does, for example.
    if (gpu && (quality == 0 || (quality == 2 && moving))) {
        NBRef<TXNimbrelNode> node = NBMakeRef<TXNimbrelNode>(params.getWorkingColorSpace());
        node->quality = quality;
        glyphNode = node.get();
        layerNode = NBRef<NBNode>(node.get());
    } else {
        NBRef<NBGLMultiBlend> blend = NBMakeRef<NBGLMultiBlend>();
        blend->SetParameter(5, 1.0f, 0.0f, 0.0f, 0.0f);
        layerNode = NBRef<NBNode>(blend.get());
    }

    // The glyph positions of the render time serve every lookup of the
    // call; the scratch below lets them, the transforms, the fonts and the
    // sequence behaviours' influence records go on every way out.
    timeGlyphPropertiesMap()->preSelectGlyphMap(time);
    const double pan = layerValue(kPanPositionID, time);
    const double ticker = layerValue(kTickerPositionID, time);
    struct Scratch {
        TXTextLayout& layer;
        const CMTime& time;
        // The object is declared after the lock and so destroyed before it, which means the
        // clean-up still runs under the mutex. It also runs after the getDOD call below, which can
        // therefore still read _glyphTransforms.
        ~Scratch()
        {
            layer._glyphTransforms.reset();
            layer.clearFontCache();
            layer.timeGlyphPropertiesMap()->clearPreSelectedGlyphMap();
            for (QVBehavior* behavior : layer.getBehaviors())
                if (auto* sequence = dynamic_cast<TXSequenceBehavior*>(behavior))
                    sequence->clearInfluenceCache(time);
        }
    } scratch{*this, time};
    // Worked out once per glyph rather than once per pass. Scrolling and crawling layers leave the
    // map unset, and the passes then compute each transform when they need it, with the same
    // arguments.
    if (!moving && !_glyphTransforms) {
        _glyphTransforms = std::make_unique<std::map<std::uint32_t, KWMatrix44Tmpl<double>>>();
        const QVRenderParams local = localCopy(params);
        // Every non-null glyph gets an entry, even one that draws nothing, since the later lookups
        // use operator[] and would quietly insert an identity for a missing ID.
        for (const auto& glyph : _textObjects) {
            if (!glyph)
                continue;
            KWMatrix44Tmpl<double> m;
            glyph->getTransformMatrix(m, local, true, false, ticker, pan, nullptr);
            (*_glyphTransforms)[glyph->getID()] = m;
        }
    }

    // Runs on through all the passes without a reset, because it is the next free input of the one
    // shared node. Starting again at 0 would overwrite the inputs of the pass before.
    unsigned counter = 0;
    std::vector<std::shared_ptr<TXTextObject>> unused;
    for (unsigned pass = 0; pass < TXTextObject::kNumStyles; ++pass)
        buildNBNodesForLayer(pass, params, agent, layerNode, counter, unused);

    // Folding waits until the passes are done, as only then is the number of layers known.
    if (auto* blend = dynamic_cast<NBGLMultiBlend*>(layerNode.get()))
        layerNode = foldBlend(*blend);
    if (glyphNode) {
        const KWRect<int> d = getDOD(params, agent);
        glyphNode->SetDOD(NBRectMake4i(d.x, d.y, d.x + d.width, d.y + d.height));
    }
    return layerNode;
}

// Adds one pass to the shared node. For each glyph it finds the attribute due in this pass, drops
// it if it is off or outside the window, and otherwise builds its node and puts it at input
// counter.
void TXTextLayout::buildNBNodesForLayer(unsigned pass, QVRenderParams& params, VxAgent& agent,
                                        const NBRef<NBNode>& layerNode, unsigned& counter,
                                        std::vector<std::shared_ptr<TXTextObject>>&)
{
    const CMTime& time = params.getTime();
    const double pan = layerValue(kPanPositionID, time);
    const double ticker = layerValue(kTickerPositionID, time);
    const int quality = params.getTextRenderQuality();
    const bool gpu = !params.getRenderingTechnology().getIsCPU();
    KWMatrix44Tmpl<double> P;
    if (quality != 0 || !gpu)
        P = agent.getObjectToPixelTransform();
    // A layer turned edge-on or shrunk to almost nothing has no area to draw: a scale of 0.0001 on
    // both axes gives 1e-8 and ends the pass. On the GPU at quality 0, P stays the identity, the
    // value is 1 and the pass goes on.
    const double det = P(0, 0) * P(1, 1) - P(0, 1) * P(1, 0);
    if (det > -1e-7 && det < 1e-7)
        return;

    const double left = layerValue(kLeftMarginID, kCMTimeZero), right = layerValue(kRightMarginID, kCMTimeZero);
    const double top = layerValue(kTopMarginID, kCMTimeZero), bottom = layerValue(kBottomMarginID, kCMTimeZero);
    const int method = getLayoutMethod();
    const bool crawl = method == kLayoutCrawl, scroll = method == kLayoutScroll;
    const KWColorSpaceHandle& working = params.getWorkingColorSpace();
    const int workingID = static_cast<int>(KWColorSpaceCache::identifyColorSpace(working));
    const QVRenderParams copy = localCopy(params);
    // The window is moved against the motion instead of moving every glyph. With margins 0 and 100
    // and a ticker of 30 the window is -30 to 70, so a glyph at 80, which would show at 110, is
    // outside.
    const double leftEdge = left - ticker, rightEdge = right - ticker;
    const double bottomEdge = bottom - pan, topEdge = top - pan;
    auto* glyphNode = dynamic_cast<TXNimbrelNode*>(layerNode.get());
    auto* blend = dynamic_cast<NBGLMultiBlend*>(layerNode.get());
    const double aspect = getScenePixelAspectRatio();

    // What changes only with the style run.
    const TXTextStyleRun* lastRun = nullptr;
    bool first = true;
    double faceBlurX = 0.0, faceBlurY = 0.0;
    bool enabled[kNumAttributes] = {};
    TXTextObjectRenderProperties properties;
    properties.workingSpaceID = workingID;
    bool outlineFlag = false;

    for (const auto& glyph : _textObjects) {
        if (!glyph || !glyph->hasGlyph)
            continue;
        const TXTextStyleRun* run = glyph->styleRun;
        const TXTextStyle* style = run ? run->getStyle().get() : nullptr;
        // Only the last run is remembered, so a run that returns later in the list is read again.
        // When a run has no style the old values stay, but its glyphs are skipped below before
        // these are used.
        if (first || run != lastRun) {
            first = false;
            lastRun = run;
            if (style) {
                glyph->getFaceBlur(time, &faceBlurX, &faceBlurY);
                for (unsigned a = 0; a < kNumAttributes; ++a)
                    enabled[a] = styleFolderOn(*style, kFolders[a]);
                const unsigned source =
                    static_cast<unsigned>(style->getColorSourceChannel(0).getValueAsInt(kCMTimeZero));
                const QVChannelColorNoAlpha* color = style->getColorChannel(0);
                properties.colorAnimated =
                    color && isColorAnimated(*color, style->getOpacityChannel(0), source, 1008, 1009);
                if (color) {
                    properties.faceColor = color->getColorInColorSpace(time, working);
                    properties.colorSpaceID = static_cast<int>(KWColorSpaceCache::identifyColorSpace(working));
                }
            }
        }
        if (!style || glyph->isWhiteSpace || glyph->uniChar == u'\n' || glyph->glyphID == 65535)
            continue;
        // The layer's own orders override the styles' while enabled.
        const int outlineOrder = getOutlineOrder(*glyph);
        const int glowOrder = getGlowOrder(*glyph);
        // The orders are read per glyph, so two glyphs may draw different attributes in the same
        // pass.
        const unsigned attribute = attributeForPass(pass, outlineOrder, glowOrder);
        if (!enabled[attribute])
            continue;

        const bool fixedShadow = attribute == 3 && glyph->isDropShadowFixedSource(kCMTimeZero);
        // A fixed-source shadow in a crawl skips the window test and is built wherever its glyph
        // stands. In a scroll it is tested like the rest.
        if ((crawl || scroll) && !(crawl && fixedShadow)) {
            KWRect<double> b = glyph->getScaledImageBounds(copy.getRenderState());
            double gx = 0.0, gy = 0.0, extra = 0.0;
            switch (attribute) {
            case 0: gx = faceBlurX; gy = faceBlurY; break;
            case 1:
                glyph->getOutlineBlur(time, &gx, &gy);
                extra = glyph->getOutlineWidth(time);
                break;
            case 2: {
                glyph->getGlowBlur(time, &gx, &gy);
                double sx = 1.0, sy = 1.0, ox = 0.0, oy = 0.0, px = 0.0, py = 0.0, pz = 0.0;
                glyph->getGlowScale(time, sx, sy, true);
                glyph->getGlowOffset(time, ox, oy, true);
                glyph->getPivot(&px, &py, &pz, time);
                // The glow scales about the glyph's pivot, then moves by its offset. A box from 10
                // to 20 with pivot 20, scale 2 and no offset becomes 0 to 20: the edge on the
                // pivot stays put.
                b = KWRect<double>((b.x - px) * sx + px + ox, (b.y - py) * sy + py + oy, b.width * sx,
                                   b.height * sy);
                break;
            }
            default: {
                glyph->getDropShadowBlur(time, &gx, &gy);
                double sx = 1.0, sy = 1.0;
                glyph->getDropShadowScale(time, sx, sy, true);
                const double d = glyph->getDropShadowDistance(time, true);
                const double a = glyph->getDropShadowAngle(time, true);
                // The shadow scales about the origin, not the pivot, and is then moved by its
                // distance along the angle, in radians. Only the x part takes the pixel aspect
                // ratio.
                b = KWRect<double>(b.x * sx + std::cos(a) * d * aspect, b.y * sy + std::sin(a) * d, b.width * sx,
                                   b.height * sy);
                break;
            }
            }
            const KWVector3<double> at = glyph->getPosition(time);
            if (isOutsideWindow(crawl, b, gx, gy, extra, at.x, at.y, leftEdge, rightEdge, topEdge, bottomEdge))
                continue;
        }

        // F pins the attribute by its four corners (the identity when
        // nothing is pinned, and always for scroll and crawl). Corners that
        // no projection reaches (a quad pinned flat) show nothing.
        KWMatrix44Tmpl<double> F;
        if (!crawl && !scroll && !glyph->getFourCornerMatrixForAttribute(&F, copy.getRenderState(), attribute))
            continue;
        KWMatrix44Tmpl<double> G;
        if (_glyphTransforms)
            G = (*_glyphTransforms)[glyph->getID()];
        else
            glyph->getTransformMatrix(G, copy, true, false, ticker, pan, nullptr);

        // Stays null for a multi-blend; the builders fill a record only where a glyph node will
        // hold it.
        std::shared_ptr<TXNimbrelGlyph> record;
        if (glyphNode)
            record = std::make_shared<TXNimbrelGlyph>();
        KWMatrix44Tmpl<double> unscale;
        NBRef<NBNode> node;
        switch (attribute) {
        case 0:
            node = buildNBNodeForFace(glyph, params, agent, record, counter, true, F, G, P, unscale, properties, false);
            break;
        case 1:
            node = buildNBNodeForOutline(glyph, params, agent, record, counter, true, F, G, P, unscale, outlineFlag,
                                         false);
            break;
        case 2: node = buildNBNodeForGlow(glyph, params, agent, record, counter, true, F, G, P, unscale, false); break;
        default:
            node = buildNBNodeForDropShadow(glyph, params, agent, record, counter, true, F, G, P, unscale, false);
            break;
        }
        // An attribute that yields no node leaves counter alone, so the inputs stay without gaps.
        if (!node)
            continue;
        // A fixed-source shadow is moved here for the multi-blend; a glyph
        // record already carries the move in its placement.
        if (fixedShadow && quality != 0 && !glyphNode) {
            const double d = glyph->getDropShadowDistance(time, true);
            const double a = glyph->getDropShadowAngle(time, true);
            KWMatrix44 shift;
            shift(0, 3) = std::cos(a) * d;
            shift(1, 3) = std::sin(a) * d;
            NBRef<NBXForm> xform = NBMakeRef<NBXForm>();
            xform->SetInput(0, node);
            xform->SetTransform(RSNimbrel::convertKWMatrix44(shift).get());
            node = NBRef<NBNode>(xform.get());
        }
        // The input and its record are added together, so input i always belongs to glyphs[i].
        // Adding one without the other would shift every later pair.
        if (glyphNode) {
            glyphNode->SetInput(static_cast<int>(counter), node);
            glyphNode->glyphs.push_back(record);
        } else if (blend) {
            // Face and outline cover what lies beneath them, while glow and drop shadow are added
            // to it.
            blend->set(static_cast<int>(counter), node, attribute < 2 ? kNBBlendOver : kNBBlendAdd, 1.0f, 0);
        }
        ++counter;
    }
}

// Gives the layer's box in pixels and keeps it in _cachedDOD. getNimbrel calls this with the group
// mutex already held, so the mutex must let the same thread lock it again.
KWRect<int> TXTextLayout::getDOD(const QVRenderParams& params, VxAgent& agent, bool* infinite)
{
    if (infinite)
        *infinite = false;
    const KWMatrix44Tmpl<double> A = agent.getObjectToPixelTransform();
    const int method = getLayoutMethod();
    NimbrelLock lock(getGroupMutex());
    // A moving layer's domain is its paragraph box, wherever the glyphs happen to be, so it does
    // not change as they pass through.
    if (method == kLayoutScroll || method == kLayoutCrawl) {
        KWRect<double> r;
        getParagraphBounds(r);
        _cachedDOD = mappedBox(A, r);
        return _cachedDOD;
    }
    // The transforms stop at the layer, on a copy: the caller's parameters
    // keep their scope.
    const QVRenderParams copy = localCopy(params);
    const QVRenderState& state = copy.getRenderState();
    const VxClipSet& clips = agent.getObjectClipPlanes();
    const CMTime& time = params.getTime();
    const double aspect = getScenePixelAspectRatio();
    // Starts empty, so a layer with nothing to show returns a box of negative size.
    KWRect<int> result(0, 0, -1, -1);
    for (const auto& glyph : _textObjects) {
        if (!glyph || !glyph->hasGlyph)
            continue;
        KWMatrix44Tmpl<double> G;
        if (_glyphTransforms)
            G = (*_glyphTransforms)[glyph->getID()];
        else
            glyph->getTransformMatrix(G, copy, true, true, 0.0, 0.0, nullptr);
        std::vector<KWVector4<double>> planes;
        // Multiplying the plane by G moves it into glyph space, so the corners can be tested there
        // without being transformed first.
        for (int i = 0; i < clips.count(); ++i)
            planes.push_back(G.transform_row(clips.plane(i)));
        const KWMatrix44Tmpl<double> AG = A * G;
        for (unsigned attribute = 0; attribute < kNumAttributes; ++attribute) {
            KWRect<double> b;
            glyph->getImageBoundsOfAttribute(&b, state, attribute, true, true, false, 0.0, 0.0, 1.0, 1.0);
            if (b.width < 0.0 || b.height < 0.0)
                continue;
            // A pinned attribute reaches where its four corners take it.
            KWMatrix44Tmpl<double> F;
            glyph->getFourCornerMatrixForAttribute(&F, state, attribute);
            b = pinnedBox(F, b);
            KWRect<int> r = clippedBox(b, planes, AG);
            // The shift comes after clipping, in whole pixels: distance 10.7 at angle 0 and aspect
            // 1 moves the box by 10. An empty box keeps its negative size when moved, so unite
            // still passes over it.
            if (attribute == 3 && glyph->isDropShadowFixedSource(kCMTimeZero)) {
                const double d = glyph->getDropShadowDistance(time, true);
                const double a = glyph->getDropShadowAngle(time, true);
                r.x += static_cast<int>(std::cos(a) * d * aspect);
                r.y += static_cast<int>(std::sin(a) * d);
            }
            unite(result, r);
        }
    }
    _cachedDOD = result;
    return result;
}
