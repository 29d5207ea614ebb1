// Scrolling an editable text layer inside its margin box: the position,
// its clamping, pixels, pages, and scrolling a character into view.

#include <Letterloom/TXTextInput.h>

#include <Letterloom/TXHelperFunctions.h>
#include <Letterloom/TXTextObject.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannel.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

QVScene* txScrollScene(const TXTextInput& layer)
{
    if (QVScene* scene = layer.getScene())
        return scene;
    QVDocument* document = theApp ? theApp->getCurrentDoc() : nullptr;
    return document ? document->getScene() : nullptr;
}

} // namespace

// Horizontal crawls move along x, and so do vertical paragraphs and scrolls; a vertical crawl
// moves along y.
bool TXTextInput::scrollsAlongX() const
{
    const int method = getLayoutMethod();
    const bool vertical = isVerticalLayout();
    return (!vertical && method == kLayoutCrawl) ||
           (vertical && (method == kLayoutParagraph || method == kLayoutScroll));
}

double TXTextInput::visibleExtent() const
{
    KWRect<double> box;
    getParagraphBounds(box);
    return scrollsAlongX() ? box.width : box.height;
}

// The length of the text on the scroll axis, width or height. Empty text gives -1, below any real
// box size, so a comparison with visibleExtent treats it as text that fits.
double TXTextInput::getScrollableHeight(const QVRenderState& state)
{
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    if (getLength() == 0)
        return -1.0;
    KWRect<double> text(0, 0, -1, -1);
    getTypographicBounds(&text, state, false, false);
    return scrollsAlongX() ? text.width : text.height;
}

// The position is a share of the distance the text can travel, from 0 to 1. Without a scene or
// without clamp it is stored as given, even outside that range.
double TXTextInput::setScrollPosition(double position, bool clamp)
{
    _scrollPosition = position;
    QVScene* scene = getScene();
    if (scene && clamp) {
        const double s = getScrollableHeight(QVRenderState(scene->getCurrentTime()));
        if (visibleExtent() >= s || getLength() == 0)
            _scrollPosition = 0.0;
        else
            _scrollPosition = std::clamp(position, 0.0, 1.0);
    }
    return _scrollPosition;
}

void TXTextInput::enableScroll(bool on) { _scrollEnabled = on; }

bool TXTextInput::getEnableScroll() const
{
    if (!_scrollEnabled)
        return false;
    if (QVScene* scene = getScene(); scene && scene->getRenderedImageRequested())
        return false;
    const int method = getLayoutMethod();
    if (method == kLayoutParagraph || method == kLayoutScroll || method == kLayoutCrawl) {
        const auto* channel = dynamic_cast<const QVChannel*>(
            const_cast<TXTextInput*>(this)->getObjectFolder().getChildWithID(kScaleToMarginsID));
        const int scaling = channel ? static_cast<int>(channel->getValueAsDouble(kCMTimeZero)) : 0;
        const bool vertical = isVerticalLayout();
        // Which scaling value stops the scrolling depends on the direction: 2 for horizontal text,
        // 1 for vertical, 3 for both. A missing channel counts as 0.
        if ((scaling == 2 && !vertical) || (scaling == 1 && vertical) || scaling == 3)
            return false;
    }
    return true;
}

double TXTextInput::getScrollPositionInPixels() const
{
    const int method = getLayoutMethod();
    if (!(method == kLayoutParagraph || method == kLayoutScroll || method == kLayoutCrawl) || !getEnableScroll())
        return 0.0;
    QVScene* scene = txScrollScene(*this);
    const QVRenderState state(scene ? scene->getCurrentTime() : kCMTimeZero);
    const double s = const_cast<TXTextInput*>(this)->getScrollableHeight(state);
    const double e = visibleExtent();
    if (e >= s || getLength() == 0) {
        // This query also resets the stored position when the text fits, so calling it can change
        // the layer's state in spite of const.
        _scrollPosition = 0.0;
        return 0.0;
    }
    // With 1000 pixels of text in a box of 400, the travel is 600, and a position of 0.5 stands
    // for 300 pixels.
    return (s - e) * _scrollPosition;
}

// The box's share of the whole text: 400 of 1000 gives 0.4, which the page methods add to or take
// from the position.
double TXTextInput::getPagePercent(const QVRenderState& state)
{
    KWRect<double> box;
    getParagraphBounds(box);
    const double extent = getLayoutMethod() == kLayoutCrawl || isVerticalLayout() ? box.width : box.height;
    const double s = getScrollableHeight(state);
    return s == 0.0 ? 0.0 : extent / s;
}

// A crawl counts its position the other way, so up adds a page there and takes one off elsewhere;
// scrollPageDown mirrors this.
void TXTextInput::scrollPageUp(const QVRenderState& state)
{
    const double p = getPagePercent(state);
    setScrollPosition(getLayoutMethod() == kLayoutCrawl ? _scrollPosition + p : _scrollPosition - p, true);
}

void TXTextInput::scrollPageDown(const QVRenderState& state)
{
    const double p = getPagePercent(state);
    setScrollPosition(getLayoutMethod() == kLayoutCrawl ? _scrollPosition - p : _scrollPosition + p, true);
}

void TXTextInput::scrollPageDown()
{
    scrollPageDown(QVRenderState(layoutTime()));
    dirty();
    postTextSelectionNotification();
}

void TXTextInput::scrollPageUp()
{
    scrollPageUp(QVRenderState(layoutTime()));
    dirty();
    postTextSelectionNotification();
}

// Works out the lowest and the highest position at which character c can be seen, and moves the
// text just when the current position lies outside them. alignEnd picks which of the two limits
// becomes the new position. Type and path layouts do not scroll and answer 0.
double TXTextInput::scrollToFitCharOffset(std::uint32_t c, bool alignEnd, double margin)
{
    const int method = getLayoutMethod();
    if (method == kLayoutType || method == kLayoutPath)
        return 0.0;
    std::lock_guard<QVLockingGroupMutex> lock(getGroupMutex());
    const std::uint32_t length = getLength();
    if (getTextObjects().empty() || length == 0)
        return 0.0;
    // Characters, not glyphs: a character past the last is the last.
    c = std::min(c, length - 1);
    QVScene* scene = getScene();
    if (!scene) {
        setScrollPosition(0.0, false);
        return 0.0;
    }
    const QVRenderState state(scene->getCurrentTime());
    const double s = getScrollableHeight(state);
    const double e = visibleExtent();
    // The travel of the text. Both limits below divide by it, and the test for d <= 0 keeps zero
    // from reaching them.
    const double d = s - e;
    // Text that fits (no scrollable distance at all included) needs no scroll.
    if (d <= 0.0) {
        setScrollPosition(0.0, false);
        return 0.0;
    }
    const std::shared_ptr<TXTextObject> g = TXHelperFunctions::GetTextObjectContainingCharIndex(*this, c);
    if (!g)
        return 0.0;
    const double pos = _scrollPosition;
    const bool vertical = isVerticalLayout();
    const KWRect<double>& b = g->typographicBounds;
    if (method == kLayoutCrawl) {
        const double p = vertical ? g->linePosition.y - getTopMarginChannel().getValueAsDouble(kCMTimeZero)
                                  : g->linePosition.x - getRightMarginChannel().getValueAsDouble(kCMTimeZero);
        const std::shared_ptr<TXTextObject> last = TXHelperFunctions::GetTextObjectContainingCharIndex(*this, length - 1);
        double l = 0.0;
        if (last)
            l = vertical ? last->typographicBounds.y + last->typographicBounds.height : last->typographicBounds.x;
        // u is the upper and v the lower limit. Horizontal example: d 600, e 400, left edge of the
        // glyph at -700, width 20: u is 680 / 600 = 1.13 and v is 300 / 600 = 0.5. From position
        // 0.2, alignEnd gives 0.5; otherwise 1.13 is clamped to 1.
        double u = 0.0, v = 0.0;
        if (vertical) {
            u = (std::fabs(p - l + b.y) - e) / d;
            v = std::fabs(p - l - (b.y + b.height)) / d;
        } else {
            u = std::fabs(p + l + b.x + b.width) / d;
            v = (std::fabs(p + l + b.x) - e) / d;
        }
        if (pos > u || pos < v)
            setScrollPosition(alignEnd ? v : u, true);
        return _scrollPosition;
    }
    const double p = vertical ? g->linePosition.x : g->linePosition.y;
    const auto& paragraphs = getParagraphStyles();
    double a0 = 0.0, a = 0.0;
    if (!paragraphs.empty() && !paragraphs.front()->getLineMetrics().empty())
        a0 = paragraphs.front()->getLineMetrics().front().ascender;
    if (TXParagraphStyle* holder = TXHelperFunctions::GetParagraphContainingCursorIndex(*this, c)) {
        // The ascender of the line of c within its paragraph.
        std::size_t line = 0;
        const std::vector<std::uint64_t>& breaks = holder->getLineBreaks();
        for (std::size_t b = 0; b < holder->numSoftLineBreaks(); ++b)
            if (breaks[b] <= c && breaks[b] > holder->getStart())
                ++line;
        const auto& lines = holder->getLineMetrics();
        if (!lines.empty())
            a = lines[std::min(line, lines.size() - 1)].ascender;
    }
    // The same limits for lines: p -700, both ascenders 30, d 600 and e 400 give u 700 / 600 =
    // 1.17 and v (730 - 400) / 600 = 0.55. margin is on the position scale and lowers both.
    const double u = std::fabs(p - a0 + a) / d;
    const double v = (std::fabs(p - a0) - e) / d;
    if (v - margin > pos || pos > u - margin)
        setScrollPosition(alignEnd ? u : v, true);
    return _scrollPosition;
}

// --- Hit-test bounds ---------------------------------------------------------------------------

void TXTextInput::getBoundsForHitCheck(KWRect<double>* rect, const QVRenderState& state)
{
    if (!rect)
        return;
    const int method = getLayoutMethod();
    if ((method != kLayoutType && method != kLayoutPath) || (getLength() != 0 && !isAllWhitespace())) {
        TXTextLayout::getBoundsForHitCheck(rect, state);
    } else {
        // Type or path text without visible characters gets a box made from the font size: 60
        // gives 360 wide and 60 high, shifted left by 180 for alignment 1 and by 360 for alignment
        // 2. Without a style the box is empty.
        const std::shared_ptr<TXTextStyle> style = getCurrentStyleForInsertion();
        const double s = style ? static_cast<double>(style->getSize(state.getTime())) : 0.0;
        const int alignment = static_cast<int>(getAlignmentAtCursor());
        if (!isVerticalLayout()) {
            const double x = alignment == 2 ? -6 * s : (alignment == 1 ? -3 * s : 0.0);
            *rect = {x, -s / 3, 6 * s, s};
        } else {
            // Vertical text turns the box: size 60 gives 60 by 360, shifted by -360 for alignment
            // 0 and by -180 for alignment 1.
            const double y = alignment == 0 ? -6 * s : (alignment == 1 ? -3 * s : 0.0);
            *rect = {-s / 2, y, s, 6 * s};
        }
    }
    if (method == kLayoutParagraph || method == kLayoutScroll)
        rect->y += getScrollPositionInPixels();
    else if (method == kLayoutCrawl)
        rect->x += getScrollPositionInPixels();
}
