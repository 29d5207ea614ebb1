// The text layer's extent: its bounds in layer space (cached against the
// layout's hash), the bounds that ignore the paragraph box (cached per
// time), bounds projected through a matrix, and its local volume; small
// queries about its role for link behaviours and glyph sequences.

#include <Letterloom/TXTextLayout.h>

#include "detail/TXGlyphChannels.h"

#include <Letterloom/TXFont.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSimulationSystem.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Letterloom/TXChannelString.h>

#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <kernwell/KWHashWriteStream.h>

#include <paramlink/QVChannelEnum.h>

#include <algorithm>
#include <mutex>

namespace {

using BoundsLock = std::lock_guard<QVLockingGroupMutex>;

// Glyph-to-layer parameters: the state with the layer's own transform left
// out.
QVRenderParams glyphParams(const QVRenderState& state)
{
    QVRenderParams params;
    params.setState(state);
    params.state.setLocalOnly(true);
    return params;
}

// A side of zero or less leaves nothing to measure: a 12 by 0 box is left out just like the (0, 0,
// -1, -1) that marks an unset rectangle.
bool counts(const KWRect<double>& r) { return r.width > 0.0 && r.height > 0.0; }

// Unites r carried through m, when the mapping succeeds.
void uniteMapped(KWRect<double>& into, const KWRect<double>& r, const KWMatrix44Tmpl<double>& m)
{
    // Tested on both sides of the mapping: an unset box must not enter the union, and a matrix
    // that scales an axis to zero can flatten a good box.
    if (!counts(r))
        return;
    KWRect<double> mapped;
    if (m.transformRect(r, mapped) && counts(mapped))
        txglyph::unite(into, mapped);
}

bool isLineFeed(std::uint16_t c) { return c == u'\n' || c == u'\r'; }

// One layout has different bounds under another paragraph-box flag or bounds mode, so both go into
// a hash that getOriginalBounds adds to the layout's key.
KWHash128 modeHash(const QVRenderState& state)
{
    KWHashWriteStream stream;
    stream.reset();
    stream.writeValue(state.getUseParagraphBox());
    stream.writeValue(static_cast<std::int32_t>(state.getBoundsMode()));
    stream.close();
    return stream.getHash();
}

} // namespace

void TXTextLayout::clearLayerBoundsCaches()
{
    // The negative size fails the isEmpty test that guards reuse, so the next getOriginalBounds
    // measures again whatever its key; the default box does the same for getLocalVolume. The
    // per-time cache of getBoundsIgnoringParagraphMargins is not touched here.
    _cachedTypographicBounds = KWRect<double>(0, 0, -1, -1);
    _cachedTypographicBox = KWBox<double>();
}

namespace {

// The glyph's rectangle of a bounds mode that measures font metrics: x and
// width of the glyph's box at its size, from the baseline up to the cap
// height (modes 1 and 6) or the x-height (2).
KWRect<double> metricRect(const TXTextLayout& layer, const TXTextObject& glyph, std::uint32_t mode,
                          const CMTime& time)
{
    // Without a style or a font there are no metrics, and the empty rectangle makes the callers
    // pass the glyph over.
    const std::shared_ptr<TXTextStyle> style = glyph.styleRun ? glyph.styleRun->getStyle() : nullptr;
    if (!style)
        return {0, 0, -1, -1};
    // A glyph ID has meaning in its own font alone, so a glyph drawn from a substitute font must
    // be measured in that font and not in the style's.
    TXFont* font = layer.getFont(glyph.substituteFontName.utf16().empty() ? style->getFontName()
                                                                          : glyph.substituteFontName);
    if (!font)
        return {0, 0, -1, -1};
    const double size = style->getSize(time, glyph.charIndex);
    const KWRect<double> box = font->getBoundingRectForGlyph(glyph.glyphID, size);
    // The height comes from the font and not from the glyph's shape: a box with x 2 and width 30
    // in a font whose cap height is 35 gives (2, 0, 30, 35), with or without a descender.
    const double height = mode == 2 ? font->getXHeight(size) : font->getCapHeight(size);
    return {box.x, 0.0, box.width, height};
}

} // namespace

void TXTextLayout::getOriginalBounds(KWRect<double>& rect, const QVRenderState& state)
{
    BoundsLock lock(getGroupMutex());
    if (!isFinishedInitializing()) {
        rect.width = rect.height = -1.0;
        return;
    }
    KWHash128 key{};
    // Runs before the cache test because it hands back the layout's hash in key, and before the
    // glyph loop because that reads the objects and line breaks the layout leaves.
    doLayout(state, &key);
    key = key + modeHash(state);
    const int method = getLayoutMethod();
    const bool paragraphsClean = std::none_of(_paragraphStyles.begin(), _paragraphStyles.end(),
                                              [](const auto& p) { return p && p->isDirty(); });
    // Colliding glyphs move at every time: their bounds are never cached.
    const bool collisions = _simulationSystem && _simulationSystem->simAnyCollisionBehaviors();
    // An equal key is not enough: a pending layout, a dirty paragraph, text on a path or a state
    // that asks for fresh bounds also forces measuring. An empty cached rectangle is not reused
    // either.
    if (!_cachedTypographicBounds.isEmpty() && _cachedTypographicBoundsKey == key && !_layoutDirty &&
        paragraphsClean && method != kLayoutPath && !collisions && !state.getIgnoreCachedBounds()) {
        rect = _cachedTypographicBounds;
        return;
    }
    // If no glyph counts, the caller gets its own x and y back with a size of -1, less any scroll
    // taken off at the end.
    rect = KWRect<double>(rect.x, rect.y, -1.0, -1.0);
    if (method == kLayoutParagraph && state.getUseParagraphBox()) {
        getParagraphBounds(rect);
    } else {
        const QVRenderParams params = glyphParams(state);
        // Read once at the state's time and handed to each glyph's matrix, so these bounds follow
        // the ticker and pan positions; the other measuring loops here pass zero for both.
        const double ticker = layerValue(kTickerPositionID, state.time);
        const double pan = layerValue(kPanPositionID, state.time);
        const std::uint32_t mode = state.getBoundsMode();
        KWRect<double> all(0, 0, -1, -1);
        for (std::size_t i = 0; i < _textObjects.size(); ++i) {
            TXTextObject& o = *_textObjects[i];
            if (!o.hasGlyph)
                continue;
            const bool last = i + 1 == _textObjects.size();
            bool breakAfter = last;
            if (!last) {
                // A break is stored as the index of the character that opens the new line. In "ab
                // cd" wrapped before the c, the breaks hold 3; the space at 2 finds its
                // successor's index there and counts as the end of its line.
                const TXTextObject& next = *_textObjects[i + 1];
                breakAfter = next.uniChar == u'\n' ||
                             std::find(_lineBreaks.begin(), _lineBreaks.end(), next.charIndex) != _lineBreaks.end();
            }
            if (isLineFeed(o.uniChar)) {
                // A final line feed has no shape but opens a new line, so the caret's rectangle is
                // added and the bounds grow to hold that line. Feeds further up add nothing.
                if (last) {
                    const KWRect<double> cursor = getCursorRectForNewline(o, state.time);
                    if (counts(cursor))
                        txglyph::unite(all, cursor);
                }
                continue;
            }
            // A space hanging at the end of a line would widen the bounds past the last visible
            // glyph. Text made of one lone space keeps it, since nothing else could give the
            // bounds a size.
            if (o.uniChar == u' ' && breakAfter && _textObjects.size() >= 2)
                continue;
            KWRect<double> r(0, 0, -1, -1);
            switch (mode) {
            case 0: r = o.typographicBounds; break;
            case 1:
            case 2: r = metricRect(*this, o, mode, state.time); break;
            case 3:
                // Scroll and crawl take the attribute box of all attributes;
                // the other methods the pinned boxes of the enabled ones.
                if (method == kLayoutScroll || method == kLayoutCrawl)
                    o.getImageBoundsOfAttribute(&r, state, 5, true, true, true, 0.0, 0.0, 0.0, 0.0);
                else
                    o.getImageBoundsWithFourCornerPinning(state, r, 5);
                if (o.uniChar == u' ') {
                    // A space takes its width from the typographic box, while its height stays as
                    // measured unless the host asks for the cap height below.
                    r.width = o.typographicBounds.width;
                    // A host may measure a space as tall as a capital.
                    const QVHostApplicationDelegateHandler* host = getHostApplicationDelegateHandler();
                    const std::shared_ptr<TXTextStyle> style = o.styleRun ? o.styleRun->getStyle() : nullptr;
                    if (host && style && host->wantsToAdjustTextBoundsHeightUsingCapHeight())
                        r.height = o.getCapHeight(style->getSize(state.time, o.charIndex));
                }
                break;
            // A mode without a case leaves r at its negative size, so uniteMapped drops the glyph.
            default: break;
            }
            KWMatrix44Tmpl<double> m;
            o.getTransformMatrix(m, params, true, false, ticker, pan, nullptr);
            uniteMapped(all, r, m);
        }
        if (!all.isEmpty())
            rect = all;
    }
    // The scroll comes off before the result is cached, so a hit is handed back as it is. With a
    // scroll of 50, a paragraph at y 20 ends at y -30; crawl moves x instead, and the remaining
    // methods ignore the scroll.
    const double scroll = getScrollPositionInPixels();
    if (method == kLayoutParagraph || method == kLayoutScroll)
        rect.y -= scroll;
    else if (method == kLayoutCrawl)
        rect.x -= scroll;
    _cachedTypographicBounds = rect;
    _cachedTypographicBoundsKey = key;
}

bool TXTextLayout::getProjectedBounds(KWRect<double>* rect, const KWMatrix44Tmpl<double>& m,
                                      const QVRenderState& state)
{
    BoundsLock lock(getGroupMutex());
    if (!rect)
        return false;
    if (!isFinishedInitializing()) {
        rect->width = rect->height = -1.0;
        return false;
    }
    doLayout(state);
    KWMatrix44Tmpl<double> layer;
    getTransformMatrix(&layer, state);
    // Products apply from the right: G carries a glyph into the layer, the layer's matrix places
    // it, and m projects it. The glyph parameters leave the layer's transform out, so it has to be
    // multiplied in here, once.
    const KWMatrix44Tmpl<double> T = m * layer;
    const int method = getLayoutMethod();
    const QVRenderParams params = glyphParams(state);
    KWRect<double> all(0, 0, -1, -1);
    for (const auto& object : _textObjects) {
        TXTextObject& o = *object;
        if (!o.hasGlyph)
            continue;
        // Scroll and crawl take the attribute box of all attributes; the
        // other methods the four-corner-pinned box.
        KWRect<double> r(0, 0, -1, -1);
        if (method == kLayoutScroll || method == kLayoutCrawl)
            o.getImageBoundsOfAttribute(&r, state, 5, true, true, true, 0.0, 0.0, 0.0, 0.0);
        else
            o.getImageBoundsWithFourCornerPinning(state, r, 5);
        KWMatrix44Tmpl<double> G;
        o.getTransformMatrix(G, params, true, true, 0.0, 0.0, nullptr);
        uniteMapped(all, r, T * G);
    }
    *rect = all;
    // True even when no glyph counted. The rectangle is then (0, 0, -1, -1), so a caller has to
    // test the size as well as the result.
    return true;
}

KWRect<double> TXTextLayout::getBoundsIgnoringParagraphMargins(const QVRenderState& state)
{
    const double key = CMTimeGetSeconds(state.getTime());
    QVBoundsCacheItem cached;
    if (_boundsCache.find(key, cached) && state.getBoundsMode() == _cachedBoundsMode.load())
        return cached.bounds;
    BoundsLock lock(getGroupMutex());
    if (!isFinishedInitializing())
        return {0, 0, -1, -1};
    doLayout(state);
    // With one run the loop can stop after its first measured glyph in modes 1, 2, 4 and 5. The
    // rectangle then has that glyph's x and width, so just its y and height speak for the line.
    const bool single = _styleRuns.size() == 1;
    const std::uint32_t mode = state.getBoundsMode();
    const QVRenderParams params = glyphParams(state);
    KWRect<double> result(0, 0, -1, -1);
    for (std::size_t g = 0; g < _textObjects.size(); ++g) {
        TXTextObject& o = *_textObjects[g];
        if (!o.hasGlyph)
            continue;
        if (isLineFeed(o.uniChar)) {
            if (g + 1 == _textObjects.size()) {
                const KWRect<double> cursor = getCursorRectForNewline(o, state.getTime());
                if (counts(cursor))
                    txglyph::unite(result, cursor);
            }
            continue;
        }
        KWRect<double> r(0, 0, -1, -1);
        switch (mode) {
        case 0: r = o.typographicBounds; break;
        case 1:
        case 2:
        // Mode 6 measures a glyph as mode 1 does but is missing from the early stop below, so its
        // rectangle spans all the glyphs.
        case 6: r = metricRect(*this, o, mode == 6 ? 1 : mode, state.time); break;
        case 3:
            r = o.getImageBounds(state);
            // A height of zero makes uniteMapped drop the glyph, so white space does not widen the
            // image bounds.
            if (o.isWhiteSpace)
                r.height = 0.0;
            break;
        // The part above the baseline: with y -10 and height 40 the box reaches from 0 up to 30.
        case 4: r = {o.typographicBounds.x, 0.0, o.typographicBounds.width, o.typographicBounds.y + o.typographicBounds.height}; break;
        // The part below the baseline: with y -10 the box reaches from -10 up to 0. A glyph that
        // sits wholly above the baseline gets a negative height and is dropped.
        case 5: r = {o.typographicBounds.x, o.typographicBounds.y, o.typographicBounds.width, -o.typographicBounds.y}; break;
        default: break;
        }
        KWMatrix44Tmpl<double> m;
        o.getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
        uniteMapped(result, r, m);
        // One glyph of a single style gives the line's vertical extent.
        if (single && (mode == 1 || mode == 2 || mode == 4 || mode == 5))
            break;
    }
    QVBoundsCacheItem item;
    item.key = key;
    item.bounds = result;
    _boundsCache.add(item);
    _cachedBoundsMode.store(mode);
    return result;
}

KWRect<double> TXTextLayout::getBoundsForLinkBehavior(const QVRenderState& state)
{
    return getBoundsIgnoringParagraphMargins(state);
}

void TXTextLayout::getBoundsForHitCheck(KWRect<double>* rect, const QVRenderState& state)
{
    getBounds(rect, state);
}

void TXTextLayout::getLocalVolume(KWBox<double>& box, const QVRenderState& state)
{
    // A flattened layer is measured as a whole by the base class, and its glyphs are not looked
    // at.
    if (isFlattened()) {
        QVElement::getLocalVolume(box, state);
        return;
    }
    const int method = getLayoutMethod();
    // Flat paragraph text has no thickness, so a rectangle with z from 0 to 0 describes it. It
    // leaves before the box cache is consulted or filled.
    if (!is3D() && method == kLayoutParagraph) {
        KWRect<double> r(0, 0, -1, -1);
        if (state.getUseParagraphBox())
            getParagraphBounds(r);
        else
            getBounds(&r, state);
        box = KWBox<double>(r.x, r.x + r.width, r.y, r.y + r.height, 0.0, 0.0);
        return;
    }
    BoundsLock lock(getGroupMutex());
    KWHash128 key{};
    doLayout(state, &key);
    const bool solid = is3D();
    if (solid) {
        // Depth and direction shape the volume of extruded text, so they join the key and a change
        // in either misses the cache. Depth is read at the state's time, direction at time zero.
        KWHashWriteStream stream;
        stream.reset();
        stream.writeValue(true);
        for (const auto& object : _textObjects) {
            stream.writeValue(object->getExtrusionDepth(state.time));
            const std::shared_ptr<TXTextStyle> style = object->styleRun ? object->styleRun->getStyle() : nullptr;
            stream.writeValue(static_cast<std::int32_t>(
                style ? style->getExtrusionProperties().getDirectionChannel().getValueAsInt(kCMTimeZero) : 0));
        }
        stream.close();
        key = key + stream.getHash();
    }
    const bool paragraphsClean = std::none_of(_paragraphStyles.begin(), _paragraphStyles.end(),
                                              [](const auto& p) { return p && p->isDirty(); });
    const bool collisions = _simulationSystem && _simulationSystem->simAnyCollisionBehaviors();
    if (!_cachedTypographicBox.isEmpty() && _cachedTypographicBoxKey == key && !_layoutDirty && paragraphsClean &&
        method != kLayoutPath && !collisions && !state.getIgnoreCachedBounds()) {
        box = _cachedTypographicBox;
        return;
    }
    const QVRenderParams params = glyphParams(state);
    const std::uint32_t mode = state.getBoundsMode();
    KWBox<double> all;
    for (const auto& object : _textObjects) {
        TXTextObject& o = *object;
        KWBox<double> g;
        // An extruded glyph brings its own volume, and the bounds mode has no say in it. A flat
        // one goes through the modes and becomes a box without depth.
        if (solid) {
            o.getBoundingImageVolume(g, state.time);
        } else {
            KWRect<double> r(0, 0, -1, -1);
            switch (mode) {
            case 0: r = o.typographicBounds; break;
            case 1:
            case 2: r = metricRect(*this, o, mode, state.time); break;
            case 3: o.getImageBoundsWithFourCornerPinning(state, r, 5); break;
            default: break;
            }
            if (r.isEmpty())
                continue;
            g = KWBox<double>(r.x, r.x + r.width, r.y, r.y + r.height, 0.0, 0.0);
        }
        if (g.isEmpty())
            continue;
        KWMatrix44Tmpl<double> m;
        o.getTransformMatrix(m, params, true, true, 0.0, 0.0, nullptr);
        const KWBox<double> mapped = g.transformedBox(m);
        if (mapped.isEmpty())
            continue;
        // The first box is taken whole, so the limits of the default, empty box do not enter the
        // minimum and maximum.
        if (all.isEmpty())
            all = mapped;
        else
            all = KWBox<double>(std::min(all.minX, mapped.minX), std::max(all.maxX, mapped.maxX),
                                std::min(all.minY, mapped.minY), std::max(all.maxY, mapped.maxY),
                                std::min(all.minZ, mapped.minZ), std::max(all.maxZ, mapped.maxZ));
    }
    const double scroll = getScrollPositionInPixels();
    // Both ends of an axis move by the same amount, which keeps the size. An empty box has no
    // position to move and is left as it is.
    if (!all.isEmpty()) {
        if (method == kLayoutParagraph || method == kLayoutScroll)
            all.minY -= scroll, all.maxY -= scroll;
        else if (method == kLayoutCrawl)
            all.minX -= scroll, all.maxX -= scroll;
    }
    _cachedTypographicBox = all;
    _cachedTypographicBoxKey = key;
    box = all;
}

void TXTextLayout::getLocalVolumeForHitCheck(KWBox<double>* box, const QVRenderState& state)
{
    if (!box)
        return;
    const int method = getLayoutMethod();
    // For the remaining methods, text that is empty or all white space may have no glyph volume to
    // hit, so the hit rectangle is used instead, with no depth.
    if (method == kLayoutParagraph || method == kLayoutScroll || method == kLayoutCrawl ||
        (getLength() != 0 && !isAllWhitespace())) {
        getLocalVolume(*box, state);
        return;
    }
    KWRect<double> r(0, 0, -1, -1);
    getBoundsForHitCheck(&r, state);
    *box = KWBox<double>(r.x, r.x + r.width, r.y, r.y + r.height, 0.0, 0.0);
}

void TXTextLayout::getResolution(double& x, double& y, const QVRenderState& state)
{
    // getScale reports three axes; z is needed for the call and then dropped.
    double z = 1.0;
    x = y = 1.0;
    getScale(&x, &y, &z, state, false);
}

bool TXTextLayout::isLinkBehaviorTextSource() const
{
    QVScene* scene = const_cast<TXTextLayout*>(this)->getScene();
    if (!scene)
        return false;
    // Links are matched by the address of this layer's string channel, so a link to another of its
    // channels does not count. Disabled links and links on this layer itself are passed over too.
    const QVChannelBase* string = &getStringChannel();
    for (auto it = scene->begin_t<TXTextLayout>(); it != scene->end_t<TXTextLayout>(); ++it) {
        TXTextLayout* other = *it;
        if (!other || other == this)
            continue;
        for (QVBehavior* behavior : other->getBehaviors()) {
            auto* link = dynamic_cast<QVLinkBehavior*>(behavior);
            if (link && link->isEnabledAndUseBehaviors() && link->getSourceChannel() == string)
                return true;
        }
    }
    return false;
}

void TXTextLayout::didReplaceString() { updateLinkedObjects(); }

double TXTextLayout::getSeqPosScaleForChar(std::uint32_t c, const CMTime& t) const
{
    const TXTextStyleRun* found = nullptr;
    for (const auto& run : _styleRuns)
        if (run && c >= run->start && c < run->start + run->length) {
            found = run.get();
            break;
        }
    // A character outside the runs, such as the offset just past the text, takes the last run's
    // style.
    if (!found && !_styleRuns.empty())
        found = _styleRuns.back().get();
    const std::shared_ptr<TXTextStyle> style = found ? found->getStyle() : nullptr;
    // Size 100 is the unit: a 48 point character gives 0.48. Without a style the scale is 0.
    return style ? style->getSize(t) / 100.0 : 0.0;
}
