/*
 * Feeds the base timeline view by forwarding its questions: rows, filters and scrolling to the
 * layer coordinator, times and scale to the timing coordinator, range selection and snapping to
 * the controller that the layer coordinator leads to. These pointers may be null, and a forwarder
 * then does nothing or returns a neutral value such as zero, null or false. Keys and commands take
 * the opposite way: the layer list or the timeline module gets the first chance, and what they
 * leave goes to the base class or to a responder behind. Snap points collect in the inherited
 * _snaps, and _passingOn stops a passed-on command from circling back.
 */
#include <Talvex/UI/QVTimelineViewMulti.h>

#include <Talvex/UI/QVTimelineModule.h>

#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>
#include <Talvex/UI/QVTimelineLayerCoordinator.h>
#include <Talvex/UI/QVTimelineLayerList.h>
#include <Talvex/UI/QVTimingCoordinator.h>

#include <cmtime/CMTimeHelpers.h>

namespace {

// Arrow keys arrive as private-use code points, which take three bytes in UTF-8, so they are
// recognised only through the three-byte branch of firstCharacter.
constexpr char32_t kUpArrow = 0xF700;
constexpr char32_t kDownArrow = 0xF701;
constexpr ui::ModifierFlags kCommandKey = 0x100000;
constexpr ui::ModifierFlags kControlKey = 0x40000;

/// The first code point of UTF-8 text, or 0.
char32_t firstCharacter(const std::string& utf8)
{
    if (utf8.empty())
        return 0;
    // Read as unsigned because plain char may be signed; a lead byte such as 0xEF would then be
    // negative and pass the ASCII test below.
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    if (s[0] < 0x80)
        return s[0];
    // The length test goes with the lead byte so that a sequence cut short is never read past its
    // end. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
    if ((s[0] & 0xE0) == 0xC0 && n >= 2)
        return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
    // The up arrow comes this way: EF 9C 80 gives 0xF000 | 0x700 | 0 = 0xF700.
    if ((s[0] & 0xF0) == 0xE0 && n >= 3)
        return ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    if ((s[0] & 0xF8) == 0xF0 && n >= 4)
        return ((s[0] & 0x07) << 18) | ((s[1] & 0x3F) << 12) | ((s[2] & 0x3F) << 6) | (s[3] & 0x3F);
    // A stray continuation byte or a truncated sequence gives the same 0 as empty text, which
    // matches neither arrow.
    return 0;
}

/// The light form of a marker colour (alpha 0.25), for indices 0 to 8.
std::optional<ui::Color> markerLightColor(int index)
{
    using C = ContextSpecificAdditions;
    // The table holds functions, not colours, so it is built once while the colour itself is asked
    // for on each call.
    static ui::Color (*const colors[9])() = {C::qvTimingMarkersColor1, C::qvTimingMarkersColor2,
                                             C::qvTimingMarkersColor3, C::qvTimingMarkersColor4,
                                             C::qvTimingMarkersColor5, C::qvTimingMarkersColor6,
                                             C::qvTimingMarkersColor7, C::qvTimingMarkersColor8,
                                             C::qvTimingMarkersColor9};
    // The cast turns a negative index into a very large number, so this one comparison rejects
    // both ends of the range.
    if (static_cast<unsigned>(index) > 8)
        return std::nullopt;
    ui::Color c = colors[index]();
    c.alpha = 0.25;
    return c;
}

} // namespace

QVTimelineViewMulti::QVTimelineViewMulti(const ui::Rect& frame) : QVTimelineView(frame) {}

QVTimelineViewMulti::~QVTimelineViewMulti() = default;

// Asked afresh on each call and never stored, so a coordinator set or removed later takes effect
// at once.
QVTimelineLayerControllerIF* QVTimelineViewMulti::timelineController() const
{
    return _layerCoordinator ? _layerCoordinator->timelineController() : nullptr;
}

// --- Rows

int QVTimelineViewMulti::numberOfRows() const
{
    return _layerCoordinator ? static_cast<int>(_layerCoordinator->numberOfRows()) : 0;
}

QVTimelineRowRange QVTimelineViewMulti::rowsInRect(const ui::Rect& rect) const
{
    if (!_layerCoordinator)
        return {};
    const WGRange rows = _layerCoordinator->rowsInRect(rect);
    return QVTimelineRowRange{static_cast<int>(rows.location), static_cast<int>(rows.length)};
}

QVChannelObjectRoot* QVTimelineViewMulti::rootAtRow(int row) const
{
    return _layerCoordinator ? _layerCoordinator->rootAtRow(row) : nullptr;
}

// A list row at y 40 with height 20 becomes y 39 to 59 here; x and width come from this view's
// bounds, not from the list.
ui::Rect QVTimelineViewMulti::rectOfRow(int row) const
{
    const ui::Rect b = bounds();
    if (!_layerCoordinator)
        return ui::Rect(b.minX(), -1, b.width(), 0);
    const ui::Rect r = _layerCoordinator->rectOfRow(row);
    return ui::Rect(b.minX(), r.minY() - 1, b.width(), r.height());
}

QVChannelObjectRoot* QVTimelineViewMulti::rootFilter(QVChannelBase* channel) const
{
    return _layerCoordinator ? _layerCoordinator->rootFilter(channel) : nullptr;
}

QVChannelFolder* QVTimelineViewMulti::folderFilter(QVChannelBase* channel) const
{
    return _layerCoordinator ? _layerCoordinator->folderFilter(channel) : nullptr;
}

bool QVTimelineViewMulti::showName() const { return _layerCoordinator && _layerCoordinator->showName(); }
bool QVTimelineViewMulti::showImages() const { return _layerCoordinator && _layerCoordinator->showImages(); }
bool QVTimelineViewMulti::showFilmstrip() const { return _layerCoordinator && _layerCoordinator->showFilmstrip(); }
bool QVTimelineViewMulti::showKeyframes() const { return _layerCoordinator && _layerCoordinator->showKeyframes(); }

void QVTimelineViewMulti::verticalScrollBy(double points)
{
    if (_layerCoordinator)
        _layerCoordinator->verticalScrollBy(points);
}

double QVTimelineViewMulti::verticalLineScroll() const
{
    return _layerCoordinator ? _layerCoordinator->verticalLineScroll() : 0;
}

double QVTimelineViewMulti::currentVerticalScroll() const
{
    return _layerCoordinator ? _layerCoordinator->currentVerticalScroll() : 0;
}

// --- Range selection and snapping

KWTimeRange* QVTimelineViewMulti::getTimeRangeSelection() const
{
    QVTimelineLayerControllerIF* controller = timelineController();
    return controller ? controller->getTimeRangeSelection() : nullptr;
}

// The controller takes a pointer whose null means no selection. A reference can't be null, so this
// method can only set a range; clearTimeRangeSelection is the way to remove one.
void QVTimelineViewMulti::setTimeRangeSelection(const KWTimeRange& range)
{
    if (QVTimelineLayerControllerIF* controller = timelineController())
        controller->setTimeRangeSelection(&range);
}

void QVTimelineViewMulti::clearGlobalTimeRangeSelection()
{
    if (QVTimelineLayerControllerIF* controller = timelineController())
        controller->clearGlobalTimeRangeSelection();
}

void QVTimelineViewMulti::clearTimeRangeSelection()
{
    if (QVTimelineLayerControllerIF* controller = timelineController()) {
        controller->setTimeRangeSelection(nullptr);
        controller->clearGlobalTimeRangeSelection();
    }
}

void QVTimelineViewMulti::setSnapped(bool snapped, const CMTime& time)
{
    if (QVTimelineLayerControllerIF* controller = timelineController())
        controller->setSnapped(snapped, time);
}

// Without a controller the answer is false and *time is left as the caller had it, so read it only
// after true.
bool QVTimelineViewMulti::isSnappedAtTime(CMTime* time) const
{
    QVTimelineLayerControllerIF* controller = timelineController();
    return controller && controller->isSnappedAtTime(time);
}

// The snaps land in this view's own _snaps, whichever list the caller passes.
void QVTimelineViewMulti::findCommonSnaps(QVTimeSnapList*)
{
    if (QVTimelineLayerControllerIF* controller = timelineController())
        controller->findSnaps(&_snaps, false);
}

// --- Time

KWTimeRange QVTimelineViewMulti::getDisplayRange() const
{
    return _timingCoordinator ? _timingCoordinator->getDisplayRange() : KWTimeRange();
}

// Zero without a coordinator, so a caller that divides by the scale has to test it first.
double QVTimelineViewMulti::getPixelsPerSecond() const
{
    return _timingCoordinator ? _timingCoordinator->getPixelsPerSecond() : 0;
}

void QVTimelineViewMulti::setCurrentTime(const CMTime& time)
{
    if (_timingCoordinator)
        _timingCoordinator->setCurrentTime(time);
}

std::uint32_t QVTimelineViewMulti::getFrameChangedDone() const
{
    return _timingCoordinator ? _timingCoordinator->getFrameChangedDone() : 0;
}

void QVTimelineViewMulti::horizontalOffset(const CMTime& offset)
{
    if (_timingCoordinator)
        _timingCoordinator->horizontalOffset(offset);
}

void QVTimelineViewMulti::horizontalAutoscroll(double distance)
{
    if (_timingCoordinator)
        _timingCoordinator->horizontalAutoscroll(distance);
}

void QVTimelineViewMulti::setPreventCurrentTimeScrolling(bool prevent)
{
    if (_timingCoordinator)
        _timingCoordinator->setPreventCurrentTimeScrolling(prevent);
}

CMTime QVTimelineViewMulti::getSecondsPerPixel() const
{
    return _timingCoordinator ? _timingCoordinator->getSecondsPerPixel() : kCMTimeZero;
}

KWTimeRange QVTimelineViewMulti::getPlayRange() const
{
    if (!_timingCoordinator)
        return KWTimeRange();
    // A coordinator without a play range gives the same default range as no coordinator at all;
    // callers can't tell the two apart.
    return _timingCoordinator->getPlayRange().value_or(KWTimeRange());
}

CMTime QVTimelineViewMulti::getCurrentTime() const
{
    return _timingCoordinator ? _timingCoordinator->getCurrentTime() : kCMTimeZero;
}

// --- Marker snaps

void QVTimelineViewMulti::markerFindSnaps()
{
    // The lines below append to whatever the base class leaves in _snaps, so this call has to stay
    // first.
    QVTimelineView::markerFindSnaps();
    QVDocument* document = currentQVDocument();
    // With no document or no scene only the marker part is skipped; the current time is still
    // added at the end.
    QVScene* scene = document ? document->getScene() : nullptr;
    if (scene) {
        const CMTime frame = scene->getFrameDuration();
        if (const QVTimeMarkerSet* markers = scene->getRootChannel()->getTimeMarkers())
            for (const QVTimeMarker& marker : *markers) {
                _snaps.emplace_back(std::nullopt, QVTimeSnap::kPoint, marker.range.start);
                // Without the duration test, a marker of zero length would add a point one frame
                // before its own start.
                if (marker.type == 0 && CMTimeCompare(marker.range.duration, kCMTimeZero) > 0) {
                    // Start plus duration is the first moment after the marker, so one frame is
                    // taken off. A marker at 10 s lasting 2 s, with frames of 0.04 s, gives 11.96
                    // s; one lasting a single frame gives its start again.
                    const CMTime last =
                        KW_CMTimeSaferSubtract(KW_CMTimeSaferAdd(marker.range.start, marker.range.duration), frame);
                    // The remainder wraps larger colour numbers round the nine colours: 10 gives
                    // index 1. A negative remainder gets no colour from markerLightColor, and the
                    // point is still added.
                    _snaps.emplace_back(markerLightColor(marker.color % 9), QVTimeSnap::kPoint, last);
                }
            }
    }
    _snaps.emplace_back(std::nullopt, QVTimeSnap::kPoint, getCurrentTime());
}

// --- Keys

void QVTimelineViewMulti::keyDown(const ui::Event& e)
{
    const char32_t c = firstCharacter(e.characters);
    const bool arrow = c == kUpArrow || c == kDownArrow;
    // With command or control held, or without a layer list, an arrow is not handled here and goes
    // on to the tests below.
    if (arrow && !(e.modifierFlags & (kCommandKey | kControlKey)) && _layerCoordinator)
        if (QVTimelineLayerList* list = _layerCoordinator->layerList()) {
            list->keyDown(e);
            return;
        }
    // A true answer means the module used the key, so the base class must not see it as well.
    if (_timelineModule && !(e.modifierFlags & (kCommandKey | kControlKey)) && _timelineModule->typeTimeForSelection(e))
        return;
    QVTimelineView::keyDown(e);
}

// --- Edit commands

bool QVTimelineViewMulti::respondsToCommand(const std::string& name) const
{
    // Without a module these names are left to the base class, the same split that perform and
    // validate make.
    return (_timelineModule && (QVTimelineModule::isEditCommand(name) || QVTimelineModule::isNudgeCommand(name))) ||
           QVTimelineView::respondsToCommand(name);
}

bool QVTimelineViewMulti::perform(const std::string& name, void* sender)
{
    // The nudges of the menus move the selection in time, in both timelines.
    if (_timelineModule && QVTimelineModule::isNudgeCommand(name))
        return _moving == 0 && _timelineModule->performNudgeCommand(name);
    // Unlike a nudge, which is refused outright while _moving is nonzero, an edit command then
    // skips the module and is passed on.
    if (_timelineModule && QVTimelineModule::isEditCommand(name)) {
        // A responder behind that sends the command back to the focused
        // view while it is passed on gets no answer (no loop).
        if (_passingOn)
            return false;
        if (_moving == 0 && _timelineModule->performEditCommand(name, sender))
            return true;
        // The flag has to enclose the whole call, since the command may return here before the
        // call ends, and it must be cleared afterwards or every later edit command would be
        // refused.
        _passingOn = true;
        const bool done = performSelectorOnFirstResponder(name, sender);
        _passingOn = false;
        return done;
    }
    return QVTimelineView::perform(name, sender);
}

bool QVTimelineViewMulti::validate(const std::string& name, ui::MenuItem* item)
{
    if (_timelineModule && QVTimelineModule::isNudgeCommand(name))
        return _moving == 0;
    if (_timelineModule && QVTimelineModule::isEditCommand(name)) {
        if (_moving != 0 || _passingOn)
            return false;
        // An empty answer means the module leaves the decision open; an answer of false is final
        // and the responder behind is not asked.
        if (const std::optional<bool> answer = _timelineModule->validateEditCommand(name))
            return *answer;
        // A responder behind may in turn ask this view, which then answers false through the
        // _passingOn test above instead of recursing. With nobody behind, the item is disabled.
        ui::Responder* behind = responderBehind(name);
        _passingOn = true;
        const bool enabled = behind && behind->validate(name, item);
        _passingOn = false;
        return enabled;
    }
    return QVTimelineView::validate(name, item);
}
