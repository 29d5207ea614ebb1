// The glyph attribute node builders: one glyph's face, outline, glow or
// drop shadow as one image-graph node, from the layer's image cache or
// rendered from the attribute's source at the cache scale, painted and
// placed.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/Nodes/NbcTXAlpha.h>
#include <Letterloom/Nodes/NbcTXColor.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXShaderRender.h>
#include <Letterloom/TXTextObjectRender.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>
#include <Letterloom/VxCachedGaussianBlur.h>

#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxRenderingTechnology.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWWorkingColor.h>
#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <nimbrel/nodes/NBXForm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// The tolerance is absolute, not relative to the size of the values compared. It serves for scale
// factors, matrix entries and the homogeneous w alike.
constexpr double kNodeTolerance = 1e-7;
// Layout methods that move glyphs past the region of interest over time.
constexpr int kNodeLayoutScroll = 3;
constexpr int kNodeLayoutCrawl = 4;
// From this version on the glow offset moves the glow whatever its colour
// source.
constexpr double kNodeGlowOffsetVersion = 4.0;

bool nodeNearZero(double v)
{
    return std::abs(v) < kNodeTolerance;
}

// Returns a borrowed pointer, null when the glyph has no style run or the run has no style.
// Callers have to test it before use.
const TXTextStyle* nodeStyleOf(const TXTextObject& glyph)
{
    return glyph.styleRun ? glyph.styleRun->getStyle().get() : nullptr;
}

// A missing style and a negative fill type both give 0. The clamp comes before the cast because -1
// turned straight into unsigned would be a huge number, which would then fail the kFillTexture
// range test in addNBColor and lose its fade.
unsigned nodeColorSourceOf(const TXTextObject& glyph, int attribute)
{
    const TXTextStyle* style = nodeStyleOf(glyph);
    return style ? static_cast<unsigned>(std::max(0, style->getFillType(attribute))) : 0u;
}

// The fill type alone is not enough: a glyph set to a texture fill whose style holds no texture
// for the attribute counts as untextured. The answer ends up in the record's hasTexture.
bool nodeHasTextureFill(const TXTextObject& glyph, int attribute)
{
    const TXTextStyle* style = nodeStyleOf(glyph);
    return style && style->getFillType(attribute) == TXTextStyle::kFillTexture && style->hasTexture(attribute);
}

// Relies on a default-constructed matrix being the identity, so that z and w pass through
// unchanged. The other matrix helpers and the default fields of NodeBuild rely on it too.
KWMatrix44Tmpl<double> nodeDiagonal(double sx, double sy)
{
    KWMatrix44Tmpl<double> m;
    m(0, 0) = sx;
    m(1, 1) = sy;
    return m;
}

// The offset sits in the last column, so points are column vectors and the rightmost factor of a
// product acts first. For example, nodeTranslation(5, 0) * nodeDiagonal(2, 2) takes x = 3 to 11,
// while the opposite order takes it to 16.
KWMatrix44Tmpl<double> nodeTranslation(double x, double y)
{
    KWMatrix44Tmpl<double> m;
    m(0, 3) = x;
    m(1, 3) = y;
    return m;
}

// Whether the image box b, grown by (gx, gy) on each side and mapped by m,
// misses the agent's region of interest altogether.
bool nodeCulled(VxAgent& agent, KWRect<double> b, double gx, double gy, const KWMatrix44Tmpl<double>& m)
{
    // Without a region of interest there is nothing to miss, so the glyph is kept.
    if (!agent.haveROI())
        return false;
    const KWRect<int>& roi = agent.getROI();
    // A negative size is read as no limit rather than as an empty region, so it keeps the glyph as
    // well.
    if (roi.width < 0 || roi.height < 0)
        return false;
    // The size grows by twice the margin because the origin moves back by one margin. A box at x =
    // 0 of width 10 with gx = 2 becomes x = -2, width 14.
    b = KWRect<double>(b.x - gx, b.y - gy, b.width + 2.0 * gx, b.height + 2.0 * gy);
    // Starting from inverted infinities lets the first corner set both ends of the range. The four
    // projected corners are enough to bound the image: with w positive at all of them, the mapped
    // box is a convex quadrilateral.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const double x : {b.x, b.x + b.width})
        for (const double y : {b.y, b.y + b.height}) {
            // The image lies in the plane z = 0, so the matrix's z column plays no part here or in
            // the two lines that divide by w.
            const double w = m(3, 0) * x + m(3, 1) * y + m(3, 3);
            // Dividing by a w near zero or below it would throw the corner far away or mirror it,
            // and the range would no longer enclose the image. Keeping the glyph is the cautious
            // answer.
            if (w <= kNodeTolerance)
                return false; // behind the eye: leave it to the renderer's clip
            const double px = (m(0, 0) * x + m(0, 1) * y + m(0, 3)) / w;
            const double py = (m(1, 0) * x + m(1, 1) * y + m(1, 3)) / w;
            x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
        }
    // Touching edges count as a miss. For a region from x = 0 with width 100, a box starting at
    // 100 is culled and one starting at 99.5 is kept.
    return x1 <= roi.x || y1 <= roi.y || x0 >= roi.x + roi.width || y0 >= roi.y + roi.height;
}

// What the four builders share: the cull, the cached or uncached image, the
// placement and the record. The attribute's own parts come in through the
// fields set by each builder.
struct NodeBuild {
    // The layer, glyph and agent are held by reference, so a NodeBuild must not outlive the
    // builder call that made it.
    TXTextLayout& layer;
    const std::shared_ptr<TXTextObject>& glyph;
    // The builder's own copy, since the layer's methods take the parameters by non-const
    // reference.
    QVRenderParams copy;
    VxAgent& agent;
    // 0 is the face, 1 the outline, 2 the glow and 3 the drop shadow. The number picks the style's
    // fill, the cache entry and the record's attribute, so a builder has to set it before any of
    // these is used.
    unsigned attribute = 0;
    // The glyph's growth for the cull, in its own units.
    double growX = 2.0, growY = 2.0;
    // The attribute's own part of the placement (glow offset, shadow
    // offset and scale) and its cull matrix's extra factor.
    KWMatrix44Tmpl<double> own;
    // The rightmost factor of the cull product, acting on the glyph's box before the four-corner
    // and glyph transforms.
    KWMatrix44Tmpl<double> cullOwn;
    // The leftmost factor, a move made after the pixel transform. It stays the identity except for
    // a drop shadow with a fixed source.
    KWMatrix44Tmpl<double> cullLeft;
    bool animated = false;

    NodeBuild(TXTextLayout& l, const std::shared_ptr<TXTextObject>& g, const QVRenderParams& p, VxAgent& a)
        : layer(l), glyph(g), copy(p), agent(a)
    {
    }

    // The render's working colour space: the colour nodes take their
    // components as they are, so attribute colours are converted into it.
    KWColorSpaceHandle workingSpace() const
    {
        // A render that names no working space falls back on linear Rec.709, so the colour
        // conversions below always have a valid target.
        const KWColorSpaceHandle& working = copy.getWorkingColorSpace();
        return working.isNull() ? KWColorSpaceCache::linearRec709() : working;
    }
    KWColor inWorkingSpace(const KWColor& color) const { return KWWorkingColor(color, workingSpace()).toColor(); }

    bool isCulled(const KWMatrix44Tmpl<double>& P, const KWMatrix44Tmpl<double>& G,
                  const KWMatrix44Tmpl<double>& F)
    {
        // Tested first, so for these two layouts the image bounds are not even computed.
        const int method = layer.getLayoutMethod();
        if (method == kNodeLayoutScroll || method == kNodeLayoutCrawl)
            return false;
        // At text render quality 0 the box is mapped by the agent's own object-to-pixel transform,
        // which can differ from the P handed to the builder.
        const KWMatrix44Tmpl<double> Pc =
            copy.getTextRenderQuality() != 0 ? P : agent.getObjectToPixelTransform();
        const KWRect<double> b = glyph->getImageBounds(copy.getRenderState());
        // Read from right to left: the attribute's own scale and offset, the four-corner
        // transform, the glyph transform, the pixel transform, and last a move in pixels.
        return nodeCulled(agent, b, growX, growY, cullLeft * Pc * G * F * cullOwn);
    }

    // The source pulled through a private agent whose pixel transform is
    // world; the agent takes over its colour space.
    NBRef<NBNode> pull(const KWPtr<VxImageSource>& source, const KWMatrix44Tmpl<double>& world, KWRect<int>* dod)
    {
        // A null node means there is nothing to draw, and the builders hand it on to their caller.
        if (!source || !agent.renderParameters)
            return NBRef<NBNode>();
        VxAgent inner(*agent.renderParameters, &world, true);
        // There is no Rec.709 fallback here, unlike in workingSpace(): without a working space the
        // private agent keeps its own requested space.
        const KWColorSpaceHandle& working = copy.getWorkingColorSpace();
        if (!working.isNull())
            inner.setRequestedColorSpace(working);
        // The actual colour space and the domain are results of this call, so both have to be read
        // from the private agent after it. The domain is in the pixels of world. Callers that
        // store or place the image ask for it, others pass null.
        NBRef<NBNode> node = inner.getNimbrel(source.get());
        agent.setActualColorSpace(inner.getActualColorSpace());
        if (dod)
            *dod = inner.getDOD();
        return node;
    }
};

} // namespace

// Compares against m(3, 3) times the identity, because a homogeneous matrix with a common factor
// still moves nothing: with 2 all along the diagonal, x becomes 2x / 2. A last entry near zero is
// refused, as it leaves nothing to divide by. nodeCachedImage uses the answer to leave out a
// needless transform node.
bool TXTextLayout::isScaledIdentity(const KWMatrix44Tmpl<double>& m)
{
    const double last = m(3, 3);
    if (nodeNearZero(last))
        return false;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (r == c ? std::abs(m(r, c) - last) >= kNodeTolerance : !nodeNearZero(m(r, c)))
                return false;
    return true;
}

// Adds at most one node. An animated plain colour gets the full colour node; failing that, a
// colour that is not opaque gets a fade by its alpha; otherwise the node comes back as it went in.
// A null node passes through, so callers may test the result afterwards.
NBRef<NBNode> addNBColor(NBRef<NBNode> node, const KWColor& color, unsigned colorSource, bool animated)
{
    if (!node)
        return node;
    const float a = color.getAlpha();
    if (colorSource == TXTextStyle::kFillColor && animated) {
        NBRef<NbcTXColor> paint = NBMakeRef<NbcTXColor>();
        paint->SetInput(0, node.get());
        paint->SetParameter(0, color.getRed(), color.getGreen(), color.getBlue(), a);
        return NBRef<NBNode>(paint.get());
    }
    // The comparison with 1 is exact, so an opaque colour costs no extra node. An animated texture
    // fill also arrives here, since the branch above takes plain colours alone.
    if (a != 1.0f && colorSource <= TXTextStyle::kFillTexture) {
        NBRef<NbcTXAlpha> fade = NBMakeRef<NbcTXAlpha>();
        fade->SetInput(0, node.get());
        fade->SetParameter(0, color.getRed(), color.getGreen(), color.getBlue(), a);
        return NBRef<NBNode>(fade.get());
    }
    return node;
}

namespace {

// The clip distance of a placement node in a render that asks for
// high-quality resampling.
constexpr float kNodePlacementClipDistance = 0.001f;

// Whether a and b are equal within the builders' tolerance.
bool nodeSameMatrix(const KWMatrix44Tmpl<double>& a, const KWMatrix44Tmpl<double>& b)
{
    // Entries are compared one by one with no allowance for a common factor: the identity and the
    // same matrix times 2 differ here, although they map points alike.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (std::abs(a(r, c) - b(r, c)) >= kNodeTolerance)
                return false;
    return true;
}

// The record's placement moved by snap (right-multiplied into matrixC).
void nodeSnapRecord(TXNimbrelGlyph& record, const KWVector2<double>& snap)
{
    // Zero is the value snap starts with and keeps on the uncached roads and whenever the
    // placement does more than move, so the record's matrix is then left exactly as filled.
    if (snap.x == 0.0 && snap.y == 0.0)
        return;
    KWMatrix44Tmpl<double> move;
    move(0, 3) = snap.x;
    move(1, 3) = snap.y;
    // The factor goes on the right of the unscale. A snap is given only when the whole product is
    // a pure move, so it simply adds to the offset: 10.3 with a snap of -0.3 lands on 10.
    record.matrixC = record.matrixC * move;
}

// Whether m only moves (its linear part the identity, not projective).
bool nodeIsTranslation(const KWMatrix44Tmpl<double>& m)
{
    // Checks the entries that act on x, y and w of a point with z = 0. The offsets in the last
    // column are free, and the z row and column are not looked at.
    return std::abs(m(0, 0) - 1.0) < kNodeTolerance && std::abs(m(1, 1) - 1.0) < kNodeTolerance &&
           std::abs(m(0, 1)) < kNodeTolerance && std::abs(m(1, 0)) < kNodeTolerance &&
           std::abs(m(3, 0)) < kNodeTolerance && std::abs(m(3, 1)) < kNodeTolerance &&
           std::abs(m(3, 3) - 1.0) < kNodeTolerance;
}

// The x part is written before the y part, so a phase of (0.25, 0) and one of (0, 0.25) give
// different keys.
KWHash128 nodePhaseHash(const KWVector2<double>& phase)
{
    KWHashWriteStream stream;
    stream.reset();
    stream.writeValue(phase.x);
    stream.writeValue(phase.y);
    stream.close();
    return stream.getHash();
}

// The cached road shared by the builders: the image by its content hash or
// rendered by make (given the private agent's pixel transform; it fills the
// domain), stored when the size rule allows, placed by
// P × G × F × own × unscale. When that placement only moves the image, the
// image is drawn at the fraction of a pixel where it lands (the fraction
// joins the key) and placed by whole pixels, so its edges are the glyph's
// own and not resampled. With a record whose placement is that same
// product (snapRecord), the image is drawn at its fraction all the same and
// snap receives the move that brings the record's placement to whole
// pixels.
template <class Make>
NBRef<NBNode> nodeCachedImage(NodeBuild& b, const KWMatrix44Tmpl<double>& G, const KWMatrix44Tmpl<double>& P,
                              const KWMatrix44Tmpl<double>& place, KWMatrix44Tmpl<double>& unscale, bool haveRecord,
                              bool snapRecord, KWVector2<double>& snap, KWHash128& hash, Make make)
{
    // The result can be null at several points, and in those cases nothing more is stored or
    // placed. On success the caller gets the node, the final key in hash, the unscale matrix and,
    // for a snapped record, the move in snap.
    TXTextLayout::CachedGlyphImage image;
    double sx = 1.0, sy = 1.0;
    KWRect<int> rect(0, 0, -1, -1);
    // This call matters on a miss as well: it also hands back the content key and the scale (sx,
    // sy) at which the image is to be drawn.
    bool hit = b.layer.getCachedImage(b.glyph.get(), b.copy, b.attribute, b.animated, G, P, image, hash, sx, sy,
                                      rect);
    // Both scales are divided by below; a glyph scaled to nothing has no image.
    if (nodeNearZero(sx) || nodeNearZero(sy))
        return NBRef<NBNode>();
    // M2 takes the pixels of the stored image to their final place. If place scales by 2 and the
    // image was drawn at 2, the linear part is 2 * 0.5 = 1 and the image only moves. Drawn at 1.5,
    // it would still have to be enlarged by about 1.33, so it is resampled and gets no phase.
    const KWMatrix44Tmpl<double> M2 = place * nodeDiagonal(1.0 / sx, 1.0 / sy);
    // A record whose placement is not this product is excluded, because the pixel where its image
    // lands is not known here.
    const bool moveOnly = (!haveRecord || snapRecord) && nodeIsTranslation(M2);
    KWVector2<double> phase(0.0, 0.0);
    if (moveOnly)
        phase = TXTextObjectRender::subpixelPhase(M2);
    // The first lookup went by the key without a phase, so its hit, if any, is an image drawn at
    // another fraction. The key is changed and looked up again, and this second result replaces
    // the first. The changed key is also the one stored and put in the record.
    if (phase.x != 0.0 || phase.y != 0.0) {
        hash += nodePhaseHash(phase);
        hit = b.layer.getCachedImageForHash(hash, b.copy, image, rect);
    }
    NBRef<NBNode> node;
    if (hit) {
        node = b.layer.makeNBTextureOrBitmapNode(image, b.copy, rect, b.agent);
    } else {
        // The phase stands to the left of the scale, so it is counted in image pixels and not
        // scaled itself: x = 3 at scale 2 with a phase of 0.25 is drawn at 6.25.
        node = make(nodeTranslation(phase.x, phase.y) * nodeDiagonal(sx, sy), rect);
        if (!node)
            return NBRef<NBNode>();
        const KWRect<double> size(rect.x, rect.y, rect.width, rect.height);
        // The size rule works on the domain that make has just filled in, so it cannot be asked
        // earlier. cacheImage receives the address of the node, which is why the node is tested
        // once more below.
        if (TXTextLayout::shouldCacheTexture(size, b.copy.getDepth(), b.copy.getVirtualScreen()))
            b.layer.cacheImage(b.copy, b.agent, &node, rect, image, hash);
    }
    if (!node)
        return node;
    // Written only on this road and only on success. After an uncached build the record is filled
    // with whatever unscale the caller passed in.
    unscale = nodeDiagonal(1.0 / sx, 1.0 / sy);
    // For an offset of 10.3 and a phase of 0.3 the target is round(10.0) = 10, so snap is 10 -
    // 10.3 = -0.3. Rounding absorbs any small gap between the phase and the true fraction.
    if (haveRecord && moveOnly)
        snap = KWVector2<double>(std::round(M2(0, 3) - phase.x) - M2(0, 3), std::round(M2(1, 3) - phase.y) - M2(1, 3));
    // With a record the node stays unplaced, since the record's matrices carry the placement.
    // Without one the placement has to become part of the graph here.
    if (!haveRecord) {
        // A move by whole pixels (exact in every renderer), or the whole
        // placement.
        const KWMatrix44Tmpl<double> M = moveOnly ? nodeTranslation(std::round(M2(0, 3) - phase.x),
                                                                    std::round(M2(1, 3) - phase.y))
                                                  : M2;
        // An image that already lies where it belongs gets no transform node.
        if (!TXTextLayout::isScaledIdentity(M)) {
            node = b.agent.makeNimbrelXForm(
                M,
                KWVector2<float>(static_cast<float>(rect.x + rect.width * 0.5),
                                 static_cast<float>(rect.y + rect.height * 0.5)),
                node);
            // The cast yields null if the agent answered with some other kind of node, and the
            // clip distance is then left alone.
            if (b.agent.renderParameters && b.agent.renderParameters->getHighQualityResampling())
                if (auto* xform = dynamic_cast<NBXForm*>(node.get()))
                    xform->SetClipDistance(kNodePlacementClipDistance);
        }
    }
    return node;
}

// The image's placement is the product A * B * C, with C the unscale for every builder. This has
// to run before nodeSnapRecord, because it overwrites matrixC.
void nodeFillRecord(TXNimbrelGlyph& record, NodeBuild& b, unsigned inputIndex, bool contentHash, const KWHash128& hash,
                bool usedCache, const KWMatrix44Tmpl<double>& A, const KWMatrix44Tmpl<double>& B,
                const KWMatrix44Tmpl<double>& C, const KWColor& color)
{
    record.hasTexture = nodeHasTextureFill(*b.glyph, static_cast<int>(b.attribute));
    record.inputIndex = inputIndex;
    record.matrixA = A;
    record.matrixB = B;
    record.matrixC = C;
    // With contentHash, equal images share a key. If the cache was used, that is the key of the
    // stored image including its phase; otherwise the glyph is asked for one, with a separate call
    // for the face.
    if (contentHash) {
        if (usedCache) {
            record.key = hash;
        } else if (b.attribute == 0) {
            record.key = b.glyph->getCacheHash(b.copy);
        } else {
            // The scales are required by the call but not used here; only the key is wanted.
            double sx = 1.0, sy = 1.0;
            record.key = b.glyph->getTextureCacheHashForAttribute(b.copy, b.attribute, sx, sy, false);
        }
    } else {
        // Without contentHash the key depends on the input index alone, so the same glyph at two
        // different inputs gets two different keys.
        KWHashWriteStream stream;
        stream.reset();
        stream.writeValue(static_cast<std::uint32_t>(inputIndex));
        stream.close();
        record.key = stream.getHash();
    }
    record.source = b.glyph;
    record.color = color;
    record.attribute = b.attribute;
    record.enabled = true;
    record.inAtlas = true;
}

} // namespace

// Works from the cheap tests to the costly ones: visibility, cull, cache, rendering. A null result
// means nothing to draw, and the record is then left as it was, because it is filled only after
// the node is known to exist. With a record the image is left unplaced and the matrices go into
// the record; without one the node itself is placed.
NBRef<NBNode> TXTextLayout::buildNBNodeForFace(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params,
                                               VxAgent& agent, std::shared_ptr<TXNimbrelGlyph> record,
                                               unsigned inputIndex, bool contentHash,
                                               KWMatrix44Tmpl<double>& fourCorner,
                                               KWMatrix44Tmpl<double>& glyphTransform,
                                               KWMatrix44Tmpl<double>& pixelTransform,
                                               KWMatrix44Tmpl<double>& unscale,
                                               const TXTextObjectRenderProperties& properties, bool skipCache)
{
    if (!glyph)
        return NBRef<NBNode>();
    NodeBuild b(*this, glyph, params, agent);
    b.attribute = 0;
    const CMTime& time = b.copy.getTime();
    KWColor color;
    // The colour filled in here is replaced below by the one from getFaceColor.
    if (!glyph->isFaceVisible(time, &color))
        return NBRef<NBNode>();
    // The colour starts as white in the working space and getFaceColor receives it by reference,
    // so this builder makes no inWorkingSpace call as the others do.
    KWWorkingColor face = KWWorkingColor::WHITE(b.workingSpace());
    glyph->getFaceColor(time, 0.0, face);
    color = face.toColor();
    double bx = 0.0, by = 0.0;
    glyph->getFaceBlur(time, &bx, &by);
    // The margin has to cover what the blur spreads beyond the bounds, or a soft edge reaching
    // into the region would vanish with the glyph. A blur of 4 gives 3 * 4 + 2 = 14 units on each
    // side.
    b.growX = 3.0 * bx + 2.0, b.growY = 3.0 * by + 2.0;
    const KWMatrix44Tmpl<double>& P = pixelTransform;
    const KWMatrix44Tmpl<double>& G = glyphTransform;
    const KWMatrix44Tmpl<double>& F = fourCorner;
    if (b.isCulled(P, G, F))
        return NBRef<NBNode>();
    // A render asked to draw glyphs by their curves keeps no face images:
    // each is drawn afresh.
    const KWPtr<QVRenderParams::SharedInfo>& shared = b.copy.getSharedInfo();
    // The shared info is dereferenced next. As this comes after the visibility and cull tests, a
    // glyph dropped by those never gets as far as the exception.
    if (!shared)
        throw KWNullPointerException();
    // The entry's presence is what counts, not its value. The 2 written further down therefore
    // does not switch the curve drawing off for the glyphs that follow.
    const bool forcedCurves = shared->parameters.count(TXShaderRender::kForceCurvePathKey) != 0;
    const bool useCache = shouldCheckTextureCache(glyph.get(), b.copy, 0) && !skipCache && !forcedCurves;
    const unsigned source = nodeColorSourceOf(*glyph, 0);
    b.animated = properties.colorAnimated;
    KWHash128 hash;
    NBRef<NBNode> node;
    // A record placed by the caller's own pixel transform is snapped to
    // whole pixels like a placed image.
    const bool snapRecord = record && nodeSameMatrix(P, agent.getObjectToPixelTransform());
    KWVector2<double> snap(0.0, 0.0);
    // Kept apart from b.animated, which goes into the cache lookup and the choice of source. The
    // uncached road raises just this flag, so that addNBColor puts on a plain colour in full.
    bool animated = b.animated;
    if (useCache) {
        node = nodeCachedImage(b, G, P, P * G * F, unscale, static_cast<bool>(record), snapRecord, snap, hash,
                           [&](const KWMatrix44Tmpl<double>& world, KWRect<int>& rect) {
                               // A failed source becomes a null node, and nodeCachedImage then
                               // returns without storing anything.
                               bool ok = true;
                               KWPtr<VxImageSource> s =
                                   getVxImageSourceForFace(b.copy, glyph, color, &ok, !b.animated);
                               return ok ? b.pull(s, world, &rect) : NBRef<NBNode>();
                           });
    } else {
        bool ok = true;
        KWPtr<VxImageSource> s = getVxImageSourceForFace(b.copy, glyph, color, &ok, true);
        if (!ok)
            return NBRef<NBNode>();
        // With a record the image is drawn untransformed, as the record's matrices will place it.
        // No domain is asked for, because nothing is stored or centred on this road.
        node = b.pull(s, record ? KWMatrix44Tmpl<double>() : P * G * F, nullptr);
        animated = true;
        // The curve drawing made nothing: the entry tells whoever asked for it.
        if (!node && forcedCurves)
            shared->parameters[TXShaderRender::kForceCurvePathKey] = reinterpret_cast<void*>(std::uintptr_t{2});
    }
    if (!node)
        return node;
    // An emoji keeps the colours of its own image, so neither a colour nor a fade node is added.
    if (!glyph->getIsEmoji())
        node = addNBColor(node, color, source, animated);
    if (record) {
        // The record is built on the agent's transform, not on P. The snap was worked out from P,
        // which is why it is allowed only when the two matrices agree.
        nodeFillRecord(*record, b, inputIndex, contentHash, hash, useCache, agent.getObjectToPixelTransform() * G, F,
                   unscale, color);
        nodeSnapRecord(*record, snap);
    }
    return node;
}

// Renders the outline under the given transform, or untransformed when it is null, and reports the
// domain if asked. With uncolored set a plain colour is not painted here. buildNBNodeForOutline
// then calls addNBColor with animated true, which does the painting.
NBRef<NBNode> TXTextLayout::outlineNodeFromTextObject(const std::shared_ptr<TXTextObject>& glyph,
                                                      QVRenderParams& params, VxAgent& agent, bool& outlineFlag,
                                                      double width, bool uncolored, const KWColor& color,
                                                      const KWMatrix44Tmpl<double>* transform, KWRect<int>* dodOut)
{
    bool ok = true;
    KWPtr<VxImageSource> source = getVxImageSourceForOutline(params, glyph, outlineFlag, color, width, &ok, uncolored);
    if (!ok || !source)
        return NBRef<NBNode>();
    // Used for its pull alone, so the attribute and the cull fields keep their defaults.
    NodeBuild b(*this, glyph, params, agent);
    NBRef<NBNode> node = b.pull(source, transform ? *transform : KWMatrix44Tmpl<double>(), dodOut);
    const TXTextStyle* style = nodeStyleOf(*glyph);
    if (node && style && style->getFillType(1) == TXTextStyle::kFillColor && !uncolored) {
        NBRef<NbcTXColor> paint = NBMakeRef<NbcTXColor>();
        paint->SetInput(0, node.get());
        paint->SetParameter(0, color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha());
        node = NBRef<NBNode>(paint.get());
    }
    return node;
}

// Follows the same course as the face builder, with the stroke width taken into account in the
// cull. The drawing itself is left to outlineNodeFromTextObject on both roads, and outlineFlag is
// passed through to it.
NBRef<NBNode> TXTextLayout::buildNBNodeForOutline(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params,
                                                  VxAgent& agent, std::shared_ptr<TXNimbrelGlyph> record,
                                                  unsigned inputIndex, bool contentHash,
                                                  KWMatrix44Tmpl<double>& fourCorner,
                                                  KWMatrix44Tmpl<double>& glyphTransform,
                                                  KWMatrix44Tmpl<double>& pixelTransform,
                                                  KWMatrix44Tmpl<double>& unscale, bool& outlineFlag,
                                                  bool skipCache)
{
    if (!glyph)
        return NBRef<NBNode>();
    NodeBuild b(*this, glyph, params, agent);
    b.attribute = 1;
    const CMTime& time = b.copy.getTime();
    KWColor color;
    double width = 0.0;
    if (!glyph->isOutlineVisible(time, &color, &width))
        return NBRef<NBNode>();
    // Converted before anything uses it, so the image source, the colour nodes and the record see
    // the same components.
    color = b.inWorkingSpace(color);
    double bx = 0.0, by = 0.0;
    glyph->getOutlineBlur(time, &bx, &by);
    // The stroke reaches beyond the glyph's bounds, so its whole width is added to the blur
    // margin: a blur of 2 and a width of 5 give 6 + 2 + 5 = 13.
    b.growX = 3.0 * bx + 2.0 + width, b.growY = 3.0 * by + 2.0 + width;
    const KWMatrix44Tmpl<double>& P = pixelTransform;
    const KWMatrix44Tmpl<double>& G = glyphTransform;
    const KWMatrix44Tmpl<double>& F = fourCorner;
    if (b.isCulled(P, G, F))
        return NBRef<NBNode>();
    const bool useCache = shouldCheckTextureCache(glyph.get(), b.copy, 1) && !skipCache;
    const unsigned source = nodeColorSourceOf(*glyph, 1);
    b.animated = glyph->isColorAnimated(1);
    KWHash128 hash;
    NBRef<NBNode> node;
    // A record placed by the caller's own pixel transform is snapped to
    // whole pixels like a placed image.
    const bool snapRecord = record && nodeSameMatrix(P, agent.getObjectToPixelTransform());
    KWVector2<double> snap(0.0, 0.0);
    bool animated = b.animated;
    if (useCache) {
        node = nodeCachedImage(b, G, P, P * G * F, unscale, static_cast<bool>(record), snapRecord, snap, hash,
                           [&](const KWMatrix44Tmpl<double>& world, KWRect<int>& rect) {
                               // A steady colour is painted before the image is stored. An
                               // animated one is left out (uncolored is true) and added after the
                               // lookup.
                               return outlineNodeFromTextObject(glyph, b.copy, agent, outlineFlag, width, b.animated,
                                                                color, &world, &rect);
                           });
    } else {
        const KWMatrix44Tmpl<double> world = record ? KWMatrix44Tmpl<double>() : P * G * F;
        node = outlineNodeFromTextObject(glyph, b.copy, agent, outlineFlag, width, true, color, &world, nullptr);
        animated = true;
    }
    if (!node)
        return node;
    node = addNBColor(node, color, source, animated);
    if (record) {
        nodeFillRecord(*record, b, inputIndex, contentHash, hash, useCache, agent.getObjectToPixelTransform() * G, F,
                   unscale, color);
        nodeSnapRecord(*record, snap);
    }
    return node;
}

// Differs from the face and outline builders in three ways: the glow has an offset of its own, a
// sequenced colour keeps it out of the cache, and the alpha is applied by a fade node here rather
// than through addNBColor.
NBRef<NBNode> TXTextLayout::buildNBNodeForGlow(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params,
                                               VxAgent& agent, std::shared_ptr<TXNimbrelGlyph> record,
                                               unsigned inputIndex, bool contentHash,
                                               KWMatrix44Tmpl<double>& fourCorner,
                                               KWMatrix44Tmpl<double>& glyphTransform,
                                               KWMatrix44Tmpl<double>& pixelTransform,
                                               KWMatrix44Tmpl<double>& unscale, bool skipCache)
{
    if (!glyph)
        return NBRef<NBNode>();
    NodeBuild b(*this, glyph, params, agent);
    b.attribute = 2;
    const CMTime& time = b.copy.getTime();
    KWColor color;
    double blurX = 0.0, blurY = 0.0;
    if (!glyph->isGlowVisible(time, &color, &blurX, &blurY))
        return NBRef<NBNode>();
    color = b.inWorkingSpace(color);
    b.growX = 3.0 * blurX + 2.0, b.growY = 3.0 * blurY + 2.0;
    double sx = 1.0, sy = 1.0, ox = 0.0, oy = 0.0, px = 0.0, py = 0.0, pz = 0.0;
    glyph->getGlowScale(time, sx, sy, true);
    glyph->getGlowOffset(time, ox, oy, true);
    glyph->getPivot(&px, &py, &pz, time);
    // Scales about the pivot and then adds the offset. With a pivot of 10, a scale of 2 and an
    // offset of 3, x = 12 goes to 2, 4, 14 and finally 17.
    b.cullOwn = nodeTranslation(ox, oy) * nodeTranslation(px, py) * nodeDiagonal(sx, sy) * nodeTranslation(-px, -py);
    const unsigned source = nodeColorSourceOf(*glyph, 2);
    // Holds the offset alone; the scale and pivot enter the cull but not the placement. For a
    // non-zero colour source below that version O stays the identity and adds no move.
    const KWMatrix44Tmpl<double> O =
        source == 0 || getVersionChannel().getValueAsDouble(kCMTimeZero) >= kNodeGlowOffsetVersion
            ? nodeTranslation(ox, oy)
            : KWMatrix44Tmpl<double>();
    const KWMatrix44Tmpl<double>& P = pixelTransform;
    const KWMatrix44Tmpl<double>& G = glyphTransform;
    const KWMatrix44Tmpl<double>& F = fourCorner;
    if (b.isCulled(P, G, F))
        return NBRef<NBNode>();
    // A glow colour sequenced per glyph is never taken from the cache.
    bool sequencedGlow = false;
    for (QVBehavior* behavior : getBehaviors()) {
        if (!behavior)
            continue;
        // The two kinds of behaviour are asked through different calls. One behaviour with the
        // glow colour channel enabled is enough to set the flag.
        const auto* old = dynamic_cast<const TXTextSequenceBehavior*>(behavior);
        if (old ? old->isChannelEnabled(TXSequenceChannels::kGlowColorID)
                : behavior->isTextSequenceChannelEnabled(TXSequenceChannels::kGlowColorID, 0, 0))
            sequencedGlow = true;
    }
    const bool useCache = shouldCheckTextureCache(glyph.get(), b.copy, 2) && !skipCache && !sequencedGlow;
    // The cache lookup is made as for an animated colour whatever the style says, unlike for the
    // other attributes, which ask first.
    b.animated = true;
    KWHash128 hash;
    NBRef<NBNode> node;
    // A record placed by the caller's own pixel transform is snapped to
    // whole pixels like a placed image.
    const bool snapRecord = record && nodeSameMatrix(P, agent.getObjectToPixelTransform());
    KWVector2<double> snap(0.0, 0.0);
    if (useCache) {
        node = nodeCachedImage(b, G, P, P * G * F * O, unscale, static_cast<bool>(record), snapRecord, snap, hash,
                           [&](const KWMatrix44Tmpl<double>& world, KWRect<int>& rect) {
                               bool ok = true;
                               KWPtr<VxImageSource> s =
                                   getVxImageSourceForGlow(b.copy, glyph, color, blurX, blurY, &ok, false);
                               return ok ? b.pull(s, world, &rect) : NBRef<NBNode>();
                           });
    } else {
        bool ok = true;
        KWPtr<VxImageSource> s = getVxImageSourceForGlow(b.copy, glyph, color, blurX, blurY, &ok, false);
        if (!ok)
            return NBRef<NBNode>();
        // As for the face, a record's image is drawn untransformed; the offset O reaches it
        // through the record's matrix.
        node = b.pull(s, record ? KWMatrix44Tmpl<double>() : P * G * F * O, nullptr);
    }
    if (!node)
        return node;
    // Any glow but an opaque one is faded by its alpha, a white one too (the
    // glow filter paints the colour opaque).
    const bool white = color.getRed() == 1.0f && color.getGreen() == 1.0f && color.getBlue() == 1.0f &&
                       color.getAlpha() == 1.0f;
    // White at an alpha of 0.5 is not white by the test above, which demands an alpha of 1, so it
    // is faded like any other colour.
    if (!white && color.getAlpha() != 1.0f) {
        NBRef<NbcTXAlpha> fade = NBMakeRef<NbcTXAlpha>();
        fade->SetInput(0, node.get());
        fade->SetParameter(0, color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha());
        node = NBRef<NBNode>(fade.get());
    }
    if (record) {
        // F goes into matrixA here instead of matrixB, because the offset O has to stand to its
        // right: it moves the glow before the four-corner transform acts.
        nodeFillRecord(*record, b, inputIndex, contentHash, hash, useCache, agent.getObjectToPixelTransform() * G * F * O,
                   KWMatrix44Tmpl<double>(), unscale, color);
        nodeSnapRecord(*record, snap);
    }
    return node;
}

// Builds a chain in a fixed order: the glyph's shape, the blur if there is one, the fill, then the
// scale. Each step takes the previous source as its input. The ok pointer may be null; nothing in
// this method sets it to false.
KWPtr<VxImageSource> TXTextLayout::getVxImageSourceForDropShadow(QVRenderParams& params,
                                                                 const std::shared_ptr<TXTextObject>& glyph,
                                                                 const KWColor& color, bool* ok, bool colorBaked)
{
    if (ok)
        *ok = true;
    KWPtr<TXTextObjectRender> render = makeTextObjectRender(glyph, params);
    render->dropShadow = true;
    render->applyDropShadowScale = true;
    render->colorBaked = colorBaked;
    render->colorize = colorBaked;
    render->color = color;
    KWPtr<VxImageSource> source(render);
    const CMTime& time = params.getTime();
    double bx = 0.0, by = 0.0;
    glyph->getDropShadowBlur(time, &bx, &by);
    // A blur along one axis is enough to need the filter; with none, the shape goes straight on to
    // the fill.
    if (bx > 0.0 || by > 0.0) {
        KWPtr<VxCachedGaussianBlur> blur = makeGaussianBlur(glyph, params, bx, by);
        blur->setInput(render.get());
        // The blur already holds this same render object as its input, so the flags set now still
        // count when the image is pulled.
        render->blurred = true;
        render->disableBestMode = true;
        source = KWPtr<VxImageSource>(blur);
    }
    // The fill comes after the blur and before the scale, so it is not softened by the one but is
    // scaled along with the shape by the other. The 3 is the drop shadow's attribute number.
    source = addFillSource(source, glyph.get(), params, 3, false, 1.0, 1.0, 0.0, 0.0);
    double sx = 1.0, sy = 1.0;
    glyph->getDropShadowScale(time, sx, sy, true);
    // A scale of 1 within the tolerance adds no transform to the chain.
    if (std::abs(sx - 1.0) >= kNodeTolerance || std::abs(sy - 1.0) >= kNodeTolerance) {
        KWPtr<VxImageTransform> transform(new VxImageTransform());
        KWMatrix44Tmpl<double> m;
        // Multiplies the first two columns, which equals putting the scale on the right of the
        // matrix. The scaling is about the origin, not about the glyph's pivot.
        for (int r = 0; r < 4; ++r) {
            m(r, 0) *= sx;
            m(r, 1) *= sy;
        }
        transform->setMatrix(m);
        transform->setInput(source.get());
        source = KWPtr<VxImageSource>(transform);
    }
    return source;
}

// The offset is a distance along an angle, and a fixed source decides where it acts. For an
// ordinary shadow it moves in glyph space, under the glyph and pixel transforms. For a fixed
// source it is a move in pixels, left out of the node's own placement and carried by the record's
// matrix.
NBRef<NBNode> TXTextLayout::buildNBNodeForDropShadow(const std::shared_ptr<TXTextObject>& glyph,
                                                     QVRenderParams& params, VxAgent& agent,
                                                     std::shared_ptr<TXNimbrelGlyph> record, unsigned inputIndex,
                                                     bool contentHash, KWMatrix44Tmpl<double>& fourCorner,
                                                     KWMatrix44Tmpl<double>& glyphTransform,
                                                     KWMatrix44Tmpl<double>& pixelTransform,
                                                     KWMatrix44Tmpl<double>& unscale, bool skipCache)
{
    if (!glyph)
        return NBRef<NBNode>();
    NodeBuild b(*this, glyph, params, agent);
    b.attribute = 3;
    const CMTime& time = b.copy.getTime();
    KWColor color;
    if (!glyph->isDropShadowVisible(time, &color))
        return NBRef<NBNode>();
    color = b.inWorkingSpace(color);
    double bx = 0.0, by = 0.0;
    glyph->getDropShadowBlur(time, &bx, &by);
    b.growX = 3.0 * bx + 2.0, b.growY = 3.0 * by + 2.0;
    // Needed here for the cull only. The image gets its scale from getVxImageSourceForDropShadow,
    // so the placement must not apply it a second time.
    double ssx = 1.0, ssy = 1.0;
    glyph->getDropShadowScale(time, ssx, ssy, true);
    const double d = glyph->getDropShadowDistance(time, true);
    const double a = glyph->getDropShadowAngle(time, true);
    const double aspect = getScenePixelAspectRatio();
    const bool fixed = glyph->isDropShadowFixedSource(time);
    // The angle is in radians. T stretches the x part by the pixel aspect ratio and T2 does not:
    // at distance 10, angle 0 and aspect 0.9, T moves by 9 and T2 by 10.
    const KWMatrix44Tmpl<double> T = nodeTranslation(std::cos(a) * d * aspect, std::sin(a) * d);
    const KWMatrix44Tmpl<double> T2 = nodeTranslation(std::cos(a) * d, std::sin(a) * d);
    const KWMatrix44Tmpl<double> S = nodeDiagonal(ssx, ssy);
    // The cull has to move the box on the same side as the shadow: after the pixel transform for a
    // fixed source, before the glyph's transforms otherwise.
    if (fixed) {
        b.cullLeft = T2;
        b.cullOwn = S;
    } else {
        b.cullOwn = T * S;
    }
    const KWMatrix44Tmpl<double>& P = pixelTransform;
    const KWMatrix44Tmpl<double>& G = glyphTransform;
    const KWMatrix44Tmpl<double>& F = fourCorner;
    if (b.isCulled(P, G, F))
        return NBRef<NBNode>();
    const bool useCache = shouldCheckTextureCache(glyph.get(), b.copy, 3) && !skipCache;
    const unsigned source = nodeColorSourceOf(*glyph, 3);
    b.animated = glyph->isColorAnimated(3);
    KWHash128 hash;
    NBRef<NBNode> node;
    // A record placed by the caller's own pixel transform is snapped to
    // whole pixels like a placed image.
    const bool snapRecord = record && nodeSameMatrix(P, agent.getObjectToPixelTransform());
    KWVector2<double> snap(0.0, 0.0);
    bool animated = b.animated;
    if (useCache) {
        // A fixed source's record is moved by T in pixels after the
        // placement: snapped only when that move is by whole pixels.
        const bool wholeMove = std::round(T(0, 3)) == T(0, 3) && std::round(T(1, 3)) == T(1, 3);
        // For a fixed source this product lacks T. If T were 5.5 pixels, an image snapped to whole
        // pixels would end up half a pixel off, so such a record is not snapped. The test for
        // whole pixels is exact, without a tolerance.
        node = nodeCachedImage(b, G, P, fixed ? P * G * F : P * G * F * T, unscale, static_cast<bool>(record),
                               snapRecord && (!fixed || wholeMove), snap, hash,
                           [&](const KWMatrix44Tmpl<double>& world, KWRect<int>& rect) {
                               // A steady colour is baked into the stored image. An animated one
                               // is not, and a plain colour is then painted by addNBColor after
                               // the lookup.
                               bool ok = true;
                               KWPtr<VxImageSource> s =
                                   getVxImageSourceForDropShadow(b.copy, glyph, color, &ok, !b.animated);
                               return ok ? b.pull(s, world, &rect) : NBRef<NBNode>();
                           });
    } else {
        bool ok = true;
        KWPtr<VxImageSource> s = getVxImageSourceForDropShadow(b.copy, glyph, color, &ok, true);
        if (!ok)
            return NBRef<NBNode>();
        const KWMatrix44Tmpl<double> world = record ? P : (fixed ? P * G * F : P * G * F * T);
        node = b.pull(s, world, nullptr);
        animated = true;
    }
    if (!node)
        return node;
    node = addNBColor(node, color, source, animated);
    if (record) {
        const KWMatrix44Tmpl<double> pixel = agent.getObjectToPixelTransform();
        // The side on which T stands sets its unit. With a pixel scale of 2 and an offset of 9, an
        // ordinary shadow moves 18 pixels and a fixed one 9. matrixB stays the identity, since F
        // is already part of the first matrix.
        nodeFillRecord(*record, b, inputIndex, contentHash, hash, useCache, fixed ? T * pixel * G * F : pixel * G * F * T,
                   KWMatrix44Tmpl<double>(), unscale, color);
        nodeSnapRecord(*record, snap);
    }
    return node;
}
