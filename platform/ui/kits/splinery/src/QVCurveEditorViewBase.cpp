/*
 * Draws the curves of the shown channels in a window of time and value, and edits their keys by
 * mouse, keyboard and menu. The view volume, in scene seconds and curve values, is the shared
 * basis: mapping, sampling, grid and picking go through it. Keys are stored in channel time, so
 * the delegate converts them to scene time for drawing and picking. In a drag, mouseDown picks the
 * keys, the first real move records undo and the starting places, each move shifts the keys from
 * those places, and mouseUp ends the edit.
 */
#include <splinery/QVCurveEditorViewBase.h>

#include <splinery/QVCurveEditorAppDelegate.h>
#include <splinery/QVCurveEditorCtrlBase.h>
#include <splinery/QVCurveSet.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVCurveNode.h>
#include <paramlink/QVKeyframe.h>

#include <cmtime/CMTimeHelpers.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Window.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr ui::Color kBackground = ui::Color::rgb(0.16, 0.16, 0.16);
constexpr ui::Color kGrid = ui::Color::rgb(0.24, 0.24, 0.24);
constexpr ui::Color kZeroLine = ui::Color::rgb(0.36, 0.36, 0.36);
constexpr ui::Color kCursor = ui::Color::rgb(0.95, 0.55, 0.15);
constexpr ui::Color kSelectedKey = ui::Color::rgb(1.0, 0.9, 0.2);
constexpr ui::Color kRubberBand = ui::Color::rgb(0.7, 0.7, 0.7, 0.25);

// A step of about `wanted` world units from the 1, 2, 5 series.
double niceStep(double wanted)
{
    // Written as a negation so that NaN is caught too. The grid loops add the result until they
    // pass an edge, so a step of zero would never end them.
    if (!(wanted > 0) || !std::isfinite(wanted))
        return 1;
    // The power of ten at or below the wanted step. For 0.3 this is 0.1, and of 0.1, 0.2 and 0.5
    // the last is the first to be large enough; for 7 the answer is 10.
    const double p = std::pow(10.0, std::floor(std::log10(wanted)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= wanted)
            return m * p;
    // Reached only if rounding in log10 and pow leaves ten times the power just short of the
    // wanted step.
    return 10 * p;
}

} // namespace

bool QVCurveViewVolume::isValid() const
{
    // Both sizes must be above zero because worldToView divides by them.
    return std::isfinite(x) && std::isfinite(top) && std::isfinite(width) && std::isfinite(height) && width > 0 &&
           height > 0;
}

QVCurveEditorViewBase::QVCurveEditorViewBase(const ui::Rect& frame) : ui::View(frame)
{
    for (const char* command : {"deleteKeypoints:", "menuPaste:", "selectAll:", "frameAll:"})
        _contextMenuTarget.addCommand(command, [this](void* sender) {
            // The sender comes untyped, so these commands must be sent by a ui::MenuItem and
            // nothing else.
            auto* chosen = static_cast<ui::MenuItem*>(sender);
            if (chosen && chosen->isEnabled() && _controller)
                _controller->performContextMenuCommand(*chosen);
        });
}

QVCurveEditorViewBase::~QVCurveEditorViewBase()
{
    // A view going before its controller takes itself off it.
    if (_controller)
        _controller->viewWillGo(this);
}

QVCurveEditorAppDelegate* QVCurveEditorViewBase::appDelegate() const
{
    return _controller ? _controller->appDelegate() : nullptr;
}

// The view keeps bare pointers, so a channel has to be taken out through here before it is
// destroyed.
void QVCurveEditorViewBase::setChannels(std::vector<QVChannel*> channels)
{
    _channels = std::move(channels);
    // Later loops use the channels without testing for null, which rests on this line.
    std::erase_if(_channels, [](QVChannel* c) { return c == nullptr; });
    // Keys of channels no longer shown leave the selection.
    QVCurveSelectionList kept;
    for (const QVCurveSelectionList::Entry& e : _selection.entries())
        if (std::find(_channels.begin(), _channels.end(), e.channel) != _channels.end()) {
            if (e.isCurve())
                kept.addCurve(e.channel);
            else
                kept.add(e.channel, e.handle);
        }
    _selection = kept;
    setNeedsDisplay();
}

ui::Color QVCurveEditorViewBase::colorForChannel(std::size_t index) const
{
    static constexpr ui::Color kColors[] = {
        ui::Color::rgb(0.90, 0.30, 0.28), ui::Color::rgb(0.35, 0.80, 0.35), ui::Color::rgb(0.35, 0.55, 0.95),
        ui::Color::rgb(0.85, 0.75, 0.25), ui::Color::rgb(0.75, 0.45, 0.90), ui::Color::rgb(0.30, 0.80, 0.80),
    };
    // The colours repeat after six: index 7 gets the colour of index 1. A channel's colour thus
    // follows its place in the list, and changes when the list is reordered.
    return kColors[index % (sizeof(kColors) / sizeof(kColors[0]))];
}

// --- Mapping -------------------------------------------------------------------------------------

void QVCurveEditorViewBase::setViewVolume(const QVCurveViewVolume& volume)
{
    // frameAll writes the volume directly and does not come back here, so an invalid volume cannot
    // cause a loop.
    if (!volume.isValid()) {
        frameAll();
        return;
    }
    _volume = volume;
    if (_controller)
        _controller->currentViewVolumeChangedTo(_volume);
    setNeedsDisplay();
}

// The vertical axis is turned over: values grow upwards, view points downwards from the top. With
// x 0, width 10, top 1 and height 2 in bounds of 500 by 200 at the origin, 5 seconds and value 0
// land on (250, 100). The volume must be valid.
ui::Point QVCurveEditorViewBase::worldToView(double seconds, double value) const
{
    const ui::Rect b = bounds();
    return ui::Point{b.minX() + (seconds - _volume.x) * b.width() / _volume.width,
                     b.minY() + (_volume.top - value) * b.height() / _volume.height};
}

std::pair<double, double> QVCurveEditorViewBase::viewToWorld(ui::Point p) const
{
    const ui::Rect b = bounds();
    // An empty view counts as one point wide or high, to avoid dividing by zero. Otherwise this
    // undoes worldToView: (250, 100) in the example there gives back 5 seconds and value 0.
    const double w = b.width() > 0 ? b.width() : 1;
    const double h = b.height() > 0 ? b.height() : 1;
    return {_volume.x + (p.x - b.minX()) * _volume.width / w, _volume.top - (p.y - b.minY()) * _volume.height / h};
}

void QVCurveEditorViewBase::setOrigin(double x, double y)
{
    QVCurveViewVolume v = _volume;
    v.x = x;
    v.top = y;
    setViewVolume(v);
}

// The left and top edges stay put. The factors work in opposite senses: an fx of 2 shows twice as
// many seconds, an fy of 2 half the range of values. A factor that is zero, negative or not finite
// leaves its axis alone.
void QVCurveEditorViewBase::zoomWithFactor(double fx, double fy)
{
    QVCurveViewVolume v = _volume;
    if (std::isfinite(fx) && fx > 0)
        v.width *= fx;
    if (std::isfinite(fy) && fy > 0)
        v.height /= fy;
    if (v.isValid() && !(v == _volume))
        setViewVolume(v);
}

KWTimeRange QVCurveEditorViewBase::displayRange() const
{
    // The volume holds a start and a length, as the range does, so no end time is worked out. At
    // this timescale 1.5 seconds become 900000 units.
    return KWTimeRange(CMTimeMakeWithSeconds(_volume.x, 600000), CMTimeMakeWithSeconds(_volume.width, 600000));
}

void QVCurveEditorViewBase::setDisplayRange(const KWTimeRange& range)
{
    QVCurveViewVolume v = _volume;
    v.x = CMTimeGetSeconds(range.start);
    v.width = CMTimeGetSeconds(range.duration);
    // Unlike setViewVolume, an invalid range, such as one with no duration, is ignored instead of
    // framing all curves, and the controller is told of a new display range rather than a new
    // volume.
    if (v.isValid()) {
        _volume = v;
        if (_controller)
            _controller->displayRangeChangedTo(range);
        setNeedsDisplay();
    }
}

void QVCurveEditorViewBase::displayRangeModified(const KWTimeRange& range)
{
    setDisplayRange(range);
    setAllOriginalCurveDirty(true);
    setNeedsDisplay();
}

void QVCurveEditorViewBase::renewGState()
{
    setAllOriginalCurveDirty(true);
    setNeedsDisplay();
}

void QVCurveEditorViewBase::frameDidChange(const ui::Rect& old)
{
    // A mere move of the frame needs nothing, as the mapping depends on the view's size.
    if (old.width() != frame().width() || old.height() != frame().height())
        renewGState();
}

void QVCurveEditorViewBase::frameAll()
{
    // The time extent is the controller's total range if that has a length, else the present one,
    // else ten seconds from zero.
    double x = _volume.isValid() ? _volume.x : 0;
    double width = _volume.isValid() ? _volume.width : 10;
    if (_controller) {
        const KWTimeRange total = _controller->getTotalRange();
        if (CMTimeGetSeconds(total.duration) > 0) {
            x = CMTimeGetSeconds(total.start);
            width = CMTimeGetSeconds(total.duration);
        }
    }
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    QVCurveViewVolume probe{x, 1, width, 1};
    // getSamples reads its time extent from the volume, so the new extent is swapped in for the
    // sampling and the old volume put back after the loop. Nothing in between may return early.
    // The top and height of the probe have no effect on the samples.
    std::swap(probe, _volume);
    for (QVChannel* channel : _channels) {
        const Samples s = getSamples(*channel, 200);
        for (const std::vector<double>* values : {&s.original, &s.processed})
            for (double v : *values)
                if (std::isfinite(v)) {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
    }
    std::swap(probe, _volume);
    // True when no finite value was found: the limits are then still plus and minus infinity. The
    // values 0 to 1 are shown instead.
    if (!(lo <= hi)) {
        lo = 0;
        hi = 1;
    }
    // A flat curve would give a height of zero. One that stays at 5 is widened to 4 to 6 here, and
    // with the margin below gets top 6.2 and height 2.4.
    if (hi - lo < 1e-9) {
        lo -= 1;
        hi += 1;
    }
    const double margin = (hi - lo) * 0.1;
    _volume = QVCurveViewVolume{x, hi + margin, width, (hi - lo) + 2 * margin};
    if (_controller)
        _controller->currentViewVolumeChangedTo(_volume);
    setNeedsDisplay();
}

// --- Sampling ------------------------------------------------------------------------------------

QVCurveEditorViewBase::Samples QVCurveEditorViewBase::getSamples(const QVChannel& channel, std::size_t count) const
{
    Samples s;
    // Two samples are the least, since the step divides by count - 1 so that both edges are
    // sampled. Five samples over ten seconds lie 2.5 seconds apart.
    count = std::max<std::size_t>(count, 2);
    s.seconds.resize(count);
    s.original.resize(count);
    QVCurveEditorAppDelegate* delegate = appDelegate();
    const std::vector<QVCurveNode*> nodes = channel.enumerateCurveProcessingNodes();
    // Without processing nodes this vector stays empty, and drawCurve tells from that that there
    // is one curve to draw.
    if (!nodes.empty())
        s.processed.resize(count);
    const double step = _volume.width / static_cast<double>(count - 1);
    for (std::size_t i = 0; i < count; ++i) {
        const double seconds = _volume.x + step * static_cast<double>(i);
        s.seconds[i] = seconds;
        CMTime t = CMTimeMakeWithSeconds(seconds, 600000);
        // The samples are evenly spaced in scene time; each is turned into the channel's own time
        // just for reading the curve.
        if (delegate)
            t = delegate->sceneToChannelTime(channel, t);
        // A null node reads the curve alone; the last node gives the value after the whole chain
        // of processing.
        s.original[i] = channel.getCurveValueForNode(t, nullptr);
        if (!nodes.empty())
            s.processed[i] = channel.getCurveValueForNode(t, nodes.back());
    }
    return s;
}

// --- Time ------------------------------------------------------------------------------------------

CMTime QVCurveEditorViewBase::getCurrentTime() const
{
    QVCurveEditorAppDelegate* delegate = appDelegate();
    return delegate ? delegate->currentTime() : kCMTimeZero;
}

void QVCurveEditorViewBase::setCurrentTime(const CMTime& time)
{
    if (QVCurveEditorAppDelegate* delegate = appDelegate())
        delegate->setCurrentTime(time);
    currentFrameChanged();
}

void QVCurveEditorViewBase::currentFrameChanged()
{
    if (_autoPan && _volume.isValid()) {
        const double now = CMTimeGetSeconds(getCurrentTime());
        // A cursor outside the window becomes its left edge: with 0 to 10 seconds shown, a cursor
        // at 12 moves the view to 12 to 22. The value axis is kept.
        if (std::isfinite(now) && (now < _volume.x || now > _volume.x + _volume.width))
            setOrigin(now, _volume.top);
    }
    setNeedsDisplay();
}

void QVCurveEditorViewBase::setAllOriginalCurveDirty(bool dirty)
{
    // Curves are sampled at each drawing; a redraw reads them again.
    if (dirty)
        setNeedsDisplay();
}

namespace {

void markCurveDirty(std::vector<const QVChannel*>& marks, const QVChannel* channel, bool enable)
{
    // The vector serves as a set: marking twice adds one entry, and unmarking what is not marked
    // does nothing.
    const auto at = std::find(marks.begin(), marks.end(), channel);
    if (enable && at == marks.end())
        marks.push_back(channel);
    else if (!enable && at != marks.end())
        marks.erase(at);
}

} // namespace

void QVCurveEditorViewBase::setOriginalCurveDirty(const QVChannel* channel, bool enable)
{
    if (!channel)
        return;
    // The mark does not choose what gets sampled: draw reads each shown curve anyway and then
    // clears the marks. Setting one asks for a redraw, removing one does not.
    markCurveDirty(_dirtyOriginal, channel, enable);
    if (enable)
        setNeedsDisplay();
}

void QVCurveEditorViewBase::setProcessedCurveDirty(const QVChannel* channel, bool enable)
{
    if (!channel)
        return;
    markCurveDirty(_dirtyProcessed, channel, enable);
    if (enable)
        setNeedsDisplay();
}

bool QVCurveEditorViewBase::isOriginalCurveDirty(const QVChannel* channel) const
{
    return std::find(_dirtyOriginal.begin(), _dirtyOriginal.end(), channel) != _dirtyOriginal.end();
}

bool QVCurveEditorViewBase::isProcessedCurveDirty(const QVChannel* channel) const
{
    return std::find(_dirtyProcessed.begin(), _dirtyProcessed.end(), channel) != _dirtyProcessed.end();
}

void QVCurveEditorViewBase::setUpdateScale(bool on)
{
    // The wish is kept only if the controller zooms automatically, and it waits for the next
    // drawing, which carries it out at most once.
    _updateScale = on && _controller && _controller->autoZoom();
    if (_updateScale)
        setNeedsDisplay();
}

// --- Selection -------------------------------------------------------------------------------------

std::shared_ptr<QVCurveSelectionList> QVCurveEditorViewBase::getSelection() const { return _selection.copy(); }

QVChannel* QVCurveEditorViewBase::channelItemWithIdentifier(std::uintptr_t identifier) const
{
    for (QVChannel* channel : _channels)
        if (QVCurveSelectionList::curveIdOf(channel) == identifier)
            return channel;
    return nullptr;
}

void QVCurveEditorViewBase::validateSelectedHandles(const std::shared_ptr<QVCurveSelectionList>& selection)
{
    // The selection is rebuilt from the one given, keeping what still exists: curves that are
    // shown here, and keys that their channel's curve still has. A null selection leaves nothing
    // selected.
    _selection.clear();
    if (selection)
        for (const QVCurveSelectionList::Entry& e : selection->entries()) {
            if (e.isCurve()) {
                if (channelItemWithIdentifier(e.getCurveId()))
                    _selection.addCurve(e.channel);
                continue;
            }
            QVCurve* curve = e.channel ? e.channel->getCurve() : nullptr;
            QVKeyframe key;
            if (curve && curve->getKeyframe(e.handle, key))
                _selection.add(e.channel, e.handle);
        }
    setNeedsDisplay();
}

QVCurveEditBox QVCurveEditorViewBase::getEditBox() const { return _editBox; }

void QVCurveEditorViewBase::setEditBox(const QVCurveEditBox& box)
{
    _editBox = box;
    setNeedsDisplay();
}

void QVCurveEditorViewBase::selectAll()
{
    // Only keys are selected, not the curves as such, so a shown channel without keys adds
    // nothing.
    _selection.clear();
    for (QVChannel* channel : _channels)
        for (std::uint64_t handle : channel->getKeyframes())
            _selection.add(channel, handle);
    setNeedsDisplay();
}

void QVCurveEditorViewBase::selectNone()
{
    _selection.clear();
    setNeedsDisplay();
}

std::optional<QVCurveSelectionList::Entry> QVCurveEditorViewBase::keypointAt(ui::Point p) const
{
    QVCurveEditorAppDelegate* delegate = appDelegate();
    std::optional<QVCurveSelectionList::Entry> best;
    // Squared distances are compared, which saves the square root. A key 3 points across and 4
    // down has a distance of 25 here, and is hit if kPickRadius is at least 5.
    double bestDistance = kPickRadius * kPickRadius;
    // Later curves draw over earlier ones: they win ties.
    for (QVChannel* channel : _channels)
        for (std::uint64_t handle : channel->getKeyframes()) {
            CMTime t;
            double value = 0;
            if (!channel->getKeyframe(handle, t, value))
                continue;
            // Keys are drawn at scene time, so they have to be picked there too.
            if (delegate)
                t = delegate->channelToSceneTime(*channel, t);
            const ui::Point k = worldToView(CMTimeGetSeconds(t), value);
            const double d = (k.x - p.x) * (k.x - p.x) + (k.y - p.y) * (k.y - p.y);
            if (d <= bestDistance) {
                bestDistance = d;
                best = QVCurveSelectionList::Entry{channel, handle};
            }
        }
    return best;
}

// Opens an edit: notes where the selected keys stand, in channel time, and records the undo step.
// It must run before any key is changed, or both would hold places that have already moved.
void QVCurveEditorViewBase::beginKeypointGesture(bool editBox)
{
    _held.clear();
    for (const QVCurveSelectionList::Entry& e : _selection.entries()) {
        CMTime t;
        double value = 0;
        if (e.isKeypoint() && e.channel->getKeyframe(e.handle, t, value))
            _held.push_back({e.channel, e.handle, t, value});
    }
    if (QVCurveEditorAppDelegate* delegate = appDelegate()) {
        const std::vector<QVChannel*> channels = channelsForSelection();
        if (editBox)
            delegate->addEditBoxUndo(this, channels, &_selection, "Undo Edit Box");
        else
            delegate->addKeypointUndo(this, channels, &_selection, "Undo Keyframe Move");
    }
    // From here on moveSelection leaves the recording alone, so a drag of many moves makes one
    // undo step.
    _gestureRecorded = true;
}

bool QVCurveEditorViewBase::editKeypointValues(QVChannel* channel, std::uint64_t handle)
{
    QVCurve* curve = channel ? channel->getCurve() : nullptr;
    QVKeyframe key;
    // A locked key is refused before an editor opens.
    if (!curve || !curve->getKeyframe(handle, key) || key.locked)
        return false;
    QVCurveEditorAppDelegate* delegate = appDelegate();
    const CMTime frame = delegate ? delegate->getFrameDuration() : CMTimeMake(1, 30);
    if (CMTimeCompare(frame, kCMTimeZero) <= 0)
        return false;
    const CMTime sceneTime = delegate ? delegate->channelToSceneTime(*channel, key.time) : key.time;
    const ui::Point at = convertToWindow(worldToView(CMTimeGetSeconds(sceneTime), key.value));
    // The time field holds frames, or seconds while the document shows
    // timecode (the field takes plain numbers).
    const bool asFrames = !delegate || delegate->shouldDisplayTimeAsFrames();
    // The time is held in frames whichever unit is typed: with a frame of 1/30 second, 2 seconds
    // typed become 60 frames below.
    double frames = KW_CMTimeDivideToFloat64(sceneTime, frame);
    double typedTime = asFrames ? frames : CMTimeGetSeconds(sceneTime);
    double value = key.value;
    const bool timeTyped = openValueEditor(at, typedTime) && std::isfinite(typedTime);
    if (timeTyped)
        frames = asFrames ? typedTime : typedTime / CMTimeGetSeconds(frame);
    const bool valueTyped = openValueEditor(at, value) && std::isfinite(value);
    // The two editors run one after the other and either may be declined. Up to here nothing has
    // changed, so declining both leaves the selection and the undo history as they were.
    if (!timeTyped && !valueTyped)
        return false;
    // The key is selected before the gesture begins, because the undo step is recorded for the
    // selection.
    _selection.clear();
    _selection.add(channel, handle);
    beginKeypointGesture(false);
    if (timeTyped) {
        // Adding a half and rounding down gives the nearest frame, halves going up: 12.5 becomes
        // 13 and -2.5 becomes -2.
        const double whole = shouldConstrainToFrames() ? std::floor(frames + 0.5) : frames;
        const CMTime typed = CMTimeMultiplyByFloat64(frame, whole);
        // The typed time is scene time, while the key stores the channel's own time.
        key.time = delegate ? delegate->sceneToChannelTime(*channel, typed) : typed;
    }
    if (valueTyped)
        key.value = value;
    if (delegate)
        delegate->willModifyChannel(*channel);
    curve->setKeyframe(key);
    if (delegate) {
        delegate->didModifyChannel(*channel);
        delegate->editEnded();
    }
    // Closes the gesture opened above. Left true, it would make a later moveSelection skip
    // beginKeypointGesture and with it the undo step.
    _gestureRecorded = false;
    _held.clear();
    setNeedsDisplay();
    return true;
}

// Both amounts are totals since the gesture began, not steps since the last call. Each key is
// placed from its noted start, so rounding does not add up over a long drag and moving back
// restores the old place.
void QVCurveEditorViewBase::moveSelection(double dt, double dv)
{
    if (!_gestureRecorded)
        beginKeypointGesture(false);
    QVCurveEditorAppDelegate* delegate = appDelegate();
    const CMTime frame = delegate ? delegate->getFrameDuration() : CMTimeMake(1, 30);
    CMTime shift = CMTimeMakeWithSeconds(_lockKeyframesInU ? 0.0 : dt, 600000);
    // Half a frame is added before rounding down, which gives the nearest frame: at 1/30 second,
    // 0.04 seconds is 1.2 frames and becomes 1, and 0.06 is 1.8 and becomes 2. The shift is
    // rounded, not each key, so keys between frames keep their offset.
    if (shouldConstrainToFrames() && CMTimeCompare(frame, kCMTimeZero) > 0)
        shift = KW_CMTimeFloorToSampleDuration(KW_CMTimeSaferAdd(shift, KW_CMTimeHalve(frame)), frame);
    for (const HeldKey& held : _held) {
        QVCurve* curve = held.channel->getCurve();
        QVKeyframe key;
        // The key is read afresh so that its other fields, such as the tangents, are written back
        // unchanged.
        if (!curve || !curve->getKeyframe(held.handle, key) || key.locked)
            continue;
        if (delegate)
            delegate->willModifyChannel(*held.channel);
        key.time = KW_CMTimeSaferAdd(held.time, shift);
        key.value = held.value + dv;
        curve->setKeyframe(key);
        if (delegate)
            delegate->didModifyChannel(*held.channel);
    }
    setNeedsDisplay();
}

bool QVCurveEditorViewBase::moveSelectedKeypointsInTime(double frames, bool relative)
{
    QVCurveEditorAppDelegate* delegate = appDelegate();
    const CMTime frame = delegate ? delegate->getFrameDuration() : CMTimeMake(1, 30);
    if (!std::isfinite(frames) || CMTimeCompare(frame, kCMTimeZero) <= 0)
        return false;
    // A typed fraction goes to the nearest frame when the view is held to frames; otherwise it is
    // kept.
    const double whole = shouldConstrainToFrames() ? std::floor(frames + 0.5) : frames;
    const CMTime typed = CMTimeMultiplyByFloat64(frame, whole);
    // The keys that may move, at their scene times.
    struct Key {
        QVChannel* channel;
        std::uint64_t handle;
        CMTime sceneTime;
    };
    std::vector<Key> keys;
    for (const QVCurveSelectionList::Entry& e : _selection.entries()) {
        const QVCurve* curve = e.channel && e.isKeypoint() ? e.channel->getCurve() : nullptr;
        QVKeyframe key;
        if (!curve || !curve->getKeyframe(e.handle, key) || key.locked)
            continue;
        // Locked keys were skipped above, so they neither move nor count in finding the earliest
        // key.
        keys.push_back({e.channel, e.handle, delegate ? delegate->channelToSceneTime(*e.channel, key.time) : key.time});
    }
    if (keys.empty())
        return false;
    CMTime shift = typed;
    // An absolute time is where the earliest key goes, and the others keep their distance. Keys at
    // frames 10 and 25 moved to 40 end at 40 and 55; moved by 5 instead, they end at 15 and 30.
    if (!relative) {
        CMTime earliest = keys.front().sceneTime;
        for (const Key& k : keys)
            if (CMTimeCompare(k.sceneTime, earliest) < 0)
                earliest = k.sceneTime;
        shift = KW_CMTimeSaferSubtract(typed, earliest);
    }
    // Tested before the gesture begins, so that a move by nothing leaves no undo step.
    if (CMTimeCompare(shift, kCMTimeZero) == 0)
        return false;
    beginKeypointGesture(false);
    for (const Key& k : keys) {
        QVCurve* curve = k.channel->getCurve();
        QVKeyframe key;
        if (!curve || !curve->getKeyframe(k.handle, key))
            continue;
        const CMTime to = KW_CMTimeSaferAdd(k.sceneTime, shift);
        if (delegate)
            delegate->willModifyChannel(*k.channel);
        // The shift is added in scene time and then converted for each channel, so channels with
        // different timing move by the same amount on screen.
        key.time = delegate ? delegate->sceneToChannelTime(*k.channel, to) : to;
        curve->setKeyframe(key);
        if (delegate)
            delegate->didModifyChannel(*k.channel);
    }
    if (delegate)
        delegate->editEnded();
    _gestureRecorded = false;
    _held.clear();
    setNeedsDisplay();
    return true;
}

void QVCurveEditorViewBase::keyDown(const ui::Event& e)
{
    const char c = e.characters.empty() ? '\0' : e.characters[0];
    const bool timeKey = c == '+' || c == '-' || (c >= '0' && c <= '9');
    // Other keys go to the base class, and so do digits and signs when no key is selected or a
    // drag is under way, since the move would change keys the drag is holding.
    if (!timeKey || !_selection.hasKeypoints() || gestureInProgress()) {
        ui::View::keyDown(e);
        return;
    }
    // Under the view, in screen coordinates.
    const ui::Rect b = bounds();
    ui::Point corner = convertToWindow(b.origin);
    // The window's origin turns window coordinates into screen coordinates, which the pop-up is
    // placed in.
    if (ui::Window* w = window()) {
        corner.x += w->frame().origin.x;
        corner.y += w->frame().origin.y;
    }
    double frames = 0;
    bool relative = false;
    if (openTimingMoveWithEvent(e, ui::Rect(corner.x, corner.y, b.width(), b.height()), &frames, &relative))
        moveSelectedKeypointsInTime(frames, relative);
}

// --- Drawing -------------------------------------------------------------------------------------------

void QVCurveEditorViewBase::drawBackground(ui::Painter& painter)
{
    const ui::Rect b = bounds();
    painter.setFillColor(kBackground);
    painter.fillRect(b);
    // The steps below divide by the view's size, and the mapping by the volume's.
    if (!_volume.isValid() || b.width() <= 0 || b.height() <= 0)
        return;
    painter.setLineWidth(1);
    // Value lines about 40 points apart, second lines about 80 apart.
    const double valueStep = niceStep(_volume.height * 40 / b.height());
    // Starts on the multiple of the step at or below the bottom edge, so lines stay on round
    // values while the view scrolls: with the bottom at -0.3 and a step of 0.5, the first is -0.5.
    for (double v = std::floor((_volume.top - _volume.height) / valueStep) * valueStep; v <= _volume.top;
         v += valueStep) {
        // The half point puts a line one point wide on the middle of a pixel row instead of across
        // two.
        const double y = std::floor(worldToView(0, v).y) + 0.5;
        // Adding the step again and again can miss zero by a rounding error, so the zero line is
        // found with a tolerance.
        painter.setStrokeColor(std::abs(v) < valueStep * 1e-6 ? kZeroLine : kGrid);
        painter.strokeLine({b.minX(), y}, {b.maxX(), y});
    }
    // Ten seconds across 500 points ask for a step of 1.6, which becomes 2 seconds, or 100 points
    // between lines.
    const double timeStep = niceStep(_volume.width * 80 / b.width());
    for (double s = std::floor(_volume.x / timeStep) * timeStep; s <= _volume.x + _volume.width; s += timeStep) {
        const double x = std::floor(worldToView(s, 0).x) + 0.5;
        painter.setStrokeColor(kGrid);
        painter.strokeLine({x, b.minY()}, {x, b.maxY()});
    }
}

void QVCurveEditorViewBase::drawCurrentTime(ui::Painter& painter)
{
    const ui::Rect b = bounds();
    // A snapped place, when there is one, is drawn instead of the current time.
    const CMTime cursor = _snappedCursor ? *_snappedCursor : getCurrentTime();
    const double x = std::floor(worldToView(CMTimeGetSeconds(cursor), 0).x) + 0.5;
    if (x >= b.minX() && x <= b.maxX()) {
        painter.setStrokeColor(kCursor);
        painter.setLineWidth(1);
        painter.strokeLine({x, b.minY()}, {x, b.maxY()});
    }
}

void QVCurveEditorViewBase::drawCurve(ui::Painter& painter, const QVChannel& channel, std::size_t index)
{
    const ui::Rect b = bounds();
    // The extra sample closes the last interval, as n intervals need n + 1 points. The lower limit
    // of two covers a view without width.
    const auto count = static_cast<std::size_t>(std::max(2.0, std::ceil(b.width() * kSamplesPerPoint) + 1));
    const Samples s = getSamples(channel, count);
    auto polyline = [&](const std::vector<double>& values) {
        ui::Path path;
        for (std::size_t i = 0; i < values.size(); ++i) {
            const ui::Point p = worldToView(s.seconds[i], values[i]);
            if (i == 0)
                path.moveTo(p);
            else
                path.lineTo(p);
        }
        return path;
    };
    const ui::Color colour = colorForChannel(index);
    painter.setLineWidth(1.5);
    if (_showProcessed && !s.processed.empty()) {
        // The processed curve solid, the curve alone under it in a dimmer dash.
        painter.save();
        painter.setStrokeColor(ui::Color::rgb(colour.red, colour.green, colour.blue, 0.55));
        painter.setLineDash({4, 3});
        painter.stroke(polyline(s.original));
        // Ends the dash, so that the processed curve is drawn solid.
        painter.restore();
        painter.setStrokeColor(colour);
        painter.stroke(polyline(s.processed));
    } else {
        painter.setStrokeColor(colour);
        painter.stroke(polyline(s.original));
    }
}

void QVCurveEditorViewBase::drawSnapshot(ui::Painter& painter, const QVChannel& channel, const QVChannel& snapshot,
                                         std::size_t index)
{
    // The copy is sampled at the local times of the channel it was taken of.
    const ui::Rect b = bounds();
    const auto count = static_cast<std::size_t>(std::max(2.0, std::ceil(b.width() * kSamplesPerPoint) + 1));
    QVCurveEditorAppDelegate* delegate = appDelegate();
    const double step = _volume.width / static_cast<double>(count - 1);
    ui::Path path;
    for (std::size_t i = 0; i < count; ++i) {
        const double seconds = _volume.x + step * static_cast<double>(i);
        CMTime t = CMTimeMakeWithSeconds(seconds, 600000);
        if (delegate)
            t = delegate->sceneToChannelTime(channel, t);
        // The null node reads the copy's curve without processing, so it compares with the
        // unprocessed curve of the channel.
        const ui::Point p = worldToView(seconds, snapshot.getCurveValueForNode(t, nullptr));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    const ui::Color colour = colorForChannel(index);
    painter.save();
    painter.setLineWidth(1);
    painter.setStrokeColor(ui::Color::rgb(colour.red, colour.green, colour.blue, 0.35));
    painter.stroke(path);
    painter.restore();
}

void QVCurveEditorViewBase::drawKeypoints(ui::Painter& painter, QVChannel& channel, std::size_t index)
{
    QVCurve* curve = channel.getCurve();
    if (!curve)
        return;
    QVCurveEditorAppDelegate* delegate = appDelegate();
    const ui::Color colour = colorForChannel(index);
    for (const QVKeyframe& key : curve->getKeyframes()) {
        const CMTime t = delegate ? delegate->channelToSceneTime(channel, key.time) : key.time;
        const double seconds = CMTimeGetSeconds(t);
        const ui::Point k = worldToView(seconds, key.value);
        const bool selected = _selection.contains(&channel, key.handle);
        if (selected && key.interpolation == kQVInterpolationBezier) {
            painter.setStrokeColor(ui::Color::rgb(0.8, 0.8, 0.8));
            painter.setLineWidth(1);
            for (auto [dt, dv] : {std::pair{key.inTangentTime, key.inTangentValue},
                                  std::pair{key.outTangentTime, key.outTangentValue}}) {
                // A tangent of zero would put its handle on the key itself, so none is drawn.
                if (dt == 0 && dv == 0)
                    continue;
                // Tangents are stored as offsets from the key: a key at 2 seconds and value 1 with
                // an out tangent of 0.5 and 0.25 has its handle at 2.5 and 1.25.
                const ui::Point h = worldToView(seconds + dt, key.value + dv);
                painter.strokeLine(k, h);
                painter.setFillColor(ui::Color::rgb(0.8, 0.8, 0.8));
                painter.fill(ui::Path::oval(ui::Rect(h.x - 2.5, h.y - 2.5, 5, 5)));
            }
        }
        const double r = kKeyRadius;
        ui::Path mark;
        // The shape tells the interpolation: a square for constant, a diamond for the others.
        if (key.interpolation == kQVInterpolationConstant)
            mark = ui::Path::rect(ui::Rect(k.x - r + 0.5, k.y - r + 0.5, 2 * r - 1, 2 * r - 1));
        else
            mark.moveTo({k.x, k.y - r}).lineTo({k.x + r, k.y}).lineTo({k.x, k.y + r}).lineTo({k.x - r, k.y}).close();
        painter.setFillColor(selected ? kSelectedKey : colour);
        painter.fill(mark);
        painter.setStrokeColor(ui::Color::rgb(0.05, 0.05, 0.05));
        painter.setLineWidth(1);
        painter.stroke(mark);
    }
}

void QVCurveEditorViewBase::draw(ui::Painter& painter, const ui::Rect& /*dirty*/)
{
    // A view whose volume is not valid is framed at its first drawing, since the mapping below
    // needs a volume to divide by.
    if (!_volume.isValid())
        frameAll();
    painter.save();
    // A paste asked for the curves to be fitted again (not under a drag).
    if (_updateScale && !gestureInProgress())
        frameAll();
    // Cleared even when a drag held the fitting back, so the curves do not jump once the drag
    // ends.
    _updateScale = false;
    // The curves are sampled now: the dirty marks are spent.
    _dirtyOriginal.clear();
    _dirtyProcessed.clear();
    painter.setAntialiased(true);
    drawBackground(painter);
    painter.clip(ui::Path::rect(bounds()));
    if (const QVCurveSet* set = _controller ? _controller->selectedCurveSet().get() : nullptr)
        for (std::size_t i = 0; i < _channels.size(); ++i)
            if (const QVChannel* snapshot = set->snapshotOf(_channels[i]))
                drawSnapshot(painter, *_channels[i], *snapshot, i);
    for (std::size_t i = 0; i < _channels.size(); ++i)
        drawCurve(painter, *_channels[i], i);
    // Keys get a pass of their own after the curves, so no curve covers the keys of another
    // channel.
    for (std::size_t i = 0; i < _channels.size(); ++i)
        drawKeypoints(painter, *_channels[i], i);
    drawMarkers(painter);
    drawCurrentTime(painter);
    if (_rubberBand) {
        painter.setFillColor(kRubberBand);
        painter.fillRect(*_rubberBand);
    }
    painter.restore();
}

// --- Events ------------------------------------------------------------------------------------------

void QVCurveEditorViewBase::mouseDown(const ui::Event& e) { mouseDownEdit(e); }

void QVCurveEditorViewBase::mouseDownEdit(const ui::Event& e)
{
    _downAt = convertFromWindow(e.locationInWindow);
    // The state of the last gesture is wiped here as well as in mouseUp, so a release that never
    // arrived cannot leak into this press.
    _dragging = false;
    _gestureRecorded = false;
    _rubberBand.reset();
    _pressedKey.reset();
    const bool shift = (e.modifierFlags & ui::kShiftKeyMask) != 0;
    if (std::optional<QVCurveSelectionList::Entry> hit = keypointAt(_downAt)) {
        // A double click edits the key in place of dragging it; returning here leaves _dragging
        // false, so the release that follows moves nothing. With shift held, the second click is
        // just another toggle.
        if (e.clickCount == 2 && !shift) {
            editKeypointValues(hit->channel, hit->handle);
            setNeedsDisplay();
            return;
        }
        // Pressing a key that is already selected keeps the whole selection, which is what lets a
        // group be dragged by one of its keys.
        if (shift)
            _selection.toggle(hit->channel, hit->handle);
        else if (!_selection.contains(hit->channel, hit->handle)) {
            _selection.clear();
            _selection.add(hit->channel, hit->handle);
        }
        // A shift press may just have taken the key out of the selection; in that case no drag
        // starts.
        _dragging = _selection.contains(hit->channel, hit->handle);
        CMTime t;
        double value = 0;
        if (_dragging && hit->channel->getKeyframe(hit->handle, t, value)) {
            if (QVCurveEditorAppDelegate* delegate = appDelegate())
                t = delegate->channelToSceneTime(*hit->channel, t);
            _pressedKey = std::make_pair(CMTimeGetSeconds(t), value);
        }
    } else {
        if (!shift)
            _selection.clear();
        _rubberBandAdds = shift;
        _rubberBand = ui::Rect(_downAt.x, _downAt.y, 0, 0);
    }
    setNeedsDisplay();
}

void QVCurveEditorViewBase::mouseDragged(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const ui::Rect b = bounds();
    // A press that has not moved changes nothing (and records no undo step).
    if (_dragging && !_gestureRecorded && p.x == _downAt.x && p.y == _downAt.y)
        return;
    if (_dragging && b.width() > 0 && b.height() > 0) {
        // Points are scaled to world units: with 10 seconds across 500 points, 50 points are 1
        // second. The value is negated because view points grow downwards: with a height of 2 over
        // 200 points, 20 points up are +0.2.
        double dt = (p.x - _downAt.x) * _volume.width / b.width();
        const double dv = -(p.y - _downAt.y) * _volume.height / b.height();
        // With snapping on, the pressed key's new place snaps in time (its
        // value follows the pointer); the other keys keep their distance.
        if (_snapCursor && _pressedKey && !_lockKeyframesInU) {
            const ui::Point keyAt = worldToView(_pressedKey->first, _pressedKey->second);
            const ui::Point moved{keyAt.x + (p.x - _downAt.x), keyAt.y + (p.y - _downAt.y)};
            // The snap decides the shift for the whole selection: a pressed key from 2 seconds
            // that snaps to 3 moves each selected key by 1.
            dt = snapCursorTo(moved).first - _pressedKey->first;
        }
        moveSelection(dt, dv);
    } else if (_rubberBand) {
        // The corner and size are put in order, so the band may be pulled in any direction. From
        // (100, 80) to (60, 120) it starts at (60, 80) and is 40 by 40.
        _rubberBand = ui::Rect(std::min(p.x, _downAt.x), std::min(p.y, _downAt.y), std::abs(p.x - _downAt.x),
                               std::abs(p.y - _downAt.y));
        setNeedsDisplay();
    }
}

void QVCurveEditorViewBase::mouseUp(const ui::Event& e)
{
    if (_dragging) {
        // The release may lie further on than the last drag event, so its place is applied too.
        mouseDragged(e);
        // A click that moved nothing recorded no undo step, so there is no edit to end.
        if (_gestureRecorded)
            if (QVCurveEditorAppDelegate* delegate = appDelegate())
                delegate->editEnded();
    } else if (_rubberBand) {
        QVCurveEditorAppDelegate* delegate = appDelegate();
        const ui::Rect band = *_rubberBand;
        // Keys are tested against the band at release, edges included, and added to the selection;
        // a press without shift had already emptied it.
        for (QVChannel* channel : _channels)
            for (std::uint64_t handle : channel->getKeyframes()) {
                CMTime t;
                double value = 0;
                if (!channel->getKeyframe(handle, t, value))
                    continue;
                if (delegate)
                    t = delegate->channelToSceneTime(*channel, t);
                const ui::Point k = worldToView(CMTimeGetSeconds(t), value);
                if (k.x >= band.minX() && k.x <= band.maxX() && k.y >= band.minY() && k.y <= band.maxY())
                    _selection.add(channel, handle);
            }
        _rubberBand.reset();
    }
    _dragging = false;
    _gestureRecorded = false;
    _held.clear();
    _pressedKey.reset();
    setNeedsDisplay();
}

// Builds the menu for a point, with or without a key under it. It may change the selection, and
// its items point at a member of this view, so the view must outlive the menu.
std::shared_ptr<ui::Menu> QVCurveEditorViewBase::contextMenuAt(ui::Point p)
{
    auto menu = std::make_shared<ui::Menu>();
    const std::optional<QVCurveSelectionList::Entry> hit = keypointAt(p);
    if (hit) {
        // The key under the pointer is what the menu acts on.
        if (!_selection.contains(hit->channel, hit->handle)) {
            _selection.clear();
            _selection.add(hit->channel, hit->handle);
            setNeedsDisplay();
        }
        menu->addItem("Delete Keyframes", "deleteKeypoints:");
        menu->addItem(ui::MenuItem::separator());
        menu->addItem("Paste", "menuPaste:");
        menu->addItem("Select All", "selectAll:");
    } else {
        menu->addItem("Paste", "menuPaste:");
        menu->addItem(ui::MenuItem::separator());
        menu->addItem("Select All", "selectAll:");
        menu->addItem("Frame All", "frameAll:");
    }
    for (const std::shared_ptr<ui::MenuItem>& item : menu->items()) {
        if (item->isSeparator())
            continue;
        bool on = true;
        // The same item can be allowed over a key and not over empty ground, so the hit chooses
        // which of the two checks is asked.
        if (_controller)
            on = hit ? _controller->validateKeyframeMenuItem(item.get()) : _controller->validateDefaultMenuItem(item.get());
        item->setEnabled(on);
        // A chosen item is sent to its target (the window's pop-up does so).
        item->setTarget(&_contextMenuTarget);
    }
    return menu;
}

void QVCurveEditorViewBase::rightMouseDown(const ui::Event& e)
{
    // Building the menu can replace the selection, which would pull the keys out from under a drag
    // in progress.
    if (gestureInProgress())
        return;
    _contextMenu = contextMenuAt(convertFromWindow(e.locationInWindow));
    if (ui::Window* w = window())
        w->application().backend().popUpContextMenu(_contextMenu, *w, e.locationInWindow);
}

bool QVCurveEditorViewBase::shouldDeleteKeypoints() const
{
    // The same test picks the keys in deleteSelectedKeypoints; the two have to agree, or a delete
    // that was offered would do nothing.
    for (const QVCurveSelectionList::Entry& e : _selection.entries()) {
        const QVCurve* curve = e.channel && e.isKeypoint() ? e.channel->getCurve() : nullptr;
        QVKeyframe key;
        if (curve && curve->getKeyframe(e.handle, key) && !key.locked)
            return true;
    }
    return false;
}

bool QVCurveEditorViewBase::deleteSelectedKeypoints()
{
    // The keys are gathered first, so that an empty result leaves no undo step, and so that
    // callbacks which touch the selection cannot disturb the removal.
    std::vector<QVCurveSelectionList::Entry> doomed;
    for (const QVCurveSelectionList::Entry& e : _selection.entries()) {
        QVCurve* curve = e.channel && e.isKeypoint() ? e.channel->getCurve() : nullptr;
        QVKeyframe key;
        if (curve && curve->getKeyframe(e.handle, key) && !key.locked)
            doomed.push_back(e);
    }
    if (doomed.empty())
        return false;
    QVCurveEditorAppDelegate* delegate = appDelegate();
    // Recorded before the first removal, while the curves and the selection are still whole.
    if (delegate)
        delegate->addKeypointUndo(this, channelsForSelection(), &_selection, "Undo Delete Keyframes");
    for (const QVCurveSelectionList::Entry& e : doomed) {
        if (delegate)
            delegate->willModifyChannel(*e.channel);
        e.channel->getCurve()->removeKeyframe(e.handle);
        if (delegate)
            delegate->didModifyChannel(*e.channel);
    }
    // Removed keys must not stay selected, as their handles no longer name anything. Locked keys
    // survive the delete but are deselected too.
    _selection.clear();
    setAllOriginalCurveDirty(true);
    if (delegate) {
        delegate->editEnded();
        delegate->postNotification(0x8);
    }
    setNeedsDisplay();
    return true;
}

void QVCurveEditorViewBase::scrollWheel(const ui::Event& e)
{
    const ui::Rect b = bounds();
    if (b.width() <= 0 || b.height() <= 0)
        return;
    QVCurveViewVolume v = _volume;
    // The wheel's points are scaled by the volume as in a drag: with 10 seconds across 500 points,
    // a deltaX of 25 shows a window starting half a second earlier.
    if (_canPanHorizontally)
        v.x -= e.deltaX * _volume.width / b.width();
    if (_canPanVertically)
        v.top += e.deltaY * _volume.height / b.height();
    // With both directions switched off, or no movement, the controller is not told of a change.
    if (!(v == _volume))
        setViewVolume(v);
}
