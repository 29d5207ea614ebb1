/*
 * Turns the objects of one timeline row into a list of bars, and serves painting, hit testing,
 * cursor rectangles and snapping from that list. buildout fills _bars and _overlaps through
 * addRoot and the merge helpers; users of the list call ensureBuilt first, so the work is repeated
 * after clearData drops it. The list runs from back to front: painting walks it forwards and hit
 * testing backwards. Painted and clicked shapes agree because both come from barRectFrom. The row
 * stores no object root but asks the timeline for it by row number.
 */
#include <Talvex/UI/QVTimelineRow.h>

#include <Talvex/UI/detail/QVTimelineObjectKinds.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVAudioTrack.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVColor.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimelineView.h>
#include <Talvex/UI/QVTimingMarkersBase.h>

#include <cmtime/CMTimeHelpers.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVCurve.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/Window.h>
#include <widgetry/WGColor.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

namespace {

// Added before flooring so that a value a hair under a whole number, left by floating-point
// arithmetic, is not pushed down by one.
constexpr double kRowEpsilon = 1e-7;
/// Channel flags that keep a channel's keys out of the timeline. The
/// sub-channel flag is not among them: the channel library sets it on the
/// components of every compound parameter (a position's X, Y and Z), so
/// testing it would hide the keys of every animated position, scale or
/// colour. Object roots carrying it stay out through the nested-root rule.
constexpr std::uint64_t kRowHiddenKeyframeFlags = kQVChannelFlagHidden | kQVChannelFlagObjectRootMarker;
/// The fold flag of a nested root whose keys count with its parent.
constexpr std::uint32_t kRowFoldFlagKeysWithParent = 0x80000;

// The hit codes as unsigned values, so that they can be tested bit by bit before being returned as
// int.
constexpr std::uint32_t kRowHitStart = kQVTimelineMoveStart;
constexpr std::uint32_t kRowHitEnd = kQVTimelineMoveEnd;
constexpr std::uint32_t kRowHitBar = kQVTimelineMoveBar;
constexpr std::uint32_t kRowHitContent = kQVTimelineMoveContent;
constexpr std::uint32_t kRowHitKeyframes = kQVTimelineMoveKeyframes;
constexpr std::uint32_t kRowHitSqueeze = kQVTimelineSqueezeKeyframes;
constexpr std::uint32_t kRowHitLoop = kQVTimelineMoveLoop;
constexpr std::uint32_t kRowHitClickOnly = kQVTimelineClickOnly;

// Halves round upwards, for negative values too: 2.5 gives 3 and -2.5 gives -2.
double rowRoundPoints(double v) { return std::floor(v + 0.5 + kRowEpsilon); }

/// A time in points: round(seconds(t × pixels per second)).
double rowTimeToPoints(const CMTime& t, double pixelsPerSecond)
{
    // Two seconds at 45.3 points per second are 90.6 and become 91. Callers round both edges of a
    // bar this way, so neighbours that share a time share an edge.
    return rowRoundPoints(CMTimeGetSeconds(CMTimeMultiplyByFloat64(t, pixelsPerSecond)));
}

CMTime rowTimeAdd(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferAdd(a, b); }
CMTime rowTimeSub(const CMTime& a, const CMTime& b) { return KW_CMTimeSaferSubtract(a, b); }
// The end is exclusive: a span starting at frame 30 and lasting 60 frames ends at 90.
CMTime rowSpanEnd(const KWTimeRange& r) { return rowTimeAdd(r.start, r.duration); }
// The last frame that belongs to the span, one frame before the end: frame 89 for a span of 60
// frames from frame 30.
CMTime rowSpanLast(const KWTimeRange& r, const CMTime& fd) { return rowTimeSub(rowSpanEnd(r), fd); }
// Spans that merely meet count as touching: 0 to 10 and 10 to 20 do, as the exclusive ends are
// compared inclusively.
bool rowSpansTouch(const KWTimeRange& r, const KWTimeRange& s) { return rowSpanEnd(s) >= r.start && s.start <= rowSpanEnd(r); }

// The second modulo brings negative indices into range, where a plain remainder would stay
// negative: -1 becomes the last slot.
int rowColourSlot(int index) { return ((index % kQVTimelineBarColorCount) + kQVTimelineBarColorCount) % kQVTimelineBarColorCount; }

/// Interface images by name, loaded once per process.
const ui::Image& rowNamedImage(const std::string& name)
{
    static std::mutex mutex;
    // The map is never destroyed, and std::map does not move its entries when it grows, so the
    // returned references stay valid after the lock is released.
    static std::map<std::string, ui::Image>* images = new std::map<std::string, ui::Image>();
    std::lock_guard<std::mutex> guard(mutex);
    auto found = images->find(name);
    // Whatever the loader returns is stored, so a name is looked up just once even when no real
    // image came back.
    if (found == images->end())
        found = images->emplace(name, KWImageForResource(name)).first;
    return found->second;
}

/// A marker colour at a quarter of its strength (the marker strip's light
/// shade), by colour index modulo 9.
ui::Color rowLightMarkerColor(int index)
{
    ui::Color c;
    // Adding 9 handles negative indices: -1 becomes 8, which falls to the default case.
    switch (((index % 9) + 9) % 9) {
    case 0: c = JXColor::markerLineRed(); break;
    case 1: c = JXColor::markerLineGreen(); break;
    case 2: c = JXColor::markerLineBlue(); break;
    case 3: c = JXColor::markerLinePurple(); break;
    case 4: c = JXColor::markerLineOrange(); break;
    case 5: c = JXColor::markerLineYellow(); break;
    case 6: c = JXColor::markerLineGrey(); break;
    case 7: c = JXColor::markerLineTeal(); break;
    default: c = JXColor::markerLinePink(); break;
    }
    c.alpha = 0.25;
    return c;
}

/// A loop is shown for an object with simple retiming, no time remap and an
/// end condition.
bool rowShowsLoop(QVChannelObjectRoot* root)
{
    // The null test comes first because the retiming calls that follow are made on the root
    // itself.
    return root && QVRetimingUtil::CanRetimeSimple(root) && QVRetimingUtil::GetTimeRemap(root) == 0 &&
           QVRetimingUtil::GetEndCondition(root) != 0;
}

/// The grabber of a looped bar: 3 points wide at the first piece's right
/// edge, its height from the piece's.
ui::Rect rowGrabberRect(const ui::Rect& firstPiece)
{
    const double h = std::floor(firstPiece.height() + kRowEpsilon);
    // Three points wide but starting two before the edge, so the grabber reaches one point past
    // the piece.
    const double x = firstPiece.maxX() - 2;
    const double y = firstPiece.minY();
    if (h == 30)
        return ui::Rect(x, y + 9, 3, 13);
    if (h == 29)
        return ui::Rect(x, y + 7, 3, 14);
    if (h == 15)
        return ui::Rect(x, y + 4, 3, h - 8);
    // Other heights leave a quarter free above and below: a piece 22 points high gives k = 5 and a
    // grabber 12 high.
    const double k = std::floor(h / 4 + kRowEpsilon);
    return ui::Rect(x, y + k, 3, h - 2 * k);
}

} // namespace

// ---- Facets ---------------------------------------------------------------------------------------------------

TimelineBarFacets& TimelineBarFacets::shared()
{
    // Created on first use and never deleted, so the images are loaded once and shared by all
    // rows.
    static TimelineBarFacets* facets = new TimelineBarFacets();
    return *facets;
}

TimelineBarFacets::TimelineBarFacets()
{
    for (int i = 0; i < kQVTimelineBarColorCount; ++i) {
        // No images are loaded for these two colours. Their lists stay empty, and a bar in such a
        // slot finds no image to draw.
        if (i == kQVTimelineBarColorCyan || i == kQVTimelineBarColorYellow)
            continue;
        const std::string suffix = std::string("-") + kQVTimelineBarColorStrings[i];
        clipTall[i] = imageArray("M_Timeline_Timebar-Tall", suffix);
        clipSmall[i] = imageArray("M_Timeline_Timebar-Small", suffix);
        clipMini[i] = imageArray("M_MiniTimeline_Timebar", suffix);
        loopSmallFirst[i] = imageArray("M_Timeline_TimebarLoop-Small-First", suffix);
        loopSmallMiddle[i] = imageArray("M_Timeline_TimebarLoop-Small-Middle", suffix);
        loopSmallLast[i] = imageArray("M_Timeline_TimebarLoop-Small-Last", suffix);
        loopTallFirst[i] = imageArray("M_Timeline_TimebarLoop-Tall-First", suffix);
        loopTallMiddle[i] = imageArray("M_Timeline_TimebarLoop-Tall-Middle", suffix);
        loopTallLast[i] = imageArray("M_Timeline_TimebarLoop-Tall-Last", suffix);
        loopMiniFirst[i] = imageArray("M_MiniTimeline_TimebarLoop-First", suffix);
        loopMiniMiddle[i] = imageArray("M_MiniTimeline_TimebarLoop-Middle", suffix);
        loopMiniLast[i] = imageArray("M_MiniTimeline_TimebarLoop-Last", suffix);
    }
    group = imageArray("M_Timeline_Timebar-Group", "");
}

TimelineBarFacets::ImageList TimelineBarFacets::imageArray(const std::string& base, const std::string& suffix)
{
    // The order must match the index worked out in imageAt: selected adds one, inactive adds two.
    static const char* const kStates[] = {"_Normal", "_Selected_Normal", "_Inactive", "_Selected_Inactive"};
    ImageList list;
    for (const char* state : kStates) {
        ui::Image image = KWImageForResource(base + suffix + state);
        if (!image.isNull() && !KWImageIsPlaceholder(image))
            list.push_back(std::move(image));
    }
    return list;
}

const ui::Image* TimelineBarFacets::imageAt(const ImageList& list, bool selected, bool active)
{
    const std::size_t index = (selected ? 1u : 0u) + (active ? 0u : 2u);
    // A list can be empty or short, since missing images are not added; an index beyond its end
    // gives null and the bar image is simply not drawn.
    return index < list.size() ? &list[index] : nullptr;
}

void TimelineBarFacets::draw(ui::Painter& painter, const QVTimelineBar& bar, const ui::Rect& rect, bool first,
                             bool last, bool mini, bool isGroup, bool active) const
{
    const int slot = rowColourSlot(bar.colorIndex);
    const ui::Image* image = nullptr;
    // A bar that is both first and last is a whole bar. Anything else is one piece of a looped bar
    // and takes its image from getLoopImage.
    if (first && last) {
        const ImageList* list = nullptr;
        if (isGroup)
            list = &group;
        else if (mini)
            list = &clipMini[slot];
        else if (rect.width() >= 2)
            list = rect.height() > 15 ? &clipTall[slot] : &clipSmall[slot];
        image = list ? imageAt(*list, bar.selected, active) : nullptr;
    } else {
        // The piece number is 0 for the first, 1 for a middle and 2 for the last piece, matching
        // the order of the lists in the loop helpers.
        image = getLoopImage(rect, slot, first ? 0 : last ? 2 : 1, mini, bar.selected, active);
    }
    if (image)
        painter.drawImage(*image, rect, ui::Rect(), bar.alpha);
}

const TimelineBarFacets::ImageList& TimelineBarFacets::loopMini(int piece, int colorIndex) const
{
    const int slot = rowColourSlot(colorIndex);
    const ImageList* lists[3] = {&loopMiniFirst[slot], &loopMiniMiddle[slot], &loopMiniLast[slot]};
    // Clamping keeps an odd piece number inside the array: 5 would give the last piece.
    return *lists[std::clamp(piece, 0, 2)];
}

const TimelineBarFacets::ImageList& TimelineBarFacets::loopTall(int piece, int colorIndex) const
{
    const int slot = rowColourSlot(colorIndex);
    const ImageList* lists[3] = {&loopTallFirst[slot], &loopTallMiddle[slot], &loopTallLast[slot]};
    return *lists[std::clamp(piece, 0, 2)];
}

const TimelineBarFacets::ImageList& TimelineBarFacets::loopSmall(int piece, int colorIndex) const
{
    const int slot = rowColourSlot(colorIndex);
    const ImageList* lists[3] = {&loopSmallFirst[slot], &loopSmallMiddle[slot], &loopSmallLast[slot]};
    return *lists[std::clamp(piece, 0, 2)];
}

const ui::Image* TimelineBarFacets::getLoopImage(const ui::Rect& rect, int colorIndex, int piece, bool mini,
                                                 bool selected, bool active) const
{
    // Reducing the index again does no harm when the caller has already done it, as a slot maps to
    // itself.
    const int slot = rowColourSlot(colorIndex);
    const ImageList* list = nullptr;
    if (mini) {
        // Pieces under seven points wide fall back to the plain bar image of the same colour.
        list = rect.width() >= 7 ? &loopMini(piece, colorIndex) : &clipMini[slot];
    } else {
        // Uses the same limit of 15 points as draw, so whole bars and loop pieces of one row take
        // images of the same size class.
        const bool tall = rect.height() > 15;
        if (rect.width() >= 7)
            list = tall ? &loopTall(piece, colorIndex) : &loopSmall(piece, colorIndex);
        else if (rect.width() >= 2)
            list = tall ? &clipTall[slot] : &clipSmall[slot];
    }
    return list ? imageAt(*list, selected, active) : nullptr;
}

// ---- Row --------------------------------------------------------------------------------------------------------

QVTimelineRow::QVTimelineRow(QVTimelineView* timeline, int row) : _timeline(timeline), _row(row) {}

QVTimelineRow::~QVTimelineRow() { clearData(); }

void QVTimelineRow::clearData()
{
    _bars.clear();
    // The vector is emptied but kept; the next buildout replaces it or resets it.
    if (_overlaps)
        _overlaps->clear();
    // Clearing the flag is what makes the next ensureBuilt gather everything again.
    _built = false;
}

// Forgets the last clicked span, so that the next shift-click starts a new range instead of
// extending the old one.
void QVTimelineRow::clearKeyframeSelection() { _lastKeyframeMouse.reset(); }

// Looked up on each call, so the row follows the timeline when another object moves to this row
// number. Callers must expect null.
QVChannelObjectRoot* QVTimelineRow::getRoot() const { return _timeline ? _timeline->rootAtRow(_row) : nullptr; }

bool QVTimelineRow::topped() const { return true; }

bool QVTimelineRow::showKeyframesGutter() const
{
    QVChannelObjectRoot* root = getRoot();
    if (!root || !_timeline->showKeyframes())
        return false;
    QVObjectManipulator* object = root->getManipulator();
    // A root without an object still gets the gutter; effects and behaviours do not, and
    // barRectFrom likewise takes no keyframe strip off their bars.
    return !object || !qvIsEffectOrBehavior(object);
}

bool QVTimelineRow::shouldDrawActive() const
{
    ui::Window* window = _timeline ? _timeline->window() : nullptr;
    // Without a window the row draws as active.
    return !window || window->isKeyWindow();
}

int QVTimelineRow::colorIndexOf(QVChannelObjectRoot* root) const
{
    // Blue is the answer for null and for kinds not tested below, including a shape that is not
    // used as a mask.
    int index = kQVTimelineBarColorBlue;
    QVObjectManipulator* object = root ? root->getManipulator() : nullptr;
    if (dynamic_cast<QVAudioTrack*>(object) || dynamic_cast<QVAudioMasterTrack*>(object))
        index = kQVTimelineBarColorGreen;
    else if (qvIsEffectOrBehavior(object))
        index = kQVTimelineBarColorPurple;
    else if (dynamic_cast<QVGroup*>(object))
        index = kQVTimelineBarColorBlue;
    else if (auto* shape = dynamic_cast<QVRotoshape*>(object); shape && shape->isMask())
        index = kQVTimelineBarColorGrey;
    else if (dynamic_cast<QVImageMask*>(object))
        index = kQVTimelineBarColorGrey;
    return index;
}

KWTimeRange QVTimelineRow::naturalMediaRange(QVChannelObjectRoot* root) const
{
    if (!root)
        return {};
    const CMTime fd = frameDuration();
    QVObjectManipulator* object = root->getManipulator();
    const CMTime natural = object ? object->getNaturalDuration() : kCMTimeZero;
    const double scale = QVRetimingUtil::CanRetimeSimple(root) ? QVRetimingUtil::GetTimeScale(root) : 1.0;
    CMTime duration = natural;
    // The scaled length is rounded to whole frames by adding half a frame and flooring: 50 frames
    // at scale 3 are 16.67, plus 0.5 is 17.17, so 17. The sign is dropped, as reversed media is
    // just as long. A media length of one frame or less, or a scale near zero or not finite,
    // leaves the length as it was.
    if (natural > fd && std::isfinite(scale) && std::fabs(scale) > kRowEpsilon)
        duration = KW_CMTimeFloorToSampleDuration(rowTimeAdd(KW_CMTimeDivideByFloat64(natural, std::fabs(scale)),
                                                      KW_CMTimeHalve(fd)),
                                                  fd);
    // Starts at the object's time offset, which can lie before the start of its extent when the
    // object is trimmed.
    return KWTimeRange(root->getTimeOffset(), duration);
}

ui::Rect QVTimelineRow::barRectFrom(const QVTimelineBar& bar, const ui::Rect& rowRect, double pps, CMTime offset,
                                    CMTime duration) const
{
    ui::Rect r = rowRect;
    // Overhangs the row by 10 points on both sides: a row from 0 to 500 gives a bar from -10 to
    // 510.
    if (bar.fullWidth) {
        r.origin.x = rowRect.minX() - 10;
        r.size.width = rowRect.width() + 20;
    } else {
        r.origin.x = rowTimeToPoints(offset, pps);
        // The width is the difference of two rounded edges, not a rounded length, so pieces laid
        // end to end leave no gap. It is at least one point, so a very short object can still be
        // seen and hit.
        r.size.width = std::max(1.0, rowTimeToPoints(rowTimeAdd(offset, duration), pps) - r.origin.x);
    }
    const bool keyframes = _timeline && _timeline->showKeyframes();
    // The kinds share the row's height. In a row 40 points high with keyframes shown, an object
    // bar has 28 points, a child bar starts at 14 and also has 14, and the keyframe strip starts
    // at 29, counting the point taken off below.
    switch (bar.kind) {
    case kQVTimelineBarKindObject:
        if (keyframes && !bar.effectOrBehavior)
            r.size.height -= 11;
        break;
    case kQVTimelineBarKindGroup: r.size.height = 15; break;
    case kQVTimelineBarKindChild:
        r.origin.y = rowRect.minY() + 14;
        r.size.height = rowRect.height() - 14 - (keyframes ? 11 : 0);
        break;
    case kQVTimelineBarKindKeyframes:
        r.size.height = 10;
        r.origin.y = rowRect.minY() + rowRect.height() - 11;
        break;
    default: break;
    }
    // Leaves a gap of one point under the bar, except for mini bars and group headers.
    if (!(_timeline && _timeline->useMiniTimebars()) && bar.kind != kQVTimelineBarKindGroup)
        r.size.height -= 1;
    return r;
}

ui::Rect QVTimelineRow::barRectFrom(const QVTimelineBar& bar, const ui::Rect& rowRect, double pixelsPerSecond) const
{
    return barRectFrom(bar, rowRect, pixelsPerSecond, bar.timeRange.start, bar.timeRange.duration);
}

ui::Rect QVTimelineRow::markerRectFromBarRect(const ui::Rect& r)
{
    // The marker strip sits four points above the bar and is one point less high: a bar at y 14
    // with height 14 gives y 10 and height 13.
    return ui::Rect(r.minX(), r.minY() - 4, r.width(), r.height() - 1);
}

void QVTimelineRow::buildout()
{
    QVChannelObjectRoot* root = getRoot();
    // Returns before _built is set, so a row that has no root yet is tried again on the next use.
    if (!root)
        return;
    _built = true;
    _bars.clear();

    bool shownThroughChildren = false;
    auto* group = dynamic_cast<QVGroup*>(root->getManipulator());
    // A group without descendants gets no bars of its own; just a drop preview can appear in its
    // row.
    if (!(group && !group->hasDescendants())) {
        const bool keyframes = _timeline->showKeyframes();
        const std::uint32_t moving = _timeline->moving() & kQVTimelineBarDragBits;
        // Ghosts appear just in the row where the drag began, and when some but not all of the bar
        // drag bits are set.
        const bool ghosts = moving != 0 && moving != kQVTimelineBarDragBits && _row == _timeline->startingRow();

        std::vector<QVTimelineBar> selectedBars;
        std::vector<QVTimelineBar> ghostBars;
        std::vector<QVTimelineBar> keyframeBars;
        std::vector<QVTimelineBar> selectedKeyframeBars;
        std::vector<QVTimelineOverlap> overlaps;
        // A null list tells addRoot to skip that kind of bar, so keys are not gathered while they
        // are hidden. The result says whether the row stands for a group through its children.
        shownThroughChildren = addRoot(root, &_bars, &selectedBars, ghosts ? &ghostBars : nullptr,
                                       keyframes ? &keyframeBars : nullptr,
                                       keyframes ? &selectedKeyframeBars : nullptr, &overlaps);

        // Sets the stacking order: ghosts at the back, then unselected and selected bars, with
        // keyframe bars and the drop preview after them. Hit testing depends on this order.
        _bars.insert(_bars.begin(), std::make_move_iterator(ghostBars.begin()),
                     std::make_move_iterator(ghostBars.end()));
        for (QVTimelineBar& b : selectedBars)
            _bars.push_back(std::move(b));

        if (keyframes && shownThroughChildren) {
            // A group's row replaces the unselected children's keyframe bars with one bar holding
            // the keys of the whole tree.
            keyframeBars.clear();
            auto map = std::make_unique<QVTimelineKeyframeMap>();
            getAllKeyframes(*map, root);
            if (!map->empty()) {
                QVTimelineBar bar;
                bar.objectID = root->getID();
                bar.timeRange = root->getTimeExtent();
                bar.colorIndex = kQVTimelineBarColorPurple;
                bar.alpha = 1.0f;
                bar.kind = kQVTimelineBarKindKeyframes;
                bar.fullWidth = true;
                bar.selected = _timeline->isRootSelected(root);
                bar.slipable = isRootSlipable(root);
                if (root->isLocked(true))
                    bar.lockedRanges.push_back(bar.timeRange);
                bar.keyframes = std::move(map);
                // mergeBars takes a list, so the single bar is wrapped in one.
                std::vector<QVTimelineBar> own;
                own.push_back(std::move(bar));
                mergeBars(own.front().selected ? selectedKeyframeBars : keyframeBars, nullptr, own);
            }
        }
        if (keyframes) {
            mergeBars(keyframeBars, nullptr, selectedKeyframeBars);
            for (QVTimelineBar& b : keyframeBars)
                _bars.push_back(std::move(b));
        }

        // Null stands for no overlaps, which is what the painting and hit code tests for.
        if (overlaps.empty())
            _overlaps.reset();
        else
            _overlaps = std::make_unique<std::vector<QVTimelineOverlap>>(std::move(overlaps));

        if (shownThroughChildren) {
            QVTimelineBar bar;
            bar.objectID = root->getID();
            bar.name = root->getName();
            bar.timeRange = root->getTimeExtent();
            bar.colorIndex = kQVTimelineBarColorBlue;
            bar.alpha = 1.0f;
            bar.kind = kQVTimelineBarKindGroup;
            bar.selected = _timeline->isRootSelected(root);
            bar.slipable = isRootSlipable(root);
            if (root->isLocked(true))
                bar.lockedRanges.push_back(bar.timeRange);
            // The group bar goes in front of everything, so it is painted first and hit last.
            _bars.insert(_bars.begin(), std::move(bar));
        } else {
            // addRootNoRecursion makes child bars, which leave room for a group header. Without a
            // header they become object bars, which start at the top of the row.
            for (QVTimelineBar& b : _bars)
                if (b.kind == kQVTimelineBarKindChild)
                    b.kind = kQVTimelineBarKindObject;
        }
    } else {
        _overlaps.reset();
    }

    if (_timeline->droppingOnLayer(_row)) {
        QVTimelineBar drop;
        if (std::optional<std::string> name = _timeline->getDropName())
            drop.name = KWString(*name);
        drop.timeRange = _timeline->getDropRange();
        drop.colorIndex = _timeline->getDropColor();
        // An alpha below one keeps the preview out of hit testing, cursor rectangles and snapping.
        drop.alpha = 0.8f;
        drop.kind = shownThroughChildren ? kQVTimelineBarKindChild : kQVTimelineBarKindObject;
        drop.selected = true;
        drop.slipable = true;
        // The preview may meet bars in a row that had no overlaps before, so the list must exist
        // here.
        if (!_overlaps)
            _overlaps = std::make_unique<std::vector<QVTimelineOverlap>>();
        std::vector<QVTimelineBar> dropList;
        dropList.push_back(std::move(drop));
        // The preview is checked against the bars before it joins them, so it is not compared with
        // itself.
        checkBarsForOverlaps(_bars, dropList, *_overlaps, frameDuration());
        _bars.push_back(std::move(dropList.front()));
    }

    // Runs last, so that regions made by the drop preview are counted as well.
    updateOverlapCounts(root, _overlaps.get());
}

bool QVTimelineRow::addRoot(QVChannelObjectRoot* root, std::vector<QVTimelineBar>* bars,
                            std::vector<QVTimelineBar>* selectedBars, std::vector<QVTimelineBar>* ghostBars,
                            std::vector<QVTimelineBar>* keyframesBars,
                            std::vector<QVTimelineBar>* selectedKeyframesBars, std::vector<QVTimelineOverlap>* overlaps)
{
    if (!root)
        return false;
    if (!root->getChildren().empty() && dynamic_cast<QVGroup*>(root->getManipulator())) {
        // The children are gathered into local lists first, so that selected and unselected ones
        // can be checked against each other before they are merged into the caller's lists.
        std::vector<QVTimelineBar> localBars, localSelected, localGhosts, localKeyframes, localSelectedKeyframes;
        std::vector<QVTimelineOverlap> localOverlaps;
        // Keys are gathered just when the caller passes both lists.
        const bool withKeyframes = keyframesBars && selectedKeyframesBars;
        bool any = false;
        for (QVChannelBase* child : root->getChildren()) {
            QVChannelObjectRoot* shown = _timeline->rootFilter(child);
            if (!shown)
                continue;
            any = true;
            // Goes one level down: a group inside this group appears as a single bar.
            addRootNoRecursion(shown, &localBars, &localSelected, ghostBars ? &localGhosts : nullptr,
                               withKeyframes ? &localKeyframes : nullptr,
                               withKeyframes ? &localSelectedKeyframes : nullptr);
        }
        // A group whose children are all refused by the filter falls through and is shown by its
        // own bar.
        if (any) {
            const CMTime fd = frameDuration();
            // The regions where unselected children meet selected ones.
            checkBarsForOverlaps(localBars, localSelected, localOverlaps, fd);
            mergeBars(*bars, overlaps, localBars);
            // Without a separate list for selected bars, they join the others.
            if (selectedBars)
                mergeBars(*selectedBars, overlaps, localSelected);
            else
                mergeBars(*bars, overlaps, localSelected);
            if (ghostBars)
                mergeBars(*ghostBars, nullptr, localGhosts);
            if (withKeyframes) {
                mergeBars(*keyframesBars, nullptr, localKeyframes);
                mergeBars(*selectedKeyframesBars, nullptr, localSelectedKeyframes);
            }
            // Regions between unselected and selected children are added after those that the
            // merges found within either set.
            if (overlaps)
                for (const QVTimelineOverlap& o : localOverlaps)
                    insertOverlap(*overlaps, o, fd);
            return true;
        }
    }
    addRootNoRecursion(root, bars, selectedBars, ghostBars, keyframesBars, selectedKeyframesBars);
    return false;
}

void QVTimelineRow::addRootNoRecursion(QVChannelObjectRoot* root, std::vector<QVTimelineBar>* bars,
                                       std::vector<QVTimelineBar>* selectedBars,
                                       std::vector<QVTimelineBar>* ghostBars,
                                       std::vector<QVTimelineBar>* keyframesBars,
                                       std::vector<QVTimelineBar>* selectedKeyframesBars)
{
    // The plain list is the one list that must be given; the others are optional.
    if (!root || !bars)
        return;
    QVObjectManipulator* object = root->getManipulator();
    QVTimelineBar bar;
    bar.objectID = root->getID();
    bar.name = root->getName();
    bar.timeRange = root->getTimeExtent();
    bar.mediaRange = naturalMediaRange(root);
    bar.colorIndex = colorIndexOf(root);
    bar.alpha = 1.0f;
    // Marked as a child for now; buildout changes this when the row turns out to have no group
    // header.
    bar.kind = kQVTimelineBarKindChild;
    bar.selected = _timeline->isRootSelected(root);
    bar.slipable = isRootSlipable(root);
    bar.effectOrBehavior = qvIsEffectOrBehavior(object);
    if (root->isLocked(true))
        bar.lockedRanges.push_back(bar.timeRange);

    if (keyframesBars && selectedKeyframesBars) {
        // With a scene, the channels come from the object found by its number. If it is not there,
        // the folder is null and getAllKeyframes returns at once with no keys.
        QVChannelFolder* folder = root;
        if (QVScene* s = scene()) {
            QVObjectManipulator* found = s->getObject(bar.objectID);
            folder = found ? found->getRootChannel() : nullptr;
        }
        auto map = std::make_unique<QVTimelineKeyframeMap>();
        getAllKeyframes(*map, folder);
        if (!map->empty()) {
            // The keyframe bar copies the object's number, range, lock and selection, but spans
            // the row's full width, as keys may lie outside the object's extent.
            QVTimelineBar keys = bar;
            keys.name.reset();
            keys.overlays.reset();
            keys.colorIndex = kQVTimelineBarColorPurple;
            keys.kind = kQVTimelineBarKindKeyframes;
            keys.fullWidth = true;
            keys.keyframes = std::move(map);
            (keys.selected ? selectedKeyframesBars : keyframesBars)->push_back(std::move(keys));
        }
    }

    if (ghostBars && isRootMoving(root)) {
        // A root without an object gets 6, so both tested bits are set and it gets a full-width
        // ghost.
        const std::uint32_t flags = object ? object->getNaturalDurationFlags() : 6u;
        const KWTimeRange& media = bar.mediaRange;
        // A ghost is useful just where the media reaches beyond the bar. A bar over frames 10 to
        // 50 of media from 0 to 100 gets a ghost from 0 to 100.
        if (bar.timeRange.start > media.start || (flags & 6u) != 0 || rowSpanEnd(media) > rowSpanEnd(bar.timeRange)) {
            QVTimelineBar ghost = bar;
            ghost.timeRange = media;
            ghost.name.reset();
            // The low alpha also shuts the ghost out of hit testing, snapping and name drawing.
            ghost.alpha = 0.4f;
            ghost.fullWidth = (flags & 6u) != 0;
            ghostBars->push_back(std::move(ghost));
        }
    }

    // The bar is moved away here, so the copies for keys and ghost must be made before this point.
    if (selectedBars && bar.selected)
        selectedBars->push_back(std::move(bar));
    else
        bars->push_back(std::move(bar));
}

void QVTimelineRow::getAllKeyframes(QVTimelineKeyframeMap& keyframes, QVChannelFolder* folder) const
{
    if (!folder || folder->getChildren().empty())
        return;
    for (QVChannelBase* child : folder->getChildren()) {
        if (auto* channel = dynamic_cast<QVChannel*>(child)) {
            if (channel->testFlag(kRowHiddenKeyframeFlags) || channel->getNumberOfKeyframes() == 0)
                continue;
            // Keys are stored under their global time, so keys that fall together on several
            // channels become one entry: X and Y at frame 30 give one diamond, not two.
            for (const QVKeyframe& key : channel->getCurve()->getKeyframes())
                keyframes[channel->localToGlobalTime(key.time)] = isKeyframeDragged(channel, key.time);
        } else if (auto* sub = dynamic_cast<QVChannelFolder*>(child)) {
            // Nested object roots count with their parent when flagged so;
            // the roots of the objects inside a group always do (a group's
            // keys are those of its whole tree), while the effects and
            // behaviours of an object stay out.
            auto* objectRoot = dynamic_cast<QVChannelObjectRootBase*>(sub);
            const bool nestedNode = objectRoot && dynamic_cast<QVSceneNode*>(objectRoot->getManipulator()) != nullptr;
            // Three ways in: the fold flag, a nested scene node that is not hidden, or a plain
            // folder with neither of the hiding flags, such as one grouping X, Y and Z.
            if (sub->testFoldFlag(kRowFoldFlagKeysWithParent) ||
                (nestedNode && !sub->testFlag(kQVChannelFlagHidden)) ||
                (!objectRoot && !sub->testFlag(kRowHiddenKeyframeFlags)))
                getAllKeyframes(keyframes, sub);
        }
    }
}

TimelineBarFacets& QVTimelineRow::timelineBarFacets() { return TimelineBarFacets::shared(); }

// ---- Drawing ------------------------------------------------------------------------------------------------------

void QVTimelineRow::drawRect(ui::Painter& painter, const ui::Rect& dirty)
{
    // Layers go on in a fixed order: bars, overlap regions, markers, the wash over a disabled row,
    // then the selected range, which therefore stays visible on a disabled row.
    const ui::Rect rowRect = _timeline->rectOfRow(_row);
    if (!rowRect.intersects(dirty))
        return;
    ensureBuilt();
    drawBars(painter, _bars, dirty, rowRect);
    if (_overlaps)
        drawOverlaps(painter, *_overlaps, dirty, rowRect);
    drawMarkers(painter, _bars, dirty, rowRect);
    QVChannelObjectRoot* root = getRoot();
    if (root && root->isDisabled(true, true)) {
        painter.setFillColor(ContextSpecificAdditions::qvTimelineRowDisabledColor());
        painter.fillRect(rowRect);
    }
    drawSelectedRange(painter, rowRect);
}

void QVTimelineRow::drawBackgroundAndGutters(ui::Painter& painter, const ui::Rect& dirty)
{
    const ui::Rect rowRect = _timeline->rectOfRow(_row);
    if (!rowRect.intersects(dirty))
        return;
    ensureBuilt();
    const double pps = _timeline->getPixelsPerSecond();
    // Nothing is painted to the left of time zero.
    const double x = std::max(dirty.minX(), 0.0);
    const double right = dirty.maxX();
    double sceneEnd = right;
    if (const KWTimeRange* range = _timeline->getSceneRange())
        sceneEnd = rowTimeToPoints(rowSpanEnd(*range), pps) - rowTimeToPoints(kCMTimeZero, pps);
    // Stops at the scene's end or the dirty edge, whichever comes first: with a dirty area from
    // -20 to 600 and a scene end at 450, x is 0 and the width 450.
    const double width = sceneEnd < right ? sceneEnd - x : right - x;
    if (width <= 0)
        return;
    const ui::Image& image = rowNamedImage(showKeyframesGutter() ? "M_Timeline_Track-KeyframeBackground"
                                                              : "M_Timeline_Track-Background");
    painter.drawImage(image, ui::Rect(x, rowRect.minY(), width, rowRect.height()));
}

void QVTimelineRow::drawBars(ui::Painter& painter, const std::vector<QVTimelineBar>& bars, const ui::Rect& clipRect,
                             const ui::Rect& rowRect)
{
    const double pps = _timeline->getPixelsPerSecond();
    const CMTime spp = _timeline->getSecondsPerPixel();
    const ui::Image& grabber = rowNamedImage("M_Timeline_TimebarLoop-Grabber");
    const TimelineBarFacets& facets = timelineBarFacets();
    QVScene* s = scene();
    const CMTime fd = frameDuration();
    const bool mini = _timeline->useMiniTimebars();
    const bool active = shouldDrawActive();

    for (const QVTimelineBar& bar : bars) {
        ui::Rect barRect = barRectFrom(bar, rowRect, pps);
        // Uses the rectangle of the whole bar; for a looped bar barRect is narrowed later, after
        // this test.
        if (!barRect.intersects(clipRect))
            continue;
        if (bar.kind == kQVTimelineBarKindKeyframes) {
            const ui::Image& plain = rowNamedImage("M_KeyframeEditor_Keyframe-Red_Normal");
            const ui::Image& chosen = rowNamedImage("M_KeyframeEditor_Keyframe_Selected_Normal");
            const double w = plain.size().width;
            const double h = plain.size().height;
            const double y = barRect.minY() + 1 - h / 4;
            // A line joins the first and last key. The map is ordered, so they are its two ends,
            // and a lone key needs no line.
            if (bar.keyframes && bar.keyframes->size() >= 2) {
                const double x1 = rowTimeToPoints(bar.keyframes->begin()->first, pps);
                const double x2 = rowTimeToPoints(bar.keyframes->rbegin()->first, pps);
                painter.setFillColor(ContextSpecificAdditions::qvTimelineRowKeyframeEndsColor());
                painter.fillRect(ui::Rect(std::floor(x1), std::floor(y + h / 2 - 1), std::ceil(x2) - std::floor(x1), 1));
            }
            if (bar.keyframes)
                for (const auto& [time, dragged] : *bar.keyframes)
                    painter.drawImage(dragged ? chosen : plain, ui::Rect(rowTimeToPoints(time, pps) - w / 2 + 1, y, w, h));
        } else if (bar.kind == kQVTimelineBarKindGroup) {
            facets.draw(painter, bar, barRect, true, true, false, true, active);
        } else {
            QVObjectManipulator* object = s && bar.objectID ? s->getObject(bar.objectID) : nullptr;
            auto* root = object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
            const bool loop = rowShowsLoop(root);
            const CMTime loopLength = loop ? QVRetimingUtil::GetLoopDuration(root) : kCMTimeZero;
            // A loop without a positive length is painted as one whole bar.
            if (!loop || !(loopLength > kCMTimeZero)) {
                facets.draw(painter, bar, barRect, true, true, mini, false, active);
            } else {
                const CMTime offset = QVRetimingUtil::GetLoopOffset(root);
                const CMTime start = bar.timeRange.start;
                const CMTime duration = bar.timeRange.duration;
                const int endCondition = QVRetimingUtil::GetEndCondition(root);
                ui::Rect first;
                // This end condition gives two pieces that meet at the loop offset, whatever the
                // length of the second.
                if (endCondition == 3) {
                    first = barRectFrom(bar, rowRect, pps, start, offset);
                    const ui::Rect last = barRectFrom(bar, rowRect, pps, rowTimeAdd(start, offset), rowTimeSub(duration, offset));
                    facets.draw(painter, bar, first, true, false, mini, false, active);
                    facets.draw(painter, bar, last, false, true, mini, false, active);
                } else {
                    CMTime period = offset;
                    // A bar shorter than one period has just a first piece, cut to the bar's
                    // length.
                    const CMTime firstLength = CMTimeMinimum(duration, period);
                    first = barRectFrom(bar, rowRect, pps, start, firstLength);
                    // Here the pieces after the first are one frame shorter. With 100 frames and
                    // an offset of 30 they are 30, 29, 29 and 12; under the other repeating
                    // conditions they are 30, 30, 30 and 10.
                    if (endCondition == 2 && period > fd)
                        period = rowTimeSub(period, fd);
                    CMTime remaining = rowTimeSub(duration, firstLength);
                    // When nothing remains, the piece is both first and last and takes the
                    // whole-bar image.
                    facets.draw(painter, bar, first, true, !(remaining > kCMTimeZero), mini, false, active);
                    CMTime at = rowTimeAdd(start, firstLength);
                    // The test on the period ends the loop for a zero offset, where remaining
                    // would never shrink.
                    while (remaining > kCMTimeZero && period > kCMTimeZero) {
                        const CMTime length = CMTimeMinimum(remaining, period);
                        remaining = rowTimeSub(remaining, length);
                        facets.draw(painter, bar, barRectFrom(bar, rowRect, pps, at, length), false,
                                    !(remaining > kCMTimeZero), mini, false, active);
                        at = rowTimeAdd(at, length);
                    }
                }
                // From here on barRect is the first piece, so the name is fitted to that piece and
                // not to the whole bar.
                barRect = first;
                painter.drawImage(grabber, rowGrabberRect(first), ui::Rect(), bar.alpha);
            }
        }

        // Translucent bars, such as ghosts and the drop preview, get no name or overlays.
        if (bar.kind != kQVTimelineBarKindKeyframes && std::fabs(bar.alpha - 1.0f) < 1e-5f)
            drawMidground(painter, bar, clipRect, barRect, pps, spp);

        if (!bar.lockedRanges.empty()) {
            const ui::Image& locked = rowNamedImage("M_Timeline_Track-Locked");
            for (const KWTimeRange& span : bar.lockedRanges) {
                const double x = rowTimeToPoints(span.start, pps);
                const double x2 = rowTimeToPoints(rowTimeAdd(rowSpanLast(span, fd), fd), pps);
                painter.save();
                // Moves the origin to the bar's bottom edge and flips the vertical axis, so that 0
                // to the bar's height covers the bar from bottom to top. save and restore keep the
                // flip from reaching later bars.
                painter.translate(0, barRect.minY() + barRect.height());
                painter.scale(1, -1);
                painter.drawImage(locked, ui::Rect(x, 0, x2 - x, barRect.height()));
                painter.restore();
            }
        }

        // A full-width bar's rectangle says nothing about the object's time, so the drawer is
        // called just for bars placed by time.
        if (!bar.fullWidth) {
            QVObjectManipulator* object = s && bar.objectID ? s->getObject(bar.objectID) : nullptr;
            drawKeyframesForSequencedObject(painter, object, barRect);
        }
    }
}

void QVTimelineRow::drawOverlaps(ui::Painter& painter, const std::vector<QVTimelineOverlap>& overlaps,
                                 const ui::Rect& /*clipRect*/, const ui::Rect& rowRect)
{
    const double pps = _timeline->getPixelsPerSecond();
    const CMTime fd = frameDuration();
    const bool keyframes = _timeline->showKeyframes();
    // For a row at 0 that is 40 high with keyframes shown, bottom is 27.5 and top is 20.5, so the
    // region lies below the group bar and above the keyframe strip.
    const double bottom = rowRect.minY() + rowRect.height() + 0.5 - 2 - (keyframes ? 11 : 0);
    const double top = rowRect.minY() + 6 - 0.5 + (topped() ? 15 : 0);
    const ui::Image& label = rowNamedImage("M_Timeline_CompositeRegionLabel");
    // Centres the label of 12 points between the two: (20.5 - 27.5 - 12) / 2 + 27.5 gives 18, so
    // it spans 18 to 30 around the middle at 24.
    const double labelY = rowRoundPoints((top - bottom - 12) / 2 + bottom);
    // Looked up once for the whole process.
    static const KWString format = QVLocalizedString(KWString("Timeline Overlap Text"));

    for (const QVTimelineOverlap& region : overlaps) {
        const double x1 = rowTimeToPoints(region.range.start, pps) + 1;
        const double x2 = rowTimeToPoints(rowTimeAdd(rowSpanLast(region.range, fd), fd), pps) - 1;
        const double w = x2 - x1;
        // In a narrow region the radius shrinks to half the width, so the two top corners meet
        // rather than cross: a width of 8 gives 4.
        const double r = w < 10 ? w / 2 : 5;
        const double c = r / 2;
        ui::Path path;
        // Runs from bottom left to bottom right with rounded top corners.
        path.moveTo({x1, bottom})
            .lineTo({x1, top + r})
            .curveTo({x1, top + c}, {x1 + c, top}, {x1 + r, top})
            .lineTo({x2 - r, top})
            .curveTo({x2 - c, top}, {x2, top + c}, {x2, top + r})
            .lineTo({x2, bottom});
        painter.setFillColor(_timeline->overlapFillColor());
        painter.fill(path);
        // A count of zero also stands for a region touched by a selected object, so such regions
        // carry no label.
        if (w > 22 && region.count > 0) {
            painter.drawImage(label, ui::Rect(x1 + 4.5, labelY, 12, 12));
            const double textWidth = x2 - (x1 - 1);
            if (textWidth > 0) {
                char text[160];
                std::snprintf(text, sizeof text, "%s", format.toUTF8().c_str());
                std::string out = text;
                // The count is put in by text replacement, so the localized text is not used as a
                // format: "%lu Objects" with 3 gives "3 Objects". Without the placeholder the bare
                // number is shown.
                const std::string::size_type at = out.find("%lu");
                const std::string count = std::to_string(static_cast<unsigned long>(region.count));
                if (at != std::string::npos)
                    out.replace(at, 3, count);
                else
                    out = count;
                // The height passed is negative, as top lies above bottom. drawName's centring
                // still works: (-7 - 14) / 2 + 26.5 gives 16, a line of 14 points from 16 to 30.
                drawName(painter, KWString(out), ContextSpecificAdditions::qvTimelineBarGroupOverlapTextColor(),
                         ui::Rect(x1 - 1, bottom - 1, textWidth, top - bottom));
            }
        }
    }
}

void QVTimelineRow::drawMarkers(ui::Painter& painter, const std::vector<QVTimelineBar>& bars,
                                const ui::Rect& clipRect, const ui::Rect& rowRect)
{
    QVScene* s = scene();
    if (!s)
        return;
    const double pps = _timeline->getPixelsPerSecond();
    for (const QVTimelineBar& bar : bars) {
        // Children show their markers just while selected, whereas an object bar or a group header
        // shows them at any time.
        const bool shows = bar.kind == kQVTimelineBarKindObject || bar.kind == kQVTimelineBarKindGroup ||
                           (bar.kind == kQVTimelineBarKindChild && bar.selected);
        // Number 0 leads to no object, so there are no markers to fetch.
        if (!shows || bar.objectID == 0)
            continue;
        QVObjectManipulator* object = s->getObject(bar.objectID);
        auto* root = object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
        if (!root || !root->getTimeMarkers())
            continue;
        const ui::Rect markerRect = markerRectFromBarRect(barRectFrom(bar, rowRect, pps));
        if (markerRect.intersects(clipRect))
            _timeline->drawMarkers(painter, root->getTimeMarkers(), root->getTimeOffset(), markerRect, &bar.timeRange);
    }
}

void QVTimelineRow::drawSelectedRange(ui::Painter& painter, const ui::Rect& rowRect)
{
    QVChannelObjectRoot* root = getRoot();
    if (!root || !_timeline->isRootRangeSelected(root))
        return;
    const ui::Rect r = _timeline->rangeSelectRectFor(rowRect, _timeline->getPixelsPerSecond());
    painter.setFillColor(ContextSpecificAdditions::qvTimelineRowSelectedRangeColor());
    painter.fillRect(r);
    painter.setStrokeColor(QVColor::timelineRowSelectedRangeBorderColor());
    painter.setLineWidth(1);
    // The half point centres a line one point wide on a single column. The second line lies half a
    // point inside the right edge in the same way.
    painter.strokeLine({r.minX() + 0.5, r.minY()}, {r.minX() + 0.5, r.maxY()});
    painter.strokeLine({r.minX() + 0.5 + r.width() - 1, r.minY()}, {r.minX() + 0.5 + r.width() - 1, r.maxY()});
}

void QVTimelineRow::drawMidground(ui::Painter& painter, const QVTimelineBar& bar, const ui::Rect& /*clipRect*/,
                                  const ui::Rect& barRect, double pixelsPerSecond, CMTime /*secondsPerPixel*/)
{
    if (bar.name) {
        // Selection wins over the group colour, which wins over the bar's own text colour; this
        // default remains when that colour has none.
        ui::Color color = ContextSpecificAdditions::qvTimelineBarDefaultTextColor();
        if (bar.selected)
            color = ContextSpecificAdditions::qvTimelineBarSelectedTextColor();
        else if (bar.kind == kQVTimelineBarKindGroup)
            color = ContextSpecificAdditions::qvTimelineBarGroupTextColor();
        else if (std::optional<ui::Color> text = QVTimelineBar::textBarColor(rowColourSlot(bar.colorIndex)))
            color = *text;
        ui::Rect r = barRect;
        // While keyframes are shown, the bar of an effect or behaviour keeps its full height, so
        // its name is raised from the middle to make up for part of that.
        if (bar.effectOrBehavior && _timeline->showKeyframes())
            r.origin.y -= 4.5;
        drawName(painter, bar.name, color, r);
    }
    if (bar.overlays) {
        QVScene* s = scene();
        const CMTime fd = frameDuration();
        for (const QVTimelineBarOverlay& overlay : *bar.overlays) {
            // Each overlay names an object within its own time span; an object that is no longer
            // in the scene is skipped.
            QVObjectManipulator* object = s ? s->getObject(overlay.objectID) : nullptr;
            QVChannelObjectRootBase* root = object ? object->getRootChannel() : nullptr;
            if (!root)
                continue;
            const double x = rowTimeToPoints(overlay.range.start, pixelsPerSecond);
            const double x2 = rowTimeToPoints(rowSpanLast(overlay.range, fd), pixelsPerSecond);
            drawName(painter, root->getName(), ContextSpecificAdditions::qvTimelineBarImageTextColor(),
                     ui::Rect(x, barRect.minY(), x2 - x, barRect.height()));
        }
    }
}

void QVTimelineRow::drawName(ui::Painter& painter, const std::optional<KWString>& name, const ui::Color& color,
                             const ui::Rect& r)
{
    if (!name)
        return;
    // A line of 14 points centred in height, with five points free at each side: a bar 28 high at
    // y 0 puts the text at 7.
    const ui::Rect box(r.minX() + 5, rowRoundPoints((r.height() - 14) / 2 + r.minY()), r.width() - 10, 14);
    // Bars of 10 points or less have no room for a name.
    if (box.width() <= 0)
        return;
    // A copy, so the size, weight and colour set here do not change the view's own attributes.
    ui::TextAttributes attributes = _timeline->barTextAttributes();
    attributes.font.size = 11;
    attributes.font.weight = 400;
    attributes.color = color;
    attributes.lineBreak = ui::LineBreak::truncateTail;
    painter.drawText(name->toUTF8(), box, attributes);
}

namespace {

QVTimelineRow::SequencedObjectDrawer& timelineRowSequencedDrawer()
{
    // One drawer for all rows, empty until setSequencedObjectDrawer is called.
    static QVTimelineRow::SequencedObjectDrawer drawer;
    return drawer;
}

} // namespace

void QVTimelineRow::setSequencedObjectDrawer(SequencedObjectDrawer drawer)
{
    timelineRowSequencedDrawer() = std::move(drawer);
}

void QVTimelineRow::drawKeyframesForSequencedObject(ui::Painter& painter, QVObjectManipulator* object,
                                                    const ui::Rect& barRect)
{
    // An empty function tests false, so without a drawer nothing is painted here.
    if (const SequencedObjectDrawer& drawer = timelineRowSequencedDrawer(); drawer && object)
        drawer(*this, painter, object, barRect);
}

// ---- Hit testing --------------------------------------------------------------------------------------------------

double QVTimelineRow::edgeWidth(double width) { return width < 18 ? std::floor(width / 3 + kRowEpsilon) : 6; }

int QVTimelineRow::checkMouseInBars(const ui::Event& event, ui::Point location,
                                    std::set<QVChannelObjectRoot*>& rootList, signed char* selected,
                                    KWTimeRange& selectRange, KWTimeRange& dragRange)
{
    const bool slipping = _timeline->slipping();
    const double pps = _timeline->getPixelsPerSecond();
    const ui::Rect rowRect = _timeline->rectOfRow(_row);
    const CMTime fd = frameDuration();
    const CMTime mouseTime = _timeline->timeForX(location.x);
    ensureBuilt();
    if (_bars.empty())
        return 0;

    const QVTimelineBar* hit = nullptr;
    ui::Rect r;
    // Searches from the topmost bar down and stops at the first one that contains the pointer, so
    // lower bars are not considered.
    for (auto it = _bars.rbegin(); it != _bars.rend(); ++it) {
        if (it->alpha < 1.0f)
            continue;
        const ui::Rect candidate = barRectFrom(*it, rowRect, pps);
        if (candidate.contains(location)) {
            hit = &*it;
            r = candidate;
            break;
        }
    }
    if (!hit)
        return 0;
    // A copy, so the bar stays usable if the view's calls below lead to _bars being rebuilt.
    const QVTimelineBar bar = *hit;
    QVChannelObjectRoot* rowRoot = getRoot();
    QVChannelObjectRoot* barRoot = rootOfObject(bar.objectID);

    // Adds the row root's children that touch the selection range.
    auto addTouchingChildren = [&] {
        // Reads selectRange when called, not when defined, so the range must be set first. Without
        // a row root nothing is added, as findRootsFrom returns at once for null.
        if (rowRoot)
            findRootsFrom(rowRoot, &selectRange, false, rootList, false);
        else
            findRootsFrom(nullptr, mouseTime, rootList);
    };
    auto addRowRoot = [&] {
        if (rowRoot)
            rootList.insert(rowRoot);
        else
            findRootsFrom(nullptr, mouseTime, rootList);
    };
    // Results of a keyframe or marker hit.
    auto finish = [&](std::uint32_t result) -> int {
        if (result & kRowHitBar) {
            // While slipping, a bar hit turns into a content hit; the assignment also drops any
            // other bits of the result.
            if (slipping)
                result = kRowHitContent;
            addTouchingChildren();
        }
        if (result & kRowHitLoop)
            addRowRoot();
        return static_cast<int>(result);
    };

    // Keyframe bars leave here before the selected flag and the ranges are set, so the caller's
    // values stay as they were.
    if (bar.kind == kQVTimelineBarKindKeyframes)
        return finish(static_cast<std::uint32_t>(checkMouseForKeyframes(event, bar, location)));

    if (barRoot && barRoot->getTimeMarkers()) {
        const int answer =
            _timeline->checkForMarkerSelected(event, barRoot, barRoot->getTimeOffset(), location, markerRectFromBarRect(r));
        if (answer != 0) {
            // Markers come before the edges and body of the bar, since their strip overlaps it.
            // The hit object and bar are stored for the drag before returning.
            _timeline->setDragMarker(barRoot, r);
            if (answer == kQVTimelineMoveMarker)
                return answer;
            return finish(static_cast<std::uint32_t>(answer));
        }
    }

    // -1 is the "yes" value of a flag held in a signed char.
    if (selected)
        *selected = bar.selected ? -1 : 0;
    selectRange = KWTimeRange(mouseTime, fd);
    dragRange = bar.timeRange;
    // While slipping, the start is measured from the object's time offset: an extent starting at
    // frame 40 with offset 30 gives 10. The length is unchanged.
    if (slipping && barRoot)
        dragRange.start = rowTimeSub(bar.timeRange.start, barRoot->getTimeOffset());

    // An edge takes six points, or a third of a bar under 18 points so that a body remains: 12
    // gives 4. A bar of 2 points has no edges at all.
    const double e = edgeWidth(r.width());
    std::uint32_t result = 0;
    auto bodyResult = [&]() -> std::uint32_t {
        // While slipping, a bar that can't slip still takes the click but starts no drag.
        if (!slipping)
            return kRowHitBar;
        return bar.slipable ? kRowHitContent : kRowHitClickOnly;
    };
    if (ui::Rect(r.minX(), r.minY(), e, r.height()).contains(location)) {
        // Just the first frame is selected, so addTouchingChildren finds the children that reach
        // that frame, not every child under a merged bar.
        selectRange = KWTimeRange(bar.timeRange.start, fd);
        result = kRowHitStart;
    } else if (ui::Rect(r.minX() + r.width() - e, r.minY(), e, r.height()).contains(location)) {
        // The last frame, not the exclusive end, so that the selected frame lies inside the bar.
        selectRange = KWTimeRange(rowSpanLast(bar.timeRange, fd), fd);
        result = kRowHitEnd;
    } else if (bar.kind == kQVTimelineBarKindGroup) {
        selectRange = bar.timeRange;
        result = bodyResult();
        if (result == kRowHitClickOnly)
            return static_cast<int>(kRowHitClickOnly);
    } else {
        if (rowShowsLoop(barRoot)) {
            // The loop handle is as wide as an edge and centred on the loop offset. With the bar
            // at 100, 30 points per second, an offset of 2 seconds and e = 6, it covers 157 to
            // 163.
            const double loopX = r.minX() + pps * CMTimeGetSeconds(QVRetimingUtil::GetLoopOffset(barRoot)) - e / 2;
            if (ui::Rect(loopX, r.minY(), e, r.height()).contains(location))
                return finish(kRowHitLoop);
        }
        // Has to run before addTouchingChildren, which reads the selectRange this call may widen
        // to an overlap region.
        checkMouseInOverlaps(mouseTime, selectRange, dragRange);
        result = bodyResult();
        if (result == kRowHitClickOnly)
            return static_cast<int>(kRowHitClickOnly);
    }

    // A child bar may stand for several objects, so they are found by time; object and group bars
    // stand for the row's root.
    if (bar.kind == kQVTimelineBarKindChild)
        addTouchingChildren();
    else
        addRowRoot();
    return static_cast<int>(result);
}

void QVTimelineRow::checkMouseInOverlaps(CMTime mouseTime, KWTimeRange& selectRange, KWTimeRange& dragRange)
{
    QVChannelObjectRoot* root = getRoot();
    if (!root || !_overlaps)
        return;
    const CMTime fd = frameDuration();
    for (const QVTimelineOverlap& region : *_overlaps) {
        // The first region holding the mouse time is used; without one, both ranges keep the
        // caller's values.
        if (!(region.range.start <= mouseTime && mouseTime <= rowSpanLast(region.range, fd)))
            continue;
        selectRange = region.range;
        dragRange = region.range;
        for (QVChannelBase* child : root->getChildren())
            if (QVChannelObjectRoot* shown = _timeline->rootFilter(child)) {
                const KWTimeRange extent = shown->getTimeExtent();
                // The selection stays the region, but the drag covers the children that touch it:
                // for a region of 40 to 50 shared by 0 to 50 and 40 to 90, the drag range becomes
                // 0 to 90.
                if (rowSpansTouch(extent, region.range))
                    dragRange.setAsUnionWith(extent, fd);
            }
        return;
    }
}

int QVTimelineRow::checkMouseForKeyframes(const ui::Event& event, const QVTimelineBar& bar, ui::Point location)
{
    QVChannelObjectRoot* root = getRoot();
    if (!root)
        return 0;
    const bool option = (event.modifierFlags & ui::kOptionKeyMask) != 0;
    const bool shift = (event.modifierFlags & ui::kShiftKeyMask) != 0;
    // The keyframes of the row's object and of its selected objects within
    // the range (every one without a range) become the click's keyframes.
    const auto clickKeyframes = [&](const KWTimeRange* range) {
        // Takes the row's root and its selected descendants without a time limit; the range is
        // applied to their keys afterwards.
        std::set<QVChannelObjectRoot*> roots;
        findRootsFrom(root, nullptr, true, roots, true);
        QVTimelineKeyframeTimes clicked;
        for (QVChannelObjectRoot* r : roots)
            _timeline->getAllKeyframes(&clicked, r, range, false);
        _timeline->updateDraggingKeyframes(&clicked, event);
    };
    // Option with nothing selected yet squeezes every keyframe of the
    // selected objects.
    if (option && !isDraggingKeyframes()) {
        // Null passes no range, so keys far from the pointer are included.
        clickKeyframes(nullptr);
        return static_cast<int>(kRowHitSqueeze);
    }

    const CMTime fd = frameDuration();
    const CMTime spp = _timeline->getSecondsPerPixel();
    // Reaches 10.5 points to either side of the pointer, as the keyframe menu does.
    const CMTime start = CMTimeMultiplyByFloat64(spp, location.x - 10.5);
    const CMTime end = CMTimeMultiplyByFloat64(spp, location.x + 10.5);
    KWTimeRange span(start, rowTimeAdd(rowTimeSub(rowTimeSub(end, start), fd), fd));
    // The span is remembered before any key is looked for, so a click that hits nothing still
    // becomes the starting point for a later shift-click.
    if (!_lastKeyframeMouse) {
        _lastKeyframeMouse = span;
    } else if (shift) {
        const CMTime first = CMTimeMinimum(_lastKeyframeMouse->start, span.start);
        // A shift-click covers everything from the earlier span to the new one: 80 to 100 followed
        // by 140 to 160 gives 80 to 160. The result is stored, so further shift-clicks keep
        // extending it.
        const CMTime last = CMTimeMaximum(rowSpanLast(*_lastKeyframeMouse, fd), rowSpanLast(span, fd));
        span = KWTimeRange(first, rowTimeAdd(rowTimeSub(last, first), fd));
        _lastKeyframeMouse = span;
    } else {
        _lastKeyframeMouse = span;
    }

    if (!bar.keyframes)
        return 0;
    const CMTime hitLast = rowSpanLast(span, fd);
    std::optional<CMTime> firstHit, lastHit;
    // The ordered map gives the earliest hit first and leaves the latest in lastHit.
    for (auto it = bar.keyframes->lower_bound(span.start); it != bar.keyframes->end() && it->first <= hitLast; ++it) {
        if (!firstHit)
            firstHit = it->first;
        lastHit = it->first;
    }
    if (!firstHit)
        return 0;
    // The hit keyframes, a tenth of a frame either side.
    const CMTime tenth = CMTimeMultiplyByFloat64(fd, 0.1);
    const CMTime from = rowTimeSub(*firstHit, tenth);
    const CMTime to = rowTimeAdd(*lastHit, tenth);
    // For keys at frames 10 and 20 the range starts at 9.9 and lasts 11.2 frames, so its last
    // frame is 20.1. A key whose converted time is off by less than a tenth of a frame is still
    // found.
    const KWTimeRange range(from, rowTimeAdd(rowTimeSub(to, from), fd));
    clickKeyframes(&range);
    return static_cast<int>(option ? kRowHitSqueeze : kRowHitKeyframes);
}

void QVTimelineRow::findRootsFrom(QVChannelObjectRoot* root, const KWTimeRange* matching, bool includeRoot,
                                  std::set<QVChannelObjectRoot*>& rootList, bool selectedOnly)
{
    if (!root)
        return;
    // A null range matches every root. A root outside the range is left out, but its children are
    // still visited.
    if (includeRoot && (!matching || rowSpansTouch(root->getTimeExtent(), *matching)))
        rootList.insert(root);
    for (QVChannelBase* child : root->getChildren()) {
        QVChannelObjectRoot* shown = _timeline->rootFilter(child);
        if (!shown)
            continue;
        if (selectedOnly) {
            // An unselected child ends the walk there, so selected objects beneath it are not
            // found.
            if (_timeline->isRootSelected(shown))
                findRootsFrom(shown, matching, true, rootList, true);
        } else {
            findRootsFrom(shown, matching, true, rootList, false);
        }
    }
}

void QVTimelineRow::findRootsFrom(QVChannelObjectRoot* root, CMTime mouseTime, std::set<QVChannelObjectRoot*>& rootList)
{
    if (!root)
        return;
    const KWTimeRange extent = root->getTimeExtent();
    // The exclusive end counts as inside: at frame 50, objects covering 0 to 50 and 50 to 100 are
    // both added.
    if (extent.start <= mouseTime && mouseTime <= rowSpanEnd(extent))
        rootList.insert(root);
    // Children are visited even when their parent is not under the mouse time.
    for (QVChannelBase* child : root->getChildren())
        if (QVChannelObjectRoot* shown = _timeline->rootFilter(child))
            findRootsFrom(shown, mouseTime, rootList);
}

void QVTimelineRow::resetCursorRects()
{
    const double pps = _timeline->getPixelsPerSecond();
    const ui::Rect rowRect = _timeline->rectOfRow(_row);
    const bool shortcutting = _timeline->shortcutting();
    const bool slipping = _timeline->slipping();
    ensureBuilt();

    for (const QVTimelineBar& bar : _bars) {
        // Ghosts, the drop preview and keyframe bars get no cursor, nor do bars that can't slip
        // while slipping.
        if (bar.alpha < 1.0f || bar.kind == kQVTimelineBarKindKeyframes || (slipping && !bar.slipable))
            continue;
        ui::Rect r = barRectFrom(bar, rowRect, pps);
        const double scroll = _timeline->currentVerticalScroll();
        // Cuts off the part of the bar that has scrolled up under the time axis: a bar at y 90
        // with height 30 and a scroll of 100 becomes y 100 with height 20.
        if (_timeline->showTimeAxis() && r.minY() < scroll) {
            r.size.height -= scroll - r.minY();
            r.origin.y = scroll;
        }
        const double e = edgeWidth(r.width());
        // Below three points edgeWidth gives zero, so there would be no edge to point at.
        if (r.width() >= 3) {
            _timeline->addCursorRect(ui::Rect(r.minX(), r.minY(), e, r.height()), kQVTimelineCursorBegin);
            // The shortcut mode wins over slipping when both are on.
            const char* end = shortcutting ? kQVTimelineCursorLoop : slipping ? kQVTimelineCursorRetime
                                                                              : kQVTimelineCursorEnd;
            _timeline->addCursorRect(ui::Rect(r.maxX() - e, r.minY(), e, r.height()), end);
        }
        if (slipping)
            _timeline->addCursorRect(ui::Rect(r.minX() + e, r.minY(), r.width() - 2 * e, r.height()),
                                     kQVTimelineCursorSlip);
        if (!bar.fullWidth) {
            QVChannelObjectRoot* root = rootOfObject(bar.objectID);
            if (rowShowsLoop(root) && QVRetimingUtil::GetLoopDuration(root) > kCMTimeZero) {
                // Must agree with the first piece painted in drawBars, or the cursor would change
                // away from the visible grabber.
                const CMTime firstLength = QVRetimingUtil::GetEndCondition(root) == 3
                                               ? QVRetimingUtil::GetLoopOffset(root)
                                               : CMTimeMinimum(bar.timeRange.duration,
                                                               QVRetimingUtil::GetLoopOffset(root));
                const ui::Rect first = barRectFrom(bar, rowRect, pps, bar.timeRange.start, firstLength);
                _timeline->addCursorRect(rowGrabberRect(first), kQVTimelineCursorLeftRight);
            }
        }
    }

    QVChannelObjectRoot* root = getRoot();
    const QVTimelineRangeSelectedMap* ranges = _timeline->rangeSelected();
    if (root && ranges) {
        auto found = ranges->find(root);
        if (found != ranges->end() && found->second) {
            const ui::Rect r = _timeline->rangeSelectRectFor(rowRect, pps);
            // Unlike edgeWidth this gives at least one point, so a narrow range gets one cursor
            // overall: a width of 2 gives t = 1 and is under 3t.
            const double t = r.width() < 18 ? std::max(1.0, std::floor(r.width() / 3 + kRowEpsilon)) : 6;
            if (r.width() >= 3 * t) {
                _timeline->addCursorRect(ui::Rect(r.minX() + t, r.minY(), r.width() - 2 * t, r.height()),
                                         kQVTimelineCursorOpenHand);
                _timeline->addCursorRect(ui::Rect(r.minX(), r.minY(), t, r.height()), kQVTimelineCursorUpDown);
                _timeline->addCursorRect(ui::Rect(r.maxX() - t, r.minY(), t, r.height()), kQVTimelineCursorUpDown);
            } else {
                _timeline->addCursorRect(r, kQVTimelineCursorOpenHand);
            }
        }
    }
}

void QVTimelineRow::findSnaps(std::vector<QVTimeSnap>& snaps, bool /*forceAllVisible*/)
{
    ensureBuilt();
    const CMTime fd = frameDuration();
    for (const QVTimelineBar& bar : _bars) {
        // Ghosts and the drop preview give no snap points, so a drag can't snap to its own
        // preview.
        if (bar.alpha < 1.0f)
            continue;
        if (bar.kind == kQVTimelineBarKindKeyframes) {
            if (bar.keyframes)
                for (const auto& [time, dragged] : *bar.keyframes)
                    snaps.emplace_back(dragged ? ContextSpecificAdditions::qvTimelineBarKeyFrameSelectedColor()
                                               : ContextSpecificAdditions::qvTimelineBarKeyFrameColor(),
                                       QVTimeSnap::kPoint, time);
            continue;
        }
        const std::optional<ui::Color> color = QVTimelineBar::snapBarColor(rowColourSlot(bar.colorIndex));
        snaps.emplace_back(color, QVTimeSnap::kSpanStart, bar.timeRange.start);
        // Snaps to the last frame inside the bar, not to the exclusive end one frame later.
        snaps.emplace_back(color, QVTimeSnap::kSpanEnd, rowSpanLast(bar.timeRange, fd));
        // The full media range gives its own snaps, which for a trimmed object lie outside the
        // bar. Media of a single frame or less is left out.
        if (bar.mediaRange.duration > fd) {
            snaps.emplace_back(color, QVTimeSnap::kSpanStart, bar.mediaRange.start);
            snaps.emplace_back(color, QVTimeSnap::kSpanEnd, rowSpanLast(bar.mediaRange, fd));
        }
        // The bar's own ends were already added above; the markers of a selected object are not
        // offered.
        if (bar.selected)
            continue;
        QVChannelObjectRoot* root = rootOfObject(bar.objectID);
        if (!root || !root->getTimeMarkers())
            continue;
        for (const QVTimeMarker& marker : *root->getTimeMarkers()) {
            const ui::Color markerColor = rowLightMarkerColor(marker.color);
            const CMTime at = root->globalToLocalTime(marker.range.start);
            snaps.emplace_back(markerColor, QVTimeSnap::kPoint, at);
            // A marker of type 0 that lasts longer than a frame gives a second point at its last
            // frame.
            if (marker.type == 0 && marker.range.duration > fd)
                snaps.emplace_back(markerColor, QVTimeSnap::kPoint, rowSpanLast(KWTimeRange(at, marker.range.duration), fd));
        }
    }
    if (_overlaps)
        for (const QVTimelineOverlap& region : *_overlaps) {
            snaps.emplace_back(_timeline->overlapOutlineColor(), QVTimeSnap::kSpanStart, region.range.start);
            // Overlap regions also end at their last frame, in line with the bars.
            snaps.emplace_back(_timeline->overlapOutlineColor(), QVTimeSnap::kSpanEnd, rowSpanLast(region.range, fd));
        }
}

// ---- Merging ----------------------------------------------------------------------------------------------------

void QVTimelineRow::mergeBars(std::vector<QVTimelineBar>& bars, std::vector<QVTimelineOverlap>* overlaps,
                              std::vector<QVTimelineBar>& childBars) const
{
    ::mergeBars(bars, overlaps, childBars, scene(), frameDuration());
}

// Passes on to the free function of the same name. The leading :: in the call is needed, as a
// plain call would find this member again.
void QVTimelineRow::checkBarsForOverlaps(const std::vector<QVTimelineBar>& first,
                                         const std::vector<QVTimelineBar>& second,
                                         std::vector<QVTimelineOverlap>& overlaps, CMTime fd) const
{
    ::checkBarsForOverlaps(first, second, overlaps, fd);
}

void QVTimelineRow::updateOverlapCounts(QVChannelObjectRoot* root, std::vector<QVTimelineOverlap>* overlaps) const
{
    if (!overlaps)
        return;
    // Counts start from zero each time, so running this again over the same regions does not add
    // up.
    for (QVTimelineOverlap& q : *overlaps)
        q.count = 0;
    if (root && !root->getChildren().empty() && dynamic_cast<QVGroup*>(root->getManipulator())) {
        for (QVChannelBase* child : root->getChildren()) {
            QVChannelObjectRoot* shown = _timeline->rootFilter(child);
            if (!shown)
                continue;
            const KWTimeRange extent = shown->getTimeExtent();
            const bool isSelected = _timeline->isRootSelected(shown);
            // A selected child sets the count to -1, and the test for zero or more then keeps
            // later children from changing it. Three unselected children give 3, but one selected
            // among them gives -1 whatever the order.
            for (QVTimelineOverlap& q : *overlaps)
                if (rowSpansTouch(extent, q.range) && q.count >= 0)
                    q.count = isSelected ? -1 : q.count + 1;
        }
    }
    // The mark becomes 0, which drawOverlaps reads as a region without a label.
    for (QVTimelineOverlap& q : *overlaps)
        q.count = std::max(q.count, 0);
}

// ---- Context --------------------------------------------------------------------------------------------------------

void QVTimelineRow::ensureBuilt()
{
    // Cheap when the list is up to date, so callers may call it freely before reading _bars or
    // _overlaps.
    if (!_built)
        buildout();
}

bool QVTimelineRow::isRootSlipable(QVChannelObjectRoot* root) const { return QVTimelineView::isRootSlipable(root); }

bool QVTimelineRow::isRootMoving(QVChannelObjectRoot* root) const
{
    return _timeline && _timeline->isRootMoving(root);
}

bool QVTimelineRow::isKeyframeDragged(QVChannel* channel, const CMTime& localTime) const
{
    return _timeline && _timeline->isKeyframeSelected(channel, localTime);
}

bool QVTimelineRow::isDraggingKeyframes() const
{
    // Tells whether keys are already selected, which decides between the two meanings of an
    // option-click in checkMouseForKeyframes.
    return _timeline && !_timeline->draggingKeyframes()->empty();
}

QVChannelObjectRoot* QVTimelineRow::rootOfObject(std::uint32_t objectID) const
{
    QVScene* s = scene();
    // Number 0, a missing scene and an unknown object all end in null, so callers have one case to
    // test.
    QVObjectManipulator* object = s && objectID ? s->getObject(objectID) : nullptr;
    return object ? dynamic_cast<QVChannelObjectRoot*>(object->getRootChannel()) : nullptr;
}

QVScene* QVTimelineRow::scene() const
{
    // Looked up anew each time, since the timeline's current document may change while the row
    // lives.
    QVDocument* document = _timeline ? _timeline->currentQVDocument() : nullptr;
    return document ? document->getScene() : nullptr;
}

CMTime QVTimelineRow::frameDuration() const
{
    if (QVScene* s = scene())
        return s->getFrameDuration();
    // Without a scene a frame lasts a thirtieth of a second, so the arithmetic that adds or
    // subtracts a frame still has a positive step.
    return CMTimeMake(1, 30);
}
