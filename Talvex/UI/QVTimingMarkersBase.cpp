/*
 * Draws a row of time markers, finds the one under a point, and edits the marker set through drags
 * and menu actions. A press goes through checkForMarkerSelected, which copies the hit marker into
 * _markerDragging and returns a code; markerDrag takes that code as its moving argument, and
 * markerDropped finishes a marker that was dragged out. Marker times belong to the root channel,
 * so an offset is added to reach strip time and subtracted on the way back. Horizontal places come
 * from pixelForTime, measured from time zero, and timeDisplayRangeModified shifts the bounds
 * origin so they can be used as view coordinates directly. Changes are announced to the document
 * as notification flags.
 */
#include <Talvex/UI/QVTimingMarkersBase.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/UI/state/QVTimeMarker.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVTimingMarkerColors.h>
#include <Talvex/Undo/QVMarkersUndo.h>

#include <cmtime/CMTimeHelpers.h>
#include <runtime/DocumentController.h>

#include <ui/ImagePainting.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>
#include <widgetry/WGFont.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

namespace {

CMTime markerTimeAdd(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferAdd(a, b); }
CMTime markerTimeSub(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferSubtract(a, b); }

// The order is the colour row number, and the words are parts of resource names, so a reordering
// would change the picture a stored colour index gets.
constexpr std::array<const char*, 9> kColorWords{"Red",    "Green", "Blue", "Purple", "Orange",
                                                 "Yellow", "Grey",  "Cyan", "Magenta"};
// The position is the state column of getMarkerImage: drawing and hit testing ask for 0, or for 2
// while the marker is held.
constexpr std::array<const char*, 5> kStateWords{"Normal", "Rollover", "Pressed", "Inactive", "Disabled"};

// The colour row of an index, as the artwork takes it: widened with its sign,
// then read as unsigned, modulo 9.
int markerColorRow(int color)
{
    // Colour 10 gives row 1, Green. A negative index stays in range too: -1 widens to
    // 18446744073709551615, which leaves 6, Grey. A signed remainder would give -1 and index
    // outside the table.
    return static_cast<int>(static_cast<std::uint64_t>(static_cast<std::int64_t>(color)) % 9u);
}

// A marker's drawn duration: its own for a standard marker, none otherwise.
CMTime drawnDuration(const QVTimeMarker& marker)
{
    // Drawing and findMarker both take the duration from here, so what is painted and what can be
    // hit agree for kinds whose stored duration is not shown.
    return marker.type == kQVMarkerStandard ? marker.range.duration : kCMTimeZero;
}

// The tags are the contract with the rest of the class: menuForEvent enables items by them,
// markerMenuAddInfoDelete acts on 1, 2, 3 and 6, and markerMenuNextPrevious on 4 and 5. A changed
// tag has to change in those switches too.
std::shared_ptr<ui::Menu> makeMarkerMenu(bool gutter)
{
    auto menu = std::make_shared<ui::Menu>(gutter ? "Timing Markers" : "Marker");
    auto addItem = [&](const char* title, const char* command, long tag) {
        menu->addItem(title, command).setTag(tag);
    };
    if (gutter)
        addItem("Add Marker", "menuAddInfoDelete:", 1);
    else {
        addItem("Edit Marker…", "menuAddInfoDelete:", 2);
        addItem("Delete Marker", "menuAddInfoDelete:", 3);
    }
    menu->addItem(ui::MenuItem::separator());
    addItem("Next Marker", "menuNextPrevious:", 4);
    addItem("Previous Marker", "menuNextPrevious:", 5);
    menu->addItem(ui::MenuItem::separator());
    addItem("Delete All Markers", "menuAddInfoDelete:", 6);
    return menu;
}

} // namespace

/// The marker artwork (read from the resources once per process and
/// shared by the views).
namespace {

/// The text of the marker names the strip shows: the system font at 9
/// points in the marker text colour, left-aligned, cut at the tail.
ui::TextAttributes markerLabelAttributes()
{
    ui::TextAttributes attributes;
    attributes.font = WGFont::systemFontOfSize(9);
    attributes.color = ContextSpecificAdditions::qvTimingMarkersTextColor();
    attributes.alignment = ui::TextAlignment::left;
    attributes.lineBreak = ui::LineBreak::truncateTail;
    return attributes;
}

} // namespace

// One constant instance is shared through _artwork, so nothing in it may depend on a particular
// view.
struct QVTimingMarkerArtwork {
    /// The artwork of the standard, poster-frame and text-edit kinds, by
    /// colour row and state column.
    std::array<std::array<ui::Image, 5>, 9> _imageTimelineMarkers;
    ui::Image _imageTimelineMarkerBuildIn;
    ui::Image _imageTimelineMarkerBuildOut;
    ui::Image _imageTimelineMarkerLoop;
    // Returned by reference for a state or kind that has no picture. It is a member so that the
    // reference stays valid as long as the artwork does.
    ui::Image none;
    /// The resize cursors over a marker's leading and trailing edge.
    std::string _markerBeginningCursor = "resizeLeadingEdge";
    std::string _markerEndCursor = "resizeTrailingEdge";
    // Built together with the artwork, so the label font and colour are looked up once and then
    // shared, not asked for again at each draw.
    ui::TextAttributes _markerTextAttributes = markerLabelAttributes();

    QVTimingMarkerArtwork()
    {
        // Fills 9 rows of 5 columns, 45 pictures. Row 0, column 2 is
        // "M_Timeline_Marker-Large-Red_Pressed".
        for (std::size_t c = 0; c < kColorWords.size(); ++c)
            for (std::size_t st = 0; st < kStateWords.size(); ++st)
                _imageTimelineMarkers[c][st] = KWImageForResource(std::string("M_Timeline_Marker-Large-") +
                                                                  kColorWords[c] + "_" + kStateWords[st]);
        _imageTimelineMarkerBuildIn = KWImageForResource("M_Timeline_Marker-Intro");
        _imageTimelineMarkerBuildOut = KWImageForResource("M_Timeline_Marker-Outro");
        _imageTimelineMarkerLoop = KWImageForResource("M_Timeline_Marker-Loop");
    }
};

// Each view gets its own two menus, because menuForEvent changes the enabled state of their items
// to suit the view and point that were clicked.
QVTimingMarkersBase::QVTimingMarkersBase(const ui::Rect& frame)
    : ui::View(frame), _markerObjectMenu(makeMarkerMenu(false)), _markerGutterMenu(makeMarkerMenu(true))
{
    loadAssetImages();
}

void QVTimingMarkersBase::loadAssetImages()
{
    // The function-local static is built when the first view is constructed, not at program start,
    // and its initialisation runs once even if threads race to it.
    static const std::shared_ptr<const QVTimingMarkerArtwork> shared = std::make_shared<QVTimingMarkerArtwork>();
    _artwork = shared;
}

QVTimingMarkersBase::~QVTimingMarkersBase() = default;

// Callers must accept null: edits then go ahead without an undo record or a notification, and the
// frame duration falls back to a default.
QVDocument* QVTimingMarkersBase::currentQVDocument() const
{
    if (_windowDocument)
        return _windowDocument->getDocument();
    // A strip in a window but without a document answers null instead of falling through to the
    // search below, which could return a document of some other window.
    if (window())
        return nullptr;
    // Out of a window: the document opened last.
    const std::vector<rt::Document*>& open = rt::DocumentController::shared().documents();
    // Walks from the end of the list and skips entries that are not QVObjCDocument, so the last
    // one of that type is taken.
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (auto* document = dynamic_cast<QVObjCDocument*>(*it))
            return document->getDocument();
    return nullptr;
}

// This and the next three are neutral answers for a strip with no time source: an empty range,
// time zero, a setter that does nothing and one pixel per second. A subclass overrides them to
// follow real time.
KWTimeRange QVTimingMarkersBase::getDisplayRange() const { return KWTimeRange(); }

CMTime QVTimingMarkersBase::getCurrentTime() const { return kCMTimeZero; }

void QVTimingMarkersBase::setCurrentTime(const CMTime& /*time*/) {}

double QVTimingMarkersBase::getPixelsPerSecond() const { return 1.0; }

CMTime QVTimingMarkersBase::sceneFrameDuration() const
{
    if (QVDocument* document = currentQVDocument())
        if (QVScene* scene = document->getScene())
            return scene->getFrameDuration();
    // The fallback is a thirtieth of a second and not zero, because callers use the result as the
    // rounding step and as a divisor.
    return CMTimeMake(1, 30);
}

// Gives an x that falls on the device's pixel grid, so artwork is not smeared over two columns; y
// comes back unchanged. At scale 1, x 12.7 becomes 12.5, the middle of pixel 12. At scale 2, a
// window x of 12.7 becomes floor(25.4) / 2, also 12.5. The 1e-7 stops a value a hair below a whole
// pixel from dropping to the one before. A scale that is zero, negative or not a number takes the
// first branch and is never divided by.
ui::Point QVTimingMarkersBase::backingAlignedPoint(ui::Point p) const
{
    const double scale = backingScale();
    if (std::abs(scale - 1.0) < 1e-7 || !(scale > 0))
        return ui::Point{std::floor(p.x + 1e-7) + 0.5, p.y};
    // Floored on the window's backing pixels, then back in the bounds.
    const ui::Point inWindow = convertToWindow(p);
    const ui::Point back = convertFromWindow(ui::Point{std::floor(inWindow.x * scale + 1e-7) / scale, inWindow.y});
    return ui::Point{back.x, p.y};
}

// Puts the bounds origin at the pixel of the range's start. With a start of 2 seconds at 100
// pixels per second the origin is 200, so a marker at 2.5 seconds, pixel 250, appears 50 pixels
// from the left edge.
void QVTimingMarkersBase::timeDisplayRangeModified()
{
    const double pps = getPixelsPerSecond();
    const double start = CMTimeGetSeconds(getDisplayRange().start) * pps;
    // The same rounding as pixelForTime, so that a marker at the very start of the range sits
    // exactly on the left edge.
    const double x = std::floor(start + 0.5 + 1e-7);
    // A start that has no finite number of seconds leaves the old origin and zoom in place.
    if (!std::isfinite(x))
        return;
    const ui::Rect b = bounds();
    // A new zoom moves every marker: all of the strip is drawn again.
    if (std::abs(pps - _lastPixelsPerSecond) >= 1e-7) {
        // The zoom is tested before the origin because a zoom can leave the origin alone: a range
        // starting at zero has origin 0 at any zoom, yet its markers move.
        setBoundsOrigin(ui::Point{x, b.origin.y});
        setNeedsDisplay();
        _lastPixelsPerSecond = pps;
        return;
    }
    // The same range at the same zoom: nothing moved.
    if (std::abs(b.origin.x - x) < 1e-7)
        return;
    // Scrolled: the strip's content moves with its origin; views here keep
    // no pixels to slide, so the whole strip is drawn at its new place.
    setBoundsOrigin(ui::Point{x, b.origin.y});
    setNeedsDisplay();
}

// Looks for the snap time closest to time + delta. On a hit, nearest receives the distance and
// nearestDelta a replacement for delta, measured from time and not from the target: time 2 s,
// delta 0.5 s and a snap at 2.6 s give a distance of 0.1 s and a new delta of 0.6 s. Without a hit
// both outputs keep what the caller put there.
bool QVTimingMarkersBase::checkSnap(const CMTime& time, const CMTime& delta, int whichSide, CMTime* nearest,
                                    CMTime* nearestDelta) const
{
    const double pps = getPixelsPerSecond();
    if (!(pps > 0) || _snaps.empty())
        return false;
    const CMTime frame = sceneFrameDuration();
    const CMTime target = KW_CMTimeSaferAdd(time, delta);
    const double x = pixelForTime(target);
    // The incoming nearest is the distance to beat, so the caller must set it first, to positive
    // infinity for a fresh search. Keeping the value from an earlier call makes the next one
    // accept closer snaps only.
    CMTime best = nearest ? *nearest : kCMTimePositiveInfinity;
    bool taken = false;
    for (const QVTimeSnap& snap : _snaps) {
        CMTime at = snap.time;
        // For side 1 a span end counts one frame later, for side 2 a span start one frame earlier:
        // an end at frame 10 is tried at 11, a start at frame 20 at 19. Side 0, which markerDrag
        // passes, uses the times as they stand.
        if (whichSide == 1 && snap.kind == QVTimeSnap::kSpanEnd)
            at = KW_CMTimeSaferAdd(at, frame);
        else if (whichSide == 2 && snap.kind == QVTimeSnap::kSpanStart)
            at = KW_CMTimeSaferSubtract(at, frame);
        const CMTime distance = CMTimeAbsoluteValue(KW_CMTimeSaferSubtract(at, target));
        // Both ends are compared on whole pixels.
        if (std::abs(pixelForTime(at) - x) > kSnapDistance)
            continue;
        // An equal distance is refused, so the earlier entry in _snaps wins a tie.
        if (CMTimeCompare(distance, best) >= 0)
            continue;
        best = distance;
        if (nearest)
            *nearest = distance;
        if (nearestDelta)
            *nearestDelta = KW_CMTimeSaferSubtract(at, time);
        taken = true;
    }
    return taken;
}

// With this default a drag of one pixel moves a marker one frame; markerDrag and the menu actions
// multiply pixel distances by this value.
CMTime QVTimingMarkersBase::getSecondsPerPixel() const { return sceneFrameDuration(); }

double QVTimingMarkersBase::pixelForTime(const CMTime& time) const
{
    // Rounds to the nearest whole pixel, halves going up. The 1e-7 absorbs binary error: 1.005 s
    // at 100 pixels per second comes out just under 100.5 and still lands on 101.
    const double x = std::floor(CMTimeGetSeconds(time) * getPixelsPerSecond() + 0.5 + 1e-7);
    // A time without a finite pixel, such as an infinite one, is placed at 0, so callers can do
    // arithmetic on the result unchecked.
    if (!std::isfinite(x))
        return 0;
    // Clamped before the cast, because converting a double outside the 32-bit range is undefined
    // behaviour.
    return static_cast<double>(static_cast<std::int32_t>(std::clamp(x, -2147483648.0, 2147483647.0)));
}

// Returns a reference in every case; callers test isNull and count a missing picture as zero wide
// and high. The colour matters only to the standard, poster-frame and text-edit kinds.
const ui::Image& QVTimingMarkersBase::getMarkerImage(int color, long state, int type) const
{
    static const ui::Image none;
    if (!_artwork)
        return none;
    const QVTimingMarkerArtwork& images = *_artwork;
    if (state < 0 || state > 4)
        return images.none;
    switch (type) {
    case kQVMarkerStandard:
    case kQVMarkerPosterFrame:
    case kQVMarkerTextEdit: {
        // Must stay the same calculation as markerColorRow, which picks the colour of the duration
        // bar, or the bar and the picture would disagree.
        const auto row = static_cast<std::uint64_t>(static_cast<std::int64_t>(color)) % 9u;
        return images._imageTimelineMarkers[row][static_cast<std::size_t>(state)];
    }
    case kQVMarkerBuildInMandatory:
    case kQVMarkerBuildInOptional:
        return images._imageTimelineMarkerBuildIn;
    case kQVMarkerBuildOutMandatory:
    case kQVMarkerBuildOutOptional:
        return images._imageTimelineMarkerBuildOut;
    case kQVMarkerLoopEnd:
        return images._imageTimelineMarkerLoop;
    default:
        return images.none;
    }
}

// Measures the normal state. The strip's active height is taken from colour 0 of the standard
// kind, whichever kinds it holds.
ui::Size QVTimingMarkersBase::markerColorImageSize(int color, int type) const
{
    const ui::Image& image = getMarkerImage(color, 0, type);
    return image.isNull() ? ui::Size() : image.size();
}

const ui::TextAttributes& QVTimingMarkersBase::markerTextAttributes() const
{
    static const ui::TextAttributes fallback = markerLabelAttributes();
    return _artwork ? _artwork->_markerTextAttributes : fallback;
}

ui::Size QVTimingMarkersBase::markerImageSize(const QVTimeMarker& marker) const
{
    return markerColorImageSize(marker.color, marker.type);
}

// The base offers nothing to snap to, and with an empty list checkSnap returns at once. An
// override that fills the list is called at the start of a drag, after _markerDragging has been
// set, so it can tell which marker is held.
void QVTimingMarkersBase::markerFindSnaps() { _snaps.clear(); }

// Paints in set order, so a later marker covers an earlier one where they overlap; findMarker
// walks backwards to hit the one on top. Bars, names and pictures of the markers come first, then
// the loop region.
void QVTimingMarkersBase::drawMarkers(ui::Painter& painter, const QVTimeMarkerSet* markers, const CMTime& offset,
                                      const ui::Rect& boundsRect, const KWTimeRange* boundsRange)
{
    if (!markers)
        return;
    const KWTimeRange display = getDisplayRange();
    const CMTime frame = sceneFrameDuration();
    const KWTimeRange visible = boundsRange ? display.getIntersectionWith(*boundsRange, frame) : display;
    if (CMTimeCompare(visible.duration, kCMTimeZero) <= 0)
        return;
    const bool flipped = isFlipped();
    // With just one end of the loop marked, the region runs from time zero, or up to the end of
    // the displayed range.
    double loopStart = pixelForTime(kCMTimeZero);
    double loopEnd = pixelForTime(display.getEnd());
    bool loopShown = false;
    for (auto it = markers->begin(); it != markers->end(); ++it) {
        const QVTimeMarker& marker = *it;
        const CMTime t = markerTimeAdd(marker.range.start, offset);
        const CMTime d = drawnDuration(marker);
        // The loop ends are noted before the visibility test below, so the region is still drawn
        // when the markers that bound it are scrolled out of sight.
        if (marker.type == kQVMarkerBuildInMandatory || marker.type == kQVMarkerBuildInOptional) {
            loopStart = pixelForTime(t);
            loopShown = true;
        } else if (marker.type == kQVMarkerBuildOutMandatory || marker.type == kQVMarkerBuildOutOptional ||
                   marker.type == kQVMarkerLoopEnd) {
            // One pixel more, so the region covers the end marker's own column.
            loopEnd = pixelForTime(t) + 1;
            loopShown = true;
        }
        // Both comparisons are strict, so a marker that just touches either end of the visible
        // range is still drawn.
        if (CMTimeCompare(markerTimeAdd(t, d), visible.start) < 0 || CMTimeCompare(t, visible.getEnd()) > 0)
            continue;
        // The held marker is a copy, so it is recognised by equality and not by address.
        // markerDrag keeps the copy and the element in the set the same.
        const bool pressed = _markerDragging && *_markerDragging == marker;
        const ui::Image& image = getMarkerImage(marker.color, pressed ? 2 : 0, marker.type);
        const double iw = image.isNull() ? 0 : image.size().width;
        const double ih = image.isNull() ? 0 : image.size().height;
        const double x = pixelForTime(t);
        if (CMTimeCompare(d, kCMTimeZero) > 0) {
            const double span = pixelForTime(markerTimeAdd(t, d)) - x;
            // The bar starts at the marker's time, under the middle of the picture. With a picture
            // 12 wide a span of 6 pixels or less would be hidden behind its right half, so it is
            // not painted.
            if (span > iw * 0.5)
                if (std::optional<ui::Color> medium = QVTimingMarkerColors::medium(markerColorRow(marker.color))) {
                    painter.setFillColor(*medium);
                    const double y = flipped ? boundsRect.minY() : boundsRect.minY() + boundsRect.height() - ih * 0.5;
                    painter.fillRect(ui::Rect(x, y, span, ih * 0.5));
                }
        }
        const KWString& label = marker.getLabel();
        if (_markerDisplayNames && !label.empty()) {
            const ui::TextAttributes& attributes = markerTextAttributes();
            const double left = x + iw * 0.5 + 1;
            // A name may run up to the left edge of the next marker's picture. With pictures 12
            // wide and markers at 100 and 180, the name starts at 107 and has 180 - 6 - 107 = 67
            // pixels; with no room left it is dropped.
            auto next = std::next(it);
            if (next == markers->end()) {
                // The last name runs on as far as it goes, from the point
                // (left, h - ih): never cut.
                const std::string text = label.toUTF8();
                const ui::TextMetrics size = painter.measureText(text, attributes);
                // The measured width is rounded up and widened by one, because the attributes cut
                // text at the tail as soon as the rectangle is too narrow.
                painter.drawText(text,
                                 ui::Rect(left, boundsRect.height() - ih, std::ceil(size.width) + 1, size.height()),
                                 attributes);
            } else if (const double room = pixelForTime(markerTimeAdd(next->range.start, offset)) - iw * 0.5 - left;
                       room > 0) {
                painter.drawText(label.toUTF8(), ui::Rect(left, boundsRect.minY(), room, boundsRect.height()),
                                 attributes);
            }
        }
        if (!image.isNull()) {
            // The artwork's middle on the time's backing-aligned x, not rounded first.
            const ui::Point a = backingAlignedPoint(ui::Point{CMTimeGetSeconds(t) * getPixelsPerSecond(), boundsRect.minY()});
            painter.drawImage(image, ui::Rect(a.x - markerImageMiddle(marker), a.y, iw, ih));
        }
    }
    if (loopShown) {
        // Painted once after the loop, and only when the end lies right of the start, so reversed
        // marks never give a negative width.
        const ui::Image region = KWImageForResource("M_Timeline_MarkerLoopRegion");
        if (!region.isNull() && loopEnd > loopStart)
            painter.drawImage(region, ui::Rect(loopStart, boundsRect.minY(), loopEnd - loopStart, boundsRect.height()));
    }
}

// Builds a picture of the held marker for dragging it out: a light duration bar, the name if names
// are shown, and the pressed artwork drawn last. With nothing held the result is an empty image.
ui::Image QVTimingMarkersBase::getDragImage(const CMTime& offset) const
{
    if (!_markerDragging)
        return ui::Image();
    const QVTimeMarker& held = *_markerDragging;
    const ui::Image& artworkImage = getMarkerImage(held.color, 2, held.type);
    const double iw = artworkImage.isNull() ? 0 : artworkImage.size().width;
    const double ih = artworkImage.isNull() ? 0 : artworkImage.size().height;
    // The name goes with the picture when the strip shows names.
    const std::string name = _markerDisplayNames ? held.getLabel().toUTF8() : std::string();
    const ui::TextAttributes& attributes = markerTextAttributes();
    ui::TextMetrics nameSize;
    if (!name.empty()) {
        // Measuring text needs a painter, and the final image cannot be sized before the name is
        // measured, so a 1 by 1 scratch image supplies one.
        ui::Image scratch(1, 1);
        ui::paintIntoImage(scratch, [&](ui::Painter& painter) { nameSize = painter.measureText(name, attributes); });
    }
    const double x0 = pixelForTime(markerTimeAdd(held.range.start, offset));
    const double span = pixelForTime(markerTimeAdd(markerTimeAdd(held.range.start, offset), held.range.duration)) - x0;
    // The artwork's width is added to the wider of bar and name: artwork 12, bar 40 and name 55
    // give 67. The minimum of 1 keeps the image valid when there is neither artwork nor name.
    const int width = std::max(1, static_cast<int>(std::ceil(std::max({span, nameSize.width, 0.0}) + iw)));
    const int height = std::max(1, static_cast<int>(std::ceil(std::max(ih, nameSize.height()))));
    ui::Image image(width, height);
    // Cleared to transparent first, so that whatever lies under the dragged picture shows around
    // the marker.
    image.fill(0, 0, 0, 0);
    // The picture's places are measured up from its bottom edge, as the
    // strip's are; the image's rows run down from its top.
    const auto fromBottom = [height](double x, double y, double w, double h) {
        // In an image 20 high, a box 10 high placed 10 up from the bottom becomes row 0, the top
        // half.
        return ui::Rect(x, height - y - h, w, h);
    };
    ui::paintIntoImage(image, [&](ui::Painter& painter) {
        if (held.type == kQVMarkerStandard && CMTimeCompare(held.range.duration, sceneFrameDuration()) > 0 &&
            span > iw * 0.5)
            if (std::optional<ui::Color> light = QVTimingMarkerColors::light(markerColorRow(held.color))) {
                painter.setFillColor(*light);
                painter.fillRect(fromBottom(iw * 0.5, height - ih * 0.5, span, ih * 0.5));
            }
        if (!name.empty())
            painter.drawText(name, fromBottom(iw, height - ih, std::ceil(nameSize.width) + 1, nameSize.height()),
                             attributes);
        if (!artworkImage.isNull())
            painter.drawImage(artworkImage, fromBottom(0, height - ih, iw, ih), ui::Rect(), 0.5);
    });
    return image;
}

// --- Hit testing ------------------------------------------------------------------------------

QVTimeMarkerSet::const_reverse_iterator QVTimingMarkersBase::findMarker(const QVTimeMarkerSet& markers,
                                                                        const CMTime& offset, ui::Point p) const
{
    // Runs against the drawing order, so the marker painted last is found first. The height of the
    // point is not looked at; callers check it. A miss returns rend().
    for (auto it = markers.rbegin(); it != markers.rend(); ++it) {
        const CMTime t = markerTimeAdd(it->range.start, offset);
        const CMTime d = drawnDuration(*it);
        const bool pressed = _markerDragging && *_markerDragging == *it;
        const ui::Image& image = getMarkerImage(it->color, pressed ? 2 : 0, it->type);
        const double iw = image.isNull() ? 0 : image.size().width;
        // The picture is centred on the start and a duration extends the range to the right. With
        // a picture 12 wide, start 100 and end 150, x from 94 to 150 hits, both ends included.
        const double x0 = pixelForTime(t) - iw * 0.5;
        double x1 = x0 + iw;
        if (CMTimeCompare(d, kCMTimeZero) > 0)
            x1 = std::max(x1, pixelForTime(markerTimeAdd(t, d)));
        if (p.x >= x0 && p.x <= x1)
            return it;
    }
    return markers.rend();
}

namespace {

// True for a point within one picture height of the strip's lower y edge and off the playline, so
// a press on the playline is not taken by a marker beneath it.
bool inMarkerStrip(const QVTimingMarkersBase& view, ui::Point p, const ui::Rect& strip)
{
    const double ih = view.markerColorImageSize(0, kQVMarkerStandard).height;
    if (p.y < strip.minY() || p.y > strip.minY() + ih)
        return false;
    for (ui::Rect r : view.playlineRects()) {
        // The y origin is replaced by 0; just the x extent and the size of the playline rectangle
        // decide.
        r = ui::Rect(r.minX(), 0, r.width(), r.height());
        if (r.contains(p))
            return false;
    }
    return true;
}

} // namespace

// Looks without changing anything, unlike checkForMarkerSelected, so it suits hovering. The
// pointer leads into the root's set and dies when that marker is erased, which markerDrag does to
// the held one at each step.
QVTimeMarker* QVTimingMarkersBase::checkForMarker(const ui::Event& /*event*/, QVChannelObjectRoot* root,
                                                  const CMTime& offset, ui::Point startingLocation,
                                                  const ui::Rect& boundsRect)
{
    QVTimeMarkerSet* markers = root ? root->getTimeMarkers() : nullptr;
    if (!markers || !inMarkerStrip(*this, startingLocation, boundsRect))
        return nullptr;
    auto it = findMarker(*markers, offset, startingLocation);
    // Set elements are constant, hence the cast. A field the set looks markers up by, such as the
    // start, must not be changed through this pointer.
    return it == markers->rend() ? nullptr : const_cast<QVTimeMarker*>(&*it);
}

// Starts a drag and returns what it does: 0 nothing hit, 1 the start moves, 2 the end moves, 3 the
// whole marker moves. On 0 no state is changed.
int QVTimingMarkersBase::checkForMarkerSelected(const ui::Event& event, QVChannelObjectRoot* root,
                                                const CMTime& offset, ui::Point p, const ui::Rect& boundsRect)
{
    QVTimeMarkerSet* markers = root ? root->getTimeMarkers() : nullptr;
    if (!markers || !inMarkerStrip(*this, p, boundsRect))
        return 0;
    // A plain press takes a marker by its image; with Command held the
    // whole extent counts, so that the end zone of a marker longer than its
    // image (its last image width) can be taken.
    const bool command = (event.modifierFlags & ui::kCommandKeyMask) != 0;
    const QVTimeMarker* hit = nullptr;
    if (command) {
        auto it = findMarker(*markers, offset, p);
        hit = it == markers->rend() ? nullptr : &*it;
    }
    for (auto it = markers->rbegin(); it != markers->rend() && !hit && !command; ++it) {
        const bool pressed = _markerDragging && *_markerDragging == *it;
        const ui::Image& image = getMarkerImage(it->color, pressed ? 2 : 0, it->type);
        const double iw = image.isNull() ? 0 : image.size().width;
        const double x0 = pixelForTime(markerTimeAdd(it->range.start, offset)) - iw * 0.5;
        if (p.x >= x0 && p.x <= x0 + iw)
            hit = &*it;
    }
    if (!hit)
        return 0;
    int code = 3;
    if (command) {
        const double w = markerImageSize(*hit).width;
        const double x0 = pixelForTime(markerTimeAdd(hit->range.start, offset)) - w * 0.5;
        const double e = pixelForTime(markerTimeAdd(markerTimeAdd(hit->range.start, offset), hit->range.duration));
        // Take a picture 12 wide at pixel 100, so x0 is 94. An end at 160 gives an end zone of 149
        // to 160 and a start zone of 94 to 105, and a press between them takes nothing. An end at
        // 103 is nearer than one picture width, so r becomes 105 and the end zone covers the whole
        // picture; being tested first, it makes a short marker stretch at its end.
        const double r = e - x0 < w ? x0 + w - 1 : e;
        if (p.x >= r - w + 1 && p.x <= r)
            code = 2;
        else if (p.x >= x0 && p.x <= x0 + w - 1)
            code = 1;
        else
            return 0;
    }
    // The undo record has to be made before markerDrag starts changing the set.
    recordMarkersUndo(root, "Undo Marker Move");
    // A copy and not a pointer, because the element itself is erased and inserted again during the
    // drag. The starting range is kept apart so that each step is worked out from the original
    // place.
    _markerDragging = std::make_unique<QVTimeMarker>(*hit);
    _markerStartingRange = hit->range;
    _markerDraggedOut = false;
    markerRovingTip(_markerStartingRange, code, 0x200);
    markerFindSnaps();
    return code;
}

// --- Dragging --------------------------------------------------------------------------------

CMTime QVTimingMarkersBase::findEmptySpot(const QVTimeMarkerSet& markers, const CMTime& start,
                                          const CMTime& delta) const
{
    // No movement returns the start as it is, without limiting it to the scene.
    if (CMTimeCompare(delta, kCMTimeZero) == 0)
        return start;
    const CMTime frame = sceneFrameDuration();
    KWTimeRange sceneRange;
    if (QVDocument* document = currentQVDocument())
        if (QVScene* scene = document->getScene())
            sceneRange = scene->getTimeRange();
    // An ordinary marker may start on any frame of the scene; a loop end is allowed one frame
    // later at both limits. In a scene of 300 frames from 0 that means 0 to 299, and 1 to 300 for
    // the loop end.
    CMTime lo = sceneRange.start;
    CMTime hi = markerTimeSub(sceneRange.getEnd(), frame);
    if (_markerDragging && _markerDragging->type == kQVMarkerLoopEnd) {
        lo = markerTimeAdd(sceneRange.start, frame);
        hi = sceneRange.getEnd();
    }
    CMTime t = markerTimeAdd(start, delta);
    if (CMTimeCompare(t, lo) < 0)
        t = lo;
    if (CMTimeCompare(t, hi) > 0)
        t = hi;
    const bool backwards = CMTimeCompare(delta, kCMTimeZero) < 0;
    for (;;) {
        // Markers are looked up by start time. The held marker's own place counts as free,
        // otherwise it would push itself along. With no marker held, the first place tried is
        // returned even if it is taken.
        auto it = markers.find(QVTimeMarker(t));
        if (it == markers.end() || !_markerDragging || *it == *_markerDragging)
            break;
        // Steps on in the direction of the movement, frame by frame. Reaching a limit this way
        // counts as no room and gives back the original start, so callers that need a free place
        // must check the result.
        t = backwards ? markerTimeSub(t, frame) : markerTimeAdd(t, frame);
        if (CMTimeCompare(t, lo) <= 0 || CMTimeCompare(t, hi) >= 0)
            return start;
    }
    return t;
}

// One step of a drag, computed from the range at the press and the total pointer travel from s to
// c, so steps do not add up rounding errors. The held marker is taken out of the set, given its
// new range and put back, and then flags are posted. The event may be null; it serves only to spot
// a double click.
void QVTimingMarkersBase::markerDrag(const ui::Event* event, QVChannelObjectRoot* root, KWTimeRange* range,
                                     const CMTime& offset, ui::Point s, ui::Point c, const ui::Rect& boundsRect,
                                     int moving, std::uint32_t flags)
{
    QVTimeMarkerSet* markers = root ? root->getTimeMarkers() : nullptr;
    if (moving == 0 || !_markerDragging || !markers)
        return;
    // Letting go after a double click opens the marker's information instead of moving it, so this
    // must come before the set is touched.
    if (event && event->clickCount >= 2 && event->type == ui::EventType::leftMouseUp) {
        _markerTipText.reset();
        openMarkerInfo(root, *_markerDragging, range);
        return;
    }
    const CMTime frame = sceneFrameDuration();
    // Adding half a frame before flooring rounds to the nearest frame. At 0.01 s per pixel and 30
    // frames a second, 6 pixels are 1.8 frames; plus a half that is 2.3, so the marker moves 2
    // frames.
    const CMTime delta = KW_CMTimeFloorToSampleDuration(
        markerTimeAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(), c.x - s.x), KW_CMTimeHalve(frame)), frame);
    const CMTime S = _markerStartingRange.start;
    const CMTime D = _markerStartingRange.duration;
    CMTime N = S;
    CMTime L = D;
    bool draggedOut = false;
    switch (moving) {
    case 1: {
        // The last frame stays fixed while the start moves. Start 10 with 5 frames has its last
        // frame at 14; dragged back 3 frames, the start is 7 and the length 14 - 7 + 1 = 8.
        const CMTime last = markerTimeSub(markerTimeAdd(S, D), frame);
        N = findEmptySpot(*markers, S, delta);
        // The start may not pass the last frame, so the marker shrinks to one frame there. If
        // another marker already starts on that frame, a free place is sought backwards from the
        // original start instead.
        if (CMTimeCompare(N, last) >= 0) {
            auto there = markers->find(QVTimeMarker(last));
            if (there == markers->end() || *there == *_markerDragging)
                N = last;
            else
                N = findEmptySpot(*markers, S, markerTimeSub(kCMTimeZero, frame));
        }
        L = markerTimeAdd(markerTimeSub(last, N), frame);
        break;
    }
    case 2: {
        // Start 10 with 5 frames dragged on by 2 has its last frame at 16 and a length of 7. No
        // free place is sought, since the start stays where it is.
        CMTime last = markerTimeAdd(markerTimeSub(markerTimeAdd(S, D), frame), delta);
        if (QVDocument* document = currentQVDocument())
            if (QVScene* scene = document->getScene()) {
                const CMTime sceneLast = markerTimeSub(scene->getTimeRange().getEnd(), frame);
                if (CMTimeCompare(last, sceneLast) > 0)
                    last = sceneLast;
            }
        // Applied after the scene limit, so the length never falls below one frame.
        if (CMTimeCompare(last, S) < 0)
            last = S;
        L = markerTimeAdd(markerTimeSub(last, S), frame);
        break;
    }
    case 3: {
        const float y = static_cast<float>(c.y);
        // Only the height decides whether the marker has left the strip, with 3 points of slack
        // past one edge: below the minimum y in a flipped view, above the maximum otherwise.
        const bool inside = isFlipped() ? (y >= static_cast<float>(boundsRect.minY() - 3) &&
                                           y <= static_cast<float>(boundsRect.maxY()))
                                        : (y >= static_cast<float>(boundsRect.minY()) &&
                                           y <= static_cast<float>(boundsRect.maxY() + 3));
        if (inside) {
            CMTime d = delta;
            if (_snapping) {
                CMTime nearest = kCMTimePositiveInfinity;
                CMTime snapped = d;
                // Snap times are in strip time, so the offset is added to the start. What comes
                // back is a difference and can be applied to the root time S unchanged.
                if (checkSnap(markerTimeAdd(S, offset), d, 0, &nearest, &snapped))
                    d = snapped;
            }
            N = findEmptySpot(*markers, S, d);
        } else {
            draggedOut = true;
        }
        break;
    }
    default:
        break;
    }
    // The held marker leaves the set at its present start.
    if (auto it = markers->find(QVTimeMarker(_markerDragging->range.start));
        it != markers->end() && *it == *_markerDragging)
        markers->erase(it);
    // While dragged out, the marker is missing from the set and lives in _markerDragging alone,
    // until a later step brings it back inside or markerDropped puts it back.
    _markerDraggedOut = draggedOut;
    if (draggedOut) {
        _markerTipText.reset();
        setNeedsDisplay();
    } else {
        // The range is set before inserting, so the set files the marker under its new start and
        // the held copy stays equal to the element. The next step needs that equality to find and
        // remove it.
        _markerDragging->range = KWTimeRange(N, L);
        markers->insert(*_markerDragging);
        markerRovingTip(_markerDragging->range, moving, flags);
    }
    postToDocument(flags);
}

// Ends a drag out. If the picture lands on the strip the marker goes back into the set at that
// place; otherwise it stays out and poofAt is called.
void QVTimingMarkersBase::markerDropped(const ui::Image& image, ui::Point endedAt, int /*operation*/,
                                        QVTimeMarkerSet* markers, const CMTime& offset, const ui::Rect& boundsRect)
{
    if (!currentQVDocument() || !markers || !_markerDragging)
        return;
    const ui::Point p = endedAt;
    const double iw = image.isNull() ? 0 : image.size().width;
    const double ih = image.isNull() ? 0 : image.size().height;
    // The middle three quarters of the picture count, so grazing the strip with an edge is not
    // enough: a picture 16 wide dropped at x 100 is tested from 102 to 114.
    const ui::Rect test(p.x + iw * 0.125, p.y + ih * 0.125, iw * 0.75, ih * 0.75);
    if (test.intersects(boundsRect)) {
        const CMTime frame = sceneFrameDuration();
        // The middle of the picture marks the time, as it does in drawing. It is rounded to the
        // nearest frame in strip time before the offset is taken off.
        const CMTime dropped = markerTimeSub(KW_CMTimeFloorToSampleDuration(
                                       markerTimeAdd(CMTimeMultiplyByFloat64(getSecondsPerPixel(),
                                                                   p.x + markerImageMiddle(*_markerDragging)),
                                           KW_CMTimeHalve(frame)),
                                       frame),
                                   offset);
        // A start another marker holds takes the nearest free frame after it,
        // else the marker goes back to where it was taken from.
        CMTime start = dropped;
        if (markers->find(QVTimeMarker(start)) != markers->end()) {
            // _markerDragging must still be set here, because findEmptySpot does not step past
            // taken places without a held marker. When there is no room it returns the taken
            // start, which the second lookup catches.
            start = findEmptySpot(*markers, dropped, frame);
            if (markers->find(QVTimeMarker(start)) != markers->end())
                start = _markerStartingRange.start;
        }
        _markerDragging->range.start = start;
        markers->insert(*_markerDragging);
        postToDocument(0x400);
        _markerDragging.reset();
    } else {
        poofAt(isFlipped() ? p : ui::Point{p.x, p.y + bounds().height()});
    }
    _markerDraggedOut = false;
}

// --- Menus -----------------------------------------------------------------------------------

ui::Menu* QVTimingMarkersBase::menuForEvent(const ui::Event& /*event*/, const QVTimeMarkerSet* markers,
                                            const CMTime& offset, ui::Point p, const ui::Rect& boundsRect,
                                            bool gutterMenu)
{
    // Height is checked first, so a click past the markers yields no menu even when the gutter
    // menu is asked for.
    const double ih = markerColorImageSize(0, kQVMarkerStandard).height;
    if (p.y < boundsRect.minY() || p.y > boundsRect.minY() + ih)
        return nullptr;
    const bool onMarker = markers && findMarker(*markers, offset, p) != markers->rend();
    ui::Menu* menu = onMarker ? _markerObjectMenu.get() : (gutterMenu ? _markerGutterMenu.get() : nullptr);
    if (!menu)
        return nullptr;
    const CMTime t = markerTimeSub(getCurrentTime(), offset);
    const bool empty = !markers || markers->empty();
    // The menus are reused, so the enabled states are worked out again for each click.
    for (const std::shared_ptr<ui::MenuItem>& item : menu->items()) {
        switch (item->tag()) {
        case 1: item->setEnabled(!onMarker); break;
        case 2:
        case 3: item->setEnabled(onMarker); break;
        // empty is also true for a null set, so testing it first keeps the pointer from being
        // followed.
        case 4: item->setEnabled(!empty && markers->findNextMarker(t) != markers->end()); break;
        case 5: item->setEnabled(!empty && markers->findPreviousMarker(t) != markers->rend()); break;
        case 6: item->setEnabled(!empty); break;
        default: break;
        }
    }
    return menu;
}

// The item carries just a tag, so p has to be the point where the menu was opened; the marker to
// edit or delete is looked up again from it.
void QVTimingMarkersBase::markerMenuAddInfoDelete(ui::MenuItem* item, QVChannelObjectRoot* root, KWTimeRange* range,
                                                  const CMTime& offset, ui::Point p)
{
    QVTimeMarkerSet* markers = root ? root->getTimeMarkers() : nullptr;
    if (!item || !markers)
        return;
    const CMTime frame = sceneFrameDuration();
    const CMTime spp = getSecondsPerPixel();
    auto frameAt = [&](double x) {
        return KW_CMTimeFloorToSampleDuration(markerTimeAdd(CMTimeMultiplyByFloat64(spp, x), KW_CMTimeHalve(frame)), frame);
    };
    switch (item->tag()) {
    case 1: {
        // A new marker is refused if one starts within about 5 pixels of the click. At 0.01 s per
        // pixel and 30 frames a second, a click at 102 gives frames 29 to 32 as the window, and
        // frame 31 as the place of the new marker.
        const CMTime lo = frameAt(p.x - 5);
        const CMTime hi = frameAt(p.x + 5);
        const KWTimeRange window(markerTimeSub(lo, offset), markerTimeAdd(markerTimeSub(hi, lo), frame));
        const CMTime windowLast = markerTimeSub(window.getEnd(), frame);
        for (auto it = markers->findFirstMarker(window); it != markers->end(); ++it) {
            if (CMTimeCompare(it->range.start, window.start) < 0)
                break;
            if (CMTimeCompare(it->range.start, windowLast) <= 0)
                return;
        }
        const CMTime t = markerTimeSub(frameAt(p.x), offset);
        // Reached only when the add goes ahead, so a refused one leaves no undo step behind.
        recordMarkersUndo(root, "Undo Marker Add");
        markers->insert(QVTimeMarker(t));
        postToDocument(0x400);
        break;
    }
    case 2: {
        auto it = findMarker(*markers, offset, p);
        if (it != markers->rend())
            openMarkerInfo(root, *it, range);
        break;
    }
    case 3: {
        auto it = findMarker(*markers, offset, p);
        if (it == markers->rend())
            return;
        // Copied because the marker is erased by value, and a reference into the set would point
        // at the very element being destroyed.
        const QVTimeMarker doomed = *it;
        recordMarkersUndo(root, "Undo Marker Delete");
        markers->erase(doomed);
        postToDocument(0x400);
        break;
    }
    case 6:
        // Nothing to clear means no undo step and no notification.
        if (markers->empty())
            return;
        recordMarkersUndo(root, "Undo Marker Delete All");
        markers->clear();
        postToDocument(0x400);
        break;
    default:
        std::fprintf(stderr, "File %s, line %d should not have been reached:\n\tcase not handled!\n", __FILE__,
                     __LINE__);
        break;
    }
}

// Moves the current time to a neighbouring marker: the search runs in root time, and the offset is
// added again before the time is set.
void QVTimingMarkersBase::markerMenuNextPrevious(ui::MenuItem* item, const QVTimeMarkerSet* markers,
                                                 const CMTime& offset)
{
    if (!item || !markers)
        return;
    const CMTime c = getCurrentTime();
    const CMTime t = markerTimeSub(c, offset);
    CMTime n = t;
    if (item->tag() == 4)
        n = markers->findNextMarkerTime(t);
    else if (item->tag() == 5)
        n = markers->findPreviousMarkerTime(t);
    else {
        std::fprintf(stderr, "File %s, line %d should not have been reached:\n\tcase not handled!\n", __FILE__,
                     __LINE__);
        return;
    }
    const CMTime to = markerTimeAdd(n, offset);
    if (CMTimeCompare(to, c) == 0)
        return;
    // The time is set before the notification goes out, so that listeners reading it get the new
    // one.
    setCurrentTime(to);
    postToDocument(getFrameChangedDone());
}

// The base opens nothing, so a double click and the edit item have no visible effect until a
// subclass overrides this.
void QVTimingMarkersBase::openMarkerInfo(QVChannelObjectRoot* /*root*/, const QVTimeMarker& /*marker*/,
                                         KWTimeRange* /*range*/)
{
}

// --- Tool tips and cursors ---------------------------------------------------------------------

namespace {

// The rectangle of a marker's image and span for its tips and cursors.
bool markerTipRect(const QVTimingMarkersBase& view, const QVTimeMarker& marker, const ui::Rect& boundsRect,
                   ui::Rect* out, double* imageWidth)
{
    // The overlap test uses the marker's full duration whatever its kind. When it fails, the
    // outputs are left untouched and callers must skip the marker.
    const KWTimeRange display = view.getDisplayRange();
    const CMTime end = KW_CMTimeSaferAdd(marker.range.start, marker.range.duration);
    if (CMTimeCompare(end, display.start) < 0 || CMTimeCompare(marker.range.start, display.getEnd()) > 0)
        return false;
    const ui::Size size = view.markerImageSize(marker);
    const double x0 = view.pixelForTime(marker.range.start) - size.width * 0.5;
    double width = size.width;
    // A marker longer than one frame reaches to its end but is never narrower than its picture.
    // Picture 12, start 100 and end 150 give x 94 and width 56.
    if (CMTimeCompare(marker.range.duration, view.sceneFrameDuration()) > 0)
        width = std::max(size.width, view.pixelForTime(end) - x0);
    *out = ui::Rect(x0, boundsRect.height() - size.height, width, size.height);
    *imageWidth = size.width;
    return true;
}

} // namespace

void QVTimingMarkersBase::updateMarkerToolTips(const QVTimeMarkerSet* markers, const CMTime& /*offset*/,
                                               const ui::Rect& boundsRect)
{
    // Cleared before the null check, so a strip that has lost its markers keeps no old entries.
    _markerToolTips.clear();
    if (!markers)
        return;
    for (const QVTimeMarker& marker : *markers) {
        ui::Rect r;
        double iw = 0;
        // Markers without a comment get no tip. The text and rectangle are also kept in
        // _markerToolTips, beside what is registered with the view.
        if (!marker.comment.empty() && markerTipRect(*this, marker, boundsRect, &r, &iw)) {
            _markerToolTips.push_back({r, marker.comment.toUTF8()});
            addToolTipRect(r, marker.comment.toUTF8());
        }
    }
}

void QVTimingMarkersBase::resetMarkerCursorRects(const QVTimeMarkerSet* markers, const CMTime& /*offset*/,
                                                 const ui::Rect& boundsRect)
{
    if (!markers)
        return;
    for (const QVTimeMarker& marker : *markers) {
        ui::Rect r;
        double iw = 0;
        if (!markerTipRect(*this, marker, boundsRect, &r, &iw))
            continue;
        // The end zone, one picture wide, is always added, the start zone only when the two cannot
        // meet. Width 56 with a picture of 12 gets both; width 20 gets the end alone, matching
        // checkForMarkerSelected, where the end is tested first.
        addCursorRect(ui::Rect(r.minX() + r.width() - iw, r.minY(), iw, r.height()),
                      _artwork ? _artwork->_markerEndCursor : "resizeTrailingEdge");
        if (r.width() > 2 * iw)
            addCursorRect(ui::Rect(r.minX(), r.minY(), iw, r.height()),
                          _artwork ? _artwork->_markerBeginningCursor : "resizeLeadingEdge");
    }
}

// --- Helpers ---------------------------------------------------------------------------------

void QVTimingMarkersBase::postToDocument(std::uint32_t flags) const
{
    // Without a document the notification is dropped, and the change to the set stands.
    if (QVDocument* document = currentQVDocument())
        document->postNotification(flags);
}

// Called before the set is changed. With no document or root nothing is recorded, and callers go
// on with the edit regardless.
void QVTimingMarkersBase::recordMarkersUndo(QVChannelObjectRoot* root, const char* name) const
{
    if (QVDocument* document = currentQVDocument(); document && root)
        document->addToUndo(new QVMarkersUndo(*root), QVLocalizedString(name));
}

// Sets the text that follows a drag: the start frame for codes 1 and 3, the last covered frame for
// code 2. A range from frame 10 up to 15 shows 10, or 14 while its end is dragged. Flag 0x400
// takes the text away, and another code leaves it as it was.
void QVTimingMarkersBase::markerRovingTip(const KWTimeRange& range, int moving, std::uint32_t flags)
{
    if (flags & 0x400) {
        _markerTipText.reset();
        return;
    }
    const CMTime frame = sceneFrameDuration();
    double frames = 0;
    if (moving == 1 || moving == 3)
        frames = KW_CMTimeDivideToFloat64(range.start, frame);
    else if (moving == 2)
        frames = KW_CMTimeDivideToFloat64(markerTimeSub(range.getEnd(), frame), frame);
    else
        return;
    QVTimecodeFormatter formatter;
    // A formatter that yields nothing leaves an empty text, which is still a set value, unlike the
    // reset above.
    _markerTipText = formatter.stringForObjectValue(frames).value_or(std::string());
}
