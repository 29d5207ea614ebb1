// Layout methods and the margins of the margin methods: the per-method
// margin cache, the default scroll and crawl margins from the frame, and
// the interlocked margin limits.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Behaviors/QVLinkBehavior.h>
#include <Letterloom/TXTextScrollBehavior.h>
#include <Letterloom/TXTextSequenceBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/RenderEngine/Host/QVQFChannelTimeConverter.h>
#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>
#include <kernwell/KWHashWriteStream.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextObject.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

namespace {

using TxLock = std::lock_guard<QVLockingGroupMutex>;

// Maps a layout method to its slot in _marginsCached. The path and type methods keep no margins of
// their own, so they get -1, which cacheMargins and setCachedMargins test before they index the
// array.
int marginSlot(int method)
{
    switch (method) {
    case TXTextLayout::kLayoutParagraph: return TXTextLayout::kParagraphMargins;
    case TXTextLayout::kLayoutScroll: return TXTextLayout::kScrollMargins;
    case TXTextLayout::kLayoutCrawl: return TXTextLayout::kCrawlMargins;
    default: return -1;
    }
}

void writeMargin(QVChannelDouble& channel, double value) { channel.setValueAndIgnoreRecordOption(kCMTimeZero, value); }

// Lifts the limits that interlockMargins left on a margin. Those limits come from the old box (the
// left margin's maximum is the old right margin), so the setters open all four channels before
// they write a box that may lie wholly elsewhere.
void openRange(QVChannelDouble& channel)
{
    channel.setMin(-std::numeric_limits<double>::max());
    channel.setMax(std::numeric_limits<double>::max());
}

} // namespace

bool TXTextLayout::isVerticalLayout() const { return _direction->getValueAsInt(kCMTimeZero) != 0; }

bool TXTextLayout::alignToPath() const
{
    // Layers with a version below 4.0 follow the align switch alone. From 4.0 on, a nonzero
    // face-camera value turns alignment off whatever the switch says.
    const double align = layerValue(kPathAlignToPathID, kCMTimeZero);
    if (_version->getValueAsDouble(kCMTimeZero) < 4.0)
        return align != 0.0;
    return layerValue(kFaceCameraID, kCMTimeZero) != 0.0 ? false : align != 0.0;
}

// The bounds caches are derived from the layout, so they are dropped together with it, under the
// group mutex. Paragraphs are not marked dirty here; callers that need them rebuilt must do that
// themselves, as setLayoutMethod does.
void TXTextLayout::invalidateLayout()
{
    TxLock lock(getGroupMutex());
    _layoutDirty = true;
    _wordBoundsCache.clear();
    clearLayerBoundsCaches();
}

void TXTextLayout::getParagraphBounds(KWRect<double>& r) const
{
    const double left = _leftMargin->getValueAsDouble(kCMTimeZero);
    const double right = _rightMargin->getValueAsDouble(kCMTimeZero);
    const double top = _topMargin->getValueAsDouble(kCMTimeZero);
    const double bottom = _bottomMargin->getValueAsDouble(kCMTimeZero);
    // The rectangle is normalised, so width and height are never negative even if margins are
    // crossed: left 300 and right 0 give x 0 and width 300.
    r = {std::min(left, right), std::min(bottom, top), std::fabs(right - left), std::fabs(top - bottom)};
}

// Writes the box as four margins, with y as the bottom edge: y -200 and height 250 give bottom
// -200 and top 50. Every paragraph is then marked dirty, because line breaks depend on the box.
void TXTextLayout::setParagraphBounds(const KWRect<double>& r)
{
    openRange(*_leftMargin), openRange(*_rightMargin), openRange(*_topMargin), openRange(*_bottomMargin);
    writeMargin(*_leftMargin, r.x);
    writeMargin(*_rightMargin, r.x + r.width);
    writeMargin(*_bottomMargin, r.y);
    writeMargin(*_topMargin, r.y + r.height);
    // The limits opened above must be closed again once all four values are in place, since each
    // limit is taken from the opposite margin.
    interlockMargins(false);
    TxLock lock(getGroupMutex());
    for (const auto& paragraph : _paragraphStyles)
        paragraph->dirty(true);
    _layoutDirty = true;
}

// Saves the current margins for a method so that a later switch back can restore them. They are
// read as integers, so a fractional part is not kept. The slot's cached flag is not touched here:
// whoever computes the first margins sets it.
void TXTextLayout::cacheMargins(int method)
{
    const int slot = marginSlot(method);
    if (slot < 0)
        return;
    MarginCache& cache = _marginsCached[slot];
    cache.left = _leftMargin->getValueAsInt(kCMTimeZero);
    cache.right = _rightMargin->getValueAsInt(kCMTimeZero);
    cache.top = _topMargin->getValueAsInt(kCMTimeZero);
    cache.bottom = _bottomMargin->getValueAsInt(kCMTimeZero);
}

// Restores what cacheMargins stored. It does not look at the cached flag, so the caller has to
// check it first, and it leaves the margin limits open, so interlockMargins must follow.
void TXTextLayout::setCachedMargins(int method)
{
    const int slot = marginSlot(method);
    if (slot < 0)
        return;
    const MarginCache& cache = _marginsCached[slot];
    openRange(*_leftMargin), openRange(*_rightMargin), openRange(*_topMargin), openRange(*_bottomMargin);
    writeMargin(*_leftMargin, cache.left);
    writeMargin(*_rightMargin, cache.right);
    writeMargin(*_bottomMargin, cache.bottom);
    writeMargin(*_topMargin, cache.top);
}

namespace {

// The defaults apply when there is no scene or no preference manager: a frame of zero size, square
// pixels and a title-safe share of 0.8.
struct Frame {
    double width = 0, height = 0, titleSafe = 0.8, aspect = 1, tx = 0, ty = 0, px = 0, py = 0;
};

Frame frameOf(TXTextLayout& layer)
{
    Frame f;
    QVScene* scene = layer.getScene();
    CMTime now = kCMTimeZero;
    if (scene) {
        f.width = scene->getSettings().width;
        f.height = scene->getSettings().height;
        f.aspect = scene->getPixelAspectRatio();
        now = scene->getCurrentTime();
    }
    if (QVPreferenceManager* preferences = QVPreferenceManager::Instance())
        f.titleSafe = preferences->getSafeZonesTitlePercentage();
    double tz = 0, pz = 0;
    layer.getTranslation(&f.tx, &f.ty, &tz, now);
    // The horizontal position is scaled by the pixel aspect because the margin formulas scale the
    // frame width by it too; both must be in the same units before they are subtracted.
    f.tx *= f.aspect;
    layer.getPivot(&f.px, &f.py, &pz, now);
    return f;
}

} // namespace

// The box is centred on the frame and expressed relative to the layer, hence minus the translation
// and plus the pivot. For a 1920 by 1080 frame, title-safe 0.8, square pixels and an unmoved
// layer, horizontal text gets about -768 to 768 across and the full -540 to 540 in height.
void TXTextLayout::initializeScrollMargins()
{
    const Frame f = frameOf(*this);
    const float safeWidth = static_cast<float>(f.titleSafe) * static_cast<float>(f.width);
    const float safeHeight = static_cast<float>(f.titleSafe) * static_cast<float>(f.height);
    double left, right, bottom, top;
    if (!isVerticalLayout()) {
        left = -0.5 * f.aspect * safeWidth - f.tx + f.px;
        right = 0.5 * f.aspect * safeWidth - f.tx + f.px;
        bottom = -0.5 * f.height - f.ty + f.py;
        top = 0.5 * f.height - f.ty + f.py;
    } else {
        // Vertical text scrolls sideways, so the roles swap: the full width is used and the
        // title-safe share limits the height, about -432 to 432 in the same example.
        left = -0.5 * f.aspect * f.width - f.tx + f.px;
        right = 0.5 * f.aspect * f.width - f.tx + f.px;
        bottom = -0.5 * safeHeight - f.ty + f.py;
        top = 0.5 * safeHeight - f.ty + f.py;
    }
    openRange(*_leftMargin), openRange(*_rightMargin), openRange(*_topMargin), openRange(*_bottomMargin);
    writeMargin(*_leftMargin, left);
    writeMargin(*_rightMargin, right);
    writeMargin(*_bottomMargin, bottom);
    writeMargin(*_topMargin, top);
    // Only the flag is set here. The numbers go into the slot through cacheMargins, which
    // setLayoutMethod calls straight afterwards.
    _marginsCached[kScrollMargins].cached = true;
}

// Gives a crawl a strip one line thick, as long as the frame and resting on the title-safe edge.
// With a 1920 by 1080 frame, title-safe 0.8 and a tallest line of 60, horizontal text runs from
// -960 to 960, with bottom about -432 and top about -372.
void TXTextLayout::initializeTickerMargins()
{
    const Frame f = frameOf(*this);
    // The tallest line of the whole text sets the strip's thickness. It is read from the existing
    // line metrics, so without laid-out lines it stays 0 and the strip has no thickness.
    double h = 0.0;
    for (const auto& p : _paragraphStyles)
        for (const TXLineMetrics& m : p->getLineMetrics())
            h = std::max(h, m.ascender - m.descender);
    const float safeWidth = static_cast<float>(f.titleSafe) * static_cast<float>(f.width);
    const float safeHeight = static_cast<float>(f.titleSafe) * static_cast<float>(f.height);
    double left, right, bottom, top;
    if (!isVerticalLayout()) {
        left = -0.5 * f.aspect * f.width - f.tx + f.px;
        right = 0.5 * f.aspect * f.width - f.tx + f.px;
        bottom = -0.5 * safeHeight - f.ty + f.py;
        top = bottom + h;
    } else {
        // For vertical text the strip stands against the right title-safe edge and its thickness
        // extends to the left.
        right = 0.5 * f.aspect * safeWidth - f.tx + f.px;
        left = right - h;
        bottom = -0.5 * f.height - f.ty + f.py;
        top = 0.5 * f.height - f.ty + f.py;
    }
    openRange(*_leftMargin), openRange(*_rightMargin), openRange(*_topMargin), openRange(*_bottomMargin);
    writeMargin(*_leftMargin, left);
    writeMargin(*_rightMargin, right);
    writeMargin(*_bottomMargin, bottom);
    writeMargin(*_topMargin, top);
    _marginsCached[kCrawlMargins].cached = true;
}

// Keeps the box from turning inside out: with left 0 and right 300, left may not go above 300 nor
// right below 0, and likewise for bottom and top. The limits are snapshots of the current values,
// so this has to run again after any margin is written.
void TXTextLayout::interlockMargins(bool setSliders)
{
    const double l = _leftMargin->getValueAsDouble(kCMTimeZero);
    const double r = _rightMargin->getValueAsDouble(kCMTimeZero);
    const double t = _topMargin->getValueAsDouble(kCMTimeZero);
    const double b = _bottomMargin->getValueAsDouble(kCMTimeZero);
    if (setSliders) {
        // With setSliders, both sliders of a pair span exactly the current box.
        _leftMargin->setSliderMin(l), _leftMargin->setSliderMax(r);
        _rightMargin->setSliderMin(l), _rightMargin->setSliderMax(r);
        _bottomMargin->setSliderMin(b), _bottomMargin->setSliderMax(t);
        _topMargin->setSliderMin(b), _topMargin->setSliderMax(t);
    } else {
        // Without it, slider ranges are only ever widened to take in the current box: a range of
        // -100 to 200 with margins 0 and 300 becomes -100 to 300.
        for (QVChannelDouble* c : {_leftMargin, _rightMargin}) {
            if (c->getSliderMax() < r)
                c->setSliderMax(r);
            if (c->getSliderMin() > l)
                c->setSliderMin(l);
        }
        for (QVChannelDouble* c : {_bottomMargin, _topMargin}) {
            if (c->getSliderMax() < t)
                c->setSliderMax(t);
            if (c->getSliderMin() > b)
                c->setSliderMin(b);
        }
    }
    _leftMargin->setMax(r);
    _rightMargin->setMin(l);
    _bottomMargin->setMax(t);
    _topMargin->setMin(b);
}

// Loosens the same four limits that interlockMargins sets, so that a margin can be moved past its
// opposite one. The slider ranges are left as they are.
void TXTextLayout::unlockMargins()
{
    const double big = 3.4028234663852886e38;
    _leftMargin->setMax(big);
    _rightMargin->setMin(-big);
    _bottomMargin->setMax(big);
    _topMargin->setMin(-big);
}

// Switches the method and gives the layer the geometry it needs: margins from the method's cache
// if it was used before, otherwise freshly computed and cached, or a path for the path method. The
// caches are then cleared and all paragraphs marked dirty whichever branch ran.
void TXTextLayout::setLayoutMethod(int method)
{
    _layoutMethod->setValueAndIgnoreRecordOption(kCMTimeZero, static_cast<double>(method));
    // The branches go by what getLayoutMethod reports after the write, not by the argument.
    const int m = getLayoutMethod();
    if (m == kLayoutParagraph) {
        if (_marginsCached[kParagraphMargins].cached) {
            setCachedMargins(m);
        } else {
            if (getLength() != 0) {
                KWRect<double> r;
                getTypographicBounds(&r, QVRenderState(kCMTimeZero), true, false);
                // The box is slightly wider than the measured text, so text that fits exactly is
                // not pressed against the wrapping width.
                r.width += 2.0;
                if (!_paragraphStyles.empty() && _paragraphStyles.front()->isRightToLeft())
                    r.x -= r.width;
                // For a right-to-left first paragraph, x has been moved by the already widened
                // width, so the box ends where it would otherwise have begun: x 0 and measured
                // width 98 give a box from -100 to 0.
                setParagraphBounds(r);
            } else {
                // Without text there is nothing to measure, so the box is a 300 by 300 square
                // placed by the text size. The style comes from the non-empty run at the start,
                // else from the last run, and with no runs the size counts as 0.
                const TXTextStyle* style = nullptr;
                for (const auto& run : _styleRuns)
                    if (run->start == 0 && run->length != 0) {
                        style = run->getStyle().get();
                        break;
                    }
                if (!style && !_styleRuns.empty())
                    style = _styleRuns.back()->getStyle().get();
                const double size = style ? static_cast<double>(style->getSize(kCMTimeZero)) : 0.0;
                openRange(*_leftMargin), openRange(*_rightMargin), openRange(*_topMargin), openRange(*_bottomMargin);
                writeMargin(*_leftMargin, 0.0);
                writeMargin(*_rightMargin, 300.0);
                // The top lies one text size above the origin: size 48 gives top 48 and bottom
                // -252.
                writeMargin(*_bottomMargin, size - 300.0);
                writeMargin(*_topMargin, size);
            }
            _marginsCached[kParagraphMargins].cached = true;
            cacheMargins(m);
        }
        interlockMargins(false);
    } else if (m == kLayoutScroll || m == kLayoutCrawl) {
        // The slot cannot be -1 here, because this branch is entered only for scroll and crawl.
        const int slot = marginSlot(m);
        if (_marginsCached[slot].cached) {
            setCachedMargins(m);
        } else {
            if (m == kLayoutScroll)
                initializeScrollMargins();
            else
                initializeTickerMargins();
            // Must come after the initialiser, since it copies the margins that the initialiser
            // has just written to the channels.
            cacheMargins(m);
        }
        interlockMargins(false);
    } else if (m == kLayoutType) {
        updateLineBreaksByHardLine();
    } else {
        // The path method (and any value it stands in for): the text laid
        // out along its path at once. A path that has no points yet is
        // fitted to the text as the path method lays it out (the pass does
        // that), not to the bounds of the method left, which differ for
        // vertical text.
        const QVScene* scene = getScene();
        const QVRenderState state(scene ? scene->getCurrentTime() : kCMTimeZero);
        // Taken before the layout pass, because that pass may itself initialise the path. Asking
        // afterwards could not tell a new path from one that was there before.
        const bool hadPath = isPathInitialized();
        {
            // The inner scope releases the group mutex before doLayout runs. The paragraphs must
            // be dirty by then, or the pass could reuse lines from the previous method.
            TxLock lock(getGroupMutex());
            for (const auto& paragraph : _paragraphStyles)
                paragraph->dirty(true);
            _layoutDirty = true;
        }
        doLayout(state);
        // Fallback for a pass that left the path without points: it is then built from the bounds
        // of the text just laid out.
        if (!isPathInitialized()) {
            KWRect<double> r;
            getTypographicBounds(&r, state, true, false);
            initializePaths(r);
        }
        // Only a path created by this switch is marked as modified; one that already existed is
        // left alone.
        if (!hadPath)
            setTextPathModified(true);
    }
    TxLock lock(getGroupMutex());
    _wordBoundsCache.clear();
    clearLayerBoundsCaches();
    for (const auto& paragraph : _paragraphStyles)
        paragraph->dirty(true);
    _layoutDirty = true;
}

// --- Scale and margins as the glyph queries see them -------------------------------------------


bool TXTextLayout::isStyleEnabledByOldSequenceBehavior(std::uint32_t channelID, const CMTime& time) const
{
    // One matching behavior is enough: it has to be active at the given time and have this very
    // channel enabled.
    for (QVBehavior* behavior : getBehaviors())
        if (auto* old = dynamic_cast<TXTextSequenceBehavior*>(behavior);
            old && old->isChannelEnabled(channelID) && old->isActiveAtTime(time, true, true, true))
            return true;
    return false;
}

// An override set by setScaleAffectsLayoutOverride wins over everything. Otherwise scroll and
// crawl count as affected without looking at the parameter, and the remaining methods follow the
// parameter.
bool TXTextLayout::scaleAffectsLayout() const
{
    if (_scaleAffectsLayoutValid.load(std::memory_order_acquire))
        return _scaleAffectsLayout.load(std::memory_order_acquire);
    const int method = getLayoutMethod();
    if (method == kLayoutScroll || method == kLayoutCrawl)
        return true;
    return layerValue(kScaleAffectsLayoutID, kCMTimeZero) != 0.0;
}

void TXTextLayout::undoDidReplaceChannel(QVChannelBase& channel)
{
    QVLockingElement::undoDidReplaceChannel(channel);
    // An edit of the switch reaches the layer's notice as a modified
    // channel; an undo copies the kept state back without that record.
    for (const QVChannelBase* c = getObjectFolder().getDescendant(kScaleAffectsLayoutID); c; c = c->getParent())
        if (c == &channel) {
            setAllParagraphsDirty();
            return;
        }
}

void TXTextLayout::setScaleAffectsLayoutOverride(bool value)
{
    // The value is stored before the valid flag, both with release order. A reader that sees the
    // flag set with acquire order therefore also sees this value; in the opposite order it could
    // pick up a stale one.
    _scaleAffectsLayout.store(value, std::memory_order_release);
    _scaleAffectsLayoutValid.store(true, std::memory_order_release);
}

void TXTextLayout::clearScaleAffectsLayoutOverride()
{
    _scaleAffectsLayoutValid.store(false, std::memory_order_release);
}


// The methods that have a margin box to scale to. For any other method the margin scales below
// stay at 1.
static bool scalesToMarginsByMethod(int method)
{
    return method == TXTextLayout::kLayoutParagraph || method == TXTextLayout::kLayoutScroll ||
           method == TXTextLayout::kLayoutCrawl;
}

// Applies only when the scale-to-margins setting is 1. The layout keeps its scales by text
// direction, so x takes the inline scale for horizontal text and the block scale for vertical
// text; getYMarginScale mirrors this for setting 2.
double TXTextLayout::getXMarginScale() const
{
    if (static_cast<int>(layerValue(kScaleToMarginsID, kCMTimeZero)) != 1 || !scalesToMarginsByMethod(getLayoutMethod()))
        return 1.0;
    return isVerticalLayout() ? _blockMarginScale : _inlineMarginScale;
}

double TXTextLayout::getYMarginScale() const
{
    if (static_cast<int>(layerValue(kScaleToMarginsID, kCMTimeZero)) != 2 || !scalesToMarginsByMethod(getLayoutMethod()))
        return 1.0;
    return isVerticalLayout() ? _inlineMarginScale : _blockMarginScale;
}

// --- Scaling to both margins -------------------------------------------------------------------

bool TXTextLayout::shouldScaleToLRMargins() const
{
    return layerValue(kScaleToMarginsID, kCMTimeZero) == 1.0 && (getLayoutMethod() == kLayoutParagraph || getLayoutMethod() == kLayoutScroll || getLayoutMethod() == kLayoutCrawl);
}

bool TXTextLayout::shouldScaleToTBMargins() const
{
    return layerValue(kScaleToMarginsID, kCMTimeZero) == 2.0 && (getLayoutMethod() == kLayoutParagraph || getLayoutMethod() == kLayoutScroll || getLayoutMethod() == kLayoutCrawl);
}

bool TXTextLayout::shouldScaleToBothMargins() const
{
    return layerValue(kScaleToMarginsID, kCMTimeZero) == 3.0 && (getLayoutMethod() == kLayoutParagraph || getLayoutMethod() == kLayoutScroll || getLayoutMethod() == kLayoutCrawl);
}

namespace {

// Shared by all layers and held as a plain pointer without ownership, so whoever installs a
// handler must keep it alive until it is replaced.
std::atomic<const QVHostApplicationDelegateHandler*> g_hostDelegateHandler{nullptr};

} // namespace

void TXTextLayout::setHostApplicationDelegateHandler(const QVHostApplicationDelegateHandler* handler)
{
    g_hostDelegateHandler.store(handler);
}

// An installed handler takes precedence; storing null brings back the application's own. The
// result can be null when there is no application or it has no handler, so callers must test it.
const QVHostApplicationDelegateHandler* TXTextLayout::getHostApplicationDelegateHandler()
{
    if (const QVHostApplicationDelegateHandler* handler = g_hostDelegateHandler.load())
        return handler;
    return theApp ? theApp->hostDelegateHandler.get() : nullptr;
}

bool TXTextLayout::shouldUseBinarySearchForScalingToBothMargins() const
{
    const QVHostApplicationDelegateHandler* host = getHostApplicationDelegateHandler();
    return host && host->wantsToUseBinarySearchForScalingToBothMargins();
}

bool TXTextLayout::scaleEmojiToCapHeight() const
{
    const QVHostApplicationDelegateHandler* host = getHostApplicationDelegateHandler();
    return host && host->wantsToScaleEmojiToCapHeight();
}

// True if an enabled link behavior drives this layer's margin scale from another margin-scale
// channel. Links from other kinds of channel do not count, so the source's ID is compared as well.
bool TXTextLayout::hasLinkedMarginScale() const
{
    QVChannelBase* scale = const_cast<TXTextLayout*>(this)->getObjectFolder().getChildWithID(kMarginScaleID);
    if (!scale)
        return false;
    QVBehaviorPtrList behaviors;
    QVBehavior::GetBehaviorsAffectingChannel(scale, behaviors, false);
    for (QVBehavior* behavior : behaviors) {
        auto* link = dynamic_cast<QVLinkBehavior*>(behavior);
        if (!link || !link->isEnabledAndUseBehaviors())
            continue;
        auto* source = dynamic_cast<QVChannelDouble*>(link->getSourceChannel());
        if (dynamic_cast<QVChannelDouble*>(link->getChanBase()) && source && source->getID() == kMarginScaleID)
            return true;
    }
    return false;
}

// With neither the both-margins setting nor a link the scale is 1. With both, the smaller of the
// linked value and the layer's own found value is used: 0.8 from the link and 0.6 found here give
// 0.6, so the text still fits its own box.
double TXTextLayout::getBothMarginScale(const CMTime& time) const
{
    const bool applies = shouldScaleToBothMargins();
    const bool linked = hasLinkedMarginScale();
    if (!applies && !linked)
        return 1.0;
    auto* scale = dynamic_cast<QVChannelDouble*>(
        const_cast<TXTextLayout*>(this)->getObjectFolder().getChildWithID(kMarginScaleID));
    if (!scale)
        return 1.0;
    const double v = scale->getValueAsDouble(time);
    return applies && linked ? std::min(v, scale->getInitialValue()) : v;
}

KWHash128 TXTextLayout::calcMarginScaleHash(const CMTime& time) const
{
    KWHashWriteStream stream;
    // The sizes as set, before the scale the search finds: a search that
    // only changed the scale finds the same hash next time.
    for (const auto& style : _styleList) {
        stream.writeValue(static_cast<float>(style->getSizeChannel().getValueAsDouble(time)));
        stream.writeValue(style->getFontName());
    }
    return stream.getHash();
}

// A zero hash never counts as a match, so the next scaleToBothMargins searches again. This is
// needed after changes the hash does not cover, such as new margins or edited text, since it holds
// only font sizes and font names.
void TXTextLayout::forgetMarginScaleSearch()
{
    TxLock lock(getGroupMutex());
    _marginScaleHash = KWHash128();
}

void TXTextLayout::scaleToBothMargins(const QVRenderState& state) { scaleToBothMarginsLinear(state); }

// Finds the scale by trial: measure the laid-out text, move the scale by 0.01, lay out again, and
// stop when the text fits or a limit is reached. The result is left in the initial value of the
// margin-scale channel.
void TXTextLayout::scaleToBothMarginsLinear(const QVRenderState& state)
{
    TxLock lock(getGroupMutex());
    const CMTime& time = state.getTime();
    const KWHash128 h = calcMarginScaleHash(time);
    if (!_marginScaleHash.isZero() && _marginScaleHash == h)
        return;
    auto* scale = dynamic_cast<QVChannelDouble*>(getObjectFolder().getChildWithID(kMarginScaleID));
    if (!scale)
        return;
    _lastMarginSearchSteps = 0;
    const double layerSpacing = layerValue(kLineSpacingID, time);
    const int method = getLayoutMethod();
    const bool vertical = isVerticalLayout();
    const double left = _leftMargin->getValueAsDouble(kCMTimeZero), right = _rightMargin->getValueAsDouble(kCMTimeZero);
    const double top = _topMargin->getValueAsDouble(kCMTimeZero), bottom = _bottomMargin->getValueAsDouble(kCMTimeZero);
    // box is the extent the text must fill and wrap is the length at which lines break. In a box
    // 400 wide and 300 high, horizontal paragraphs fit into 300 and wrap at 400, vertical ones fit
    // into 400 and wrap at 300. A crawl is measured along the width.
    const double box = method == kLayoutCrawl || vertical ? std::fabs(left - right) : std::fabs(bottom - top);
    const double wrap = vertical ? top - bottom : right - left;

    auto measure = [&] {
        // The application may shrink text by its glyph images: the images'
        // height from the first line's ascender down.
        if (_shouldAutoShrinkTextUsingImageBounds())
            return _getImageBoundsFromParagraphs(state).height +
                   _getDiffBetweenTopImageBoundAndTopTypographicBound(state);
        const double s = getBothMarginScale(time);
        double text = 0.0;
        for (const auto& paragraph : _paragraphStyles) {
            // A crawl is measured by the span of its glyphs, from the lowest start to the highest
            // end. The first glyph seeds both ends, because starting from 0 would wrongly count
            // the distance to the origin.
            if (method == kLayoutCrawl) {
                double lo = 0.0, hi = 0.0;
                bool any = false;
                const std::uint64_t end = paragraph->getStart() + paragraph->getLength();
                for (std::uint64_t i = paragraph->getStart(); i < end; ++i) {
                    // A character index may have no text object, and such characters are skipped.
                    // A paragraph without any adds 0.
                    const std::shared_ptr<TXTextObject> g = getTextObjectForCharIndex(static_cast<std::uint32_t>(i));
                    if (!g)
                        continue;
                    const KWRect<double>& r = g->getTypographicBounds();
                    const double x0 = g->layoutRealPos, x1 = x0 + r.x + r.width;
                    lo = any ? std::min(lo, x0) : x0;
                    hi = any ? std::max(hi, x1) : x1;
                    any = true;
                }
                text += hi - lo;
            } else {
                const double ps = paragraph->getLineSpacingChannel().getValueAsDouble(time);
                // Only the spacing is multiplied by the scale here; the ascender and descender are
                // used as the layout reports them. Ascender 40, descender -10, spacings 4 and 6
                // and scale 0.5 give 50 + 5 = 55.
                for (const TXLineMetrics& line : paragraph->getLineMetrics())
                    text += line.ascender - line.descender + (ps + layerSpacing) * s;
            }
        }
        if (!_paragraphStyles.empty())
            text -= _paragraphStyles.back()->getLineSpacingChannel().getValueAsDouble(kCMTimeZero) * s;
        return text;
    };
    // measure reads line metrics and glyph positions, so each change of scale needs a full new
    // layout before the next measurement.
    auto relayOut = [&] {
        setAllParagraphsDirty();
        _layoutDirty = true;
        runParagraphLoop(std::fabs(wrap), state);
        ++_lastMarginSearchSteps;
    };
    // Steps of 0.01 on the initial value kept in whole hundredths, so the
    // search ends on the floor and the ceiling exactly.
    auto step = [&](int hundredths) {
        // Rounding is needed because 0.57 * 100 comes out slightly below 57 in binary and
        // truncation would lose a whole step.
        const long now = std::lround(scale->getInitialValue() * 100.0);
        scale->setInitialValue(static_cast<double>(now + hundredths) / 100.0, true);
    };
    // These flags fix the direction of the search. After the first step it carries on the same
    // way, and it may turn round only once, from growing to shrinking, so it cannot swing between
    // two neighbouring scales for ever.
    bool first = true, shrinking = false, growing = false;
    for (;;) {
        const double text = measure();
        if (text > box) {
            // The last step down starts at 0.02, so the scale never drops below 0.01. The small
            // tolerance absorbs the rounding of the stored value.
            if ((first || shrinking) && scale->getInitialValue() >= 0.02 - 1e-9) {
                step(-1);
                shrinking = true;
                first = false;
                relayOut();
                continue;
            }
            if (growing) {
                // Growing went one step too far. The loop measures again and now takes the
                // shrinking branch, so the search ends on the smaller scale: if 0.73 fits and 0.74
                // does not, it steps back to 0.73.
                shrinking = true;
                growing = false;
                continue;
            }
        } else if (text < box && (first || growing) && scale->getInitialValue() < 1.0 - 1e-9) {
            // Growing stops at 1, so text that is smaller than the box at full size is not
            // enlarged beyond it.
            step(1);
            growing = true;
            first = false;
            relayOut();
            continue;
        }
        // The hash is also stored when the search stopped at a limit without a fit, so the same
        // sizes and fonts are not searched again in vain.
        _marginScaleHash = h;
        return;
    }
}

double TXTextLayout::scrollToFitCharOffset(std::uint32_t, bool, double) { return 0.0; }

bool TXTextLayout::isLayoutChangeAllowed() const
{
    // The first enabled scroll behavior decides; disabled ones are passed over, and without one
    // layout changes are allowed.
    for (QVBehavior* behavior : getBehaviors())
        if (auto* scroll = dynamic_cast<TXTextScrollBehavior*>(behavior))
            if (scroll->isEnabled(true, false))
                return scroll->getAllowGlyphAnimation();
    return true;
}

// --- Adaptive credit-scroll spacing --------------------------------------------------------------

void TXTextLayout::applyAdaptiveLineSpacing(const QVRenderState& state)
{
    QVScene* scene = getScene();
    auto* spacing = dynamic_cast<QVChannel*>(getObjectFolder().getChildWithID(kCreditScrollLineSpacingID));
    if (!scene || !spacing)
        return;
    TXTextScrollBehavior* scroll = nullptr;
    for (QVBehavior* behavior : getBehaviors())
        if (auto* s = dynamic_cast<TXTextScrollBehavior*>(behavior))
            if (s->isEnabled(true, false) && s->getAdaptiveLineSpacing() != 0) {
                scroll = s;
                break;
            }
    if (!scroll) {
        // With no adaptive scroll behavior left, spacing from an earlier one must be removed. The
        // layout is repeated only if there was some, which spares the usual case a needless pass.
        _adaptiveLineSpacingMode = 0;
        if (spacing->getValueAsDouble(kCMTimeZero) != 0.0) {
            spacing->setValueAndIgnoreRecordOption(kCMTimeZero, 0.0);
            doMotionLayout(state);
        }
        return;
    }
    _adaptiveLineSpacingMode = scroll->getAdaptiveLineSpacing();
    const double sceneHeight = static_cast<double>(scene->getSettings().height);
    const double rate = scroll->getLastScrollRate();
    const CMTime frameDuration = scene->getFrameDuration();
    const double fd = CMTimeGetSeconds(frameDuration);
    // Written as a negated comparison so that a NaN duration is rejected along with zero and
    // negative ones, before it is used as a divisor.
    if (!(fd > 0.0))
        return;
    const double duration = CMTimeGetSeconds(scroll->getTimeExtent().duration);
    const bool legacy = scroll->getMajorVersionChan()->getValueAsDouble(kCMTimeZero) < 6.0 &&
                        scroll->getMinorVersionChan()->getValueAsDouble(kCMTimeZero) < 7.0;
    double slack = 0.0, ratio = 1.0;
    if (legacy) {
        KWRect<double> r;
        getTypographicBounds(&r, state, true, false);
        const double frames = duration / fd;
        // Slack is the distance scrolled less the distance needed to carry the text through the
        // frame. Ten seconds at 25 frames a second and rate 8 give 249 * 8 = 1992; text of 500 and
        // a frame of 1080 need 1580, which leaves 412 to share out.
        slack = (frames - 1.0) * rate - (r.height + sceneHeight);
    } else {
        // In a host the frame is the host project's: heights count in its
        // lines. Off the host the frame is the scene's own: ratio 1.
        if (theApp && theApp->hosted && sceneHeight > 0.0)
            ratio = static_cast<double>(scene->getSettings().getHostAppProjectHeight()) / sceneHeight;
        const double content = scroll->getContentBounds(state).height;
        const double endOffset = scroll->getEndOffsetChan()->getValueAsDouble(kCMTimeZero);
        // The frames of the time base the channels are read in: the host's
        // conversion while one converts, else the scene's.
        double base = fd, scale = 1.0;
        const QVQFTimeConverterData* conversion = QVQFChannelTimeConverter::GetCurrentConversion();
        if (conversion && conversion->active && CMTIME_IS_VALID(conversion->frameDuration) &&
            conversion->frameDuration.value != 0) {
            base = CMTimeGetSeconds(conversion->frameDuration);
            scale = CMTIME_IS_VALID(conversion->timeRatio) ? CMTimeGetSeconds(conversion->timeRatio) : 1.0;
        }
        if (!(base > 0.0))
            return;
        // The end offset is counted in frames and shortens the usable time: 10 seconds with a base
        // of 0.04, scale 1 and an offset of 25 leave 9 seconds, or 225 frames.
        const double frames = (duration * scale - base * (endOffset * scale)) / base;
        slack = (frames - 1.0) * rate - (sceneHeight * ratio + content * ratio);
    }
    if (!(slack > 0.0))
        return;
    std::size_t lines = 0;
    for (const auto& paragraph : _paragraphStyles)
        lines += paragraph->getLineMetrics().size();
    // Mode 1 spreads the slack between lines, any other nonzero mode between paragraphs. The
    // subtraction is done in double, since an unsigned 0 - 1 would wrap to a huge count; a single
    // line or paragraph has no gap and ends at the next check.
    const double gaps = _adaptiveLineSpacingMode == 1 ? static_cast<double>(lines) - 1.0
                                                      : static_cast<double>(_paragraphStyles.size()) - 1.0;
    if (!(gaps > 0.0))
        return;
    // In the newer calculation the slack is in host lines, so dividing by ratio turns it back into
    // scene units. A slack of 412 over 10 gaps gives 41.2 at ratio 1 and 20.6 at ratio 2.
    spacing->setValueAndIgnoreRecordOption(kCMTimeZero, legacy ? slack / gaps : slack / gaps / ratio);
    doMotionLayout(state);
}
