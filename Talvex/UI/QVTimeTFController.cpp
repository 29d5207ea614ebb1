/*
 * Edits the in point, out point and duration of a group of object roots as whole frame counts. The
 * base class runs the gesture: startScrubberAction() captures the starting timings and may switch
 * to relative mode, setTimeValue() applies the rounded field value to the captured roots, and
 * endScrubberAction() closes the undo capture and reloads the field. The subclasses supply the
 * current value, its limits and two ways of writing: directly to the time extent for footage, or
 * through the retiming utility for other objects. _pRoots and _relativeValues carry the state of
 * an edit between the steps, so the begin step has to come first.
 */
#include <Talvex/UI/QVTimeTFController.h>

#include <Talvex/UI/QVRetimingParamControllers.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVFieldFormatters.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVTimecodeFormatter.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVProScrubber.h>
#include <paneline/YNBuildContext.h>

#include <cmtime/CMTimeHelpers.h>

#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <limits>

// --- The base --------------------------------------------------------------------------------

QVTimeTFController::QVTimeTFController(QVChannelBase* channel, YNBuildContext* context, void* retimingController,
                                       bool /*useSceneStartTimecode*/)
    : QVViewController(channel, context), _pTF(std::make_shared<QVProScrubber>(ui::Rect(3, 1, 122, 22))),
      _formatter(std::make_shared<QVTimecodeFormatter>()), _retimingController(retimingController),
      _pRoots(std::make_unique<QVRetimingUtil::RootSet>())
{
    // The row takes its height from the build context, or 22 without one. No value is loaded in
    // this constructor: until a subclass is constructed, the virtual getters resolve to the base
    // versions, which return 0.
    setView(std::make_shared<ui::View>(ui::Rect(0, 0, 224, context ? context->rowHeight() : 22)));
    encloseViewInBox();
    view()->addSubview(_pTF);
    setMinWidth(150);
    _formatter->setCanDoMath(false);
    _pTF->setFormatter(std::make_shared<QVTimecodeFieldFormatter>(_formatter));
    _pTF->setControlSize(1);
    _pTF->setAction([this](WGScrubber&) { setTimeValue(); });
    _pTF->setBeginAction([this](WGScrubber& s) { startScrubberAction(&s); });
    _pTF->setEndAction([this](WGScrubber& s) { endScrubberAction(&s); });
}

QVTimeTFController::~QVTimeTFController() = default;

bool QVTimeTFController::addAssociatedChannel(QVChannelBase* channel)
{
    if (!channel)
        return false;
    pChanList.push_back(channel);
    return true;
}

// Tests the row's own channel, not the root above it. When that channel is not an object root the
// result is null and update() leaves the field untouched.
QVChannelObjectRoot* QVTimeTFController::primaryRoot() const
{
    return dynamic_cast<QVChannelObjectRoot*>(channel());
}

QVDocument* QVTimeTFController::document()
{
    if (QVDocument* d = QVYtViewCtlrDelegate::documentFromCtlr(this))
        return d;
    // A controller outside an inspector (a test host) reaches the document
    // through its object's scene.
    QVChannelObjectRoot* root = primaryRoot();
    QVObjectManipulator* object = root ? root->getObjectManipulator() : nullptr;
    QVScene* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

std::vector<QVChannelObjectRoot*> QVTimeTFController::getBaseRoots() const
{
    // One entry per channel, repeats kept: the field's mixed-value check
    // compares every associated channel's value with the primary's. The
    // primary comes first only when the row's own channel is an object
    // root (its values are read from that root).
    std::vector<QVChannelBase*> channels;
    if (QVChannelObjectRoot* root = primaryRoot())
        channels.push_back(root);
    const std::vector<QVChannelBase*>& associated = associatedChannelList();
    channels.insert(channels.end(), associated.begin(), associated.end());
    return GetBaseRoots(channels);
}

// A null root, or a scene frame duration of zero or less, falls back to 1/30 s, which keeps
// framesOf() from dividing by zero.
CMTime QVTimeTFController::frameDurationOf(QVChannelObjectRoot* root)
{
    const CMTime fd = root ? QVRetimingUtil::GetSceneFrameDuration(root) : kCMTimeZero;
    return CMTimeCompare(fd, kCMTimeZero) > 0 ? fd : CMTimeMake(1, 30);
}

// Special times are sorted out before the division: indefinite and invalid ones count as 0, and
// infinite ones become infinite doubles, which the range getters can still compare. An ordinary
// time of 2 s at 1/30 s per frame gives 60.
double QVTimeTFController::framesOf(QVChannelObjectRoot* root, const CMTime& time)
{
    if (CMTIME_IS_INDEFINITE(time) || !CMTIME_IS_VALID(time))
        return 0;
    if (CMTIME_IS_POSITIVE_INFINITY(time))
        return std::numeric_limits<double>::infinity();
    if (CMTIME_IS_NEGATIVE_INFINITY(time))
        return -std::numeric_limits<double>::infinity();
    return KW_CMTimeDivideToFloat64(time, frameDurationOf(root));
}

QVFootage* QVTimeTFController::footageOf(QVChannelObjectRoot* root)
{
    return root ? dynamic_cast<QVFootage*>(root->getObjectManipulator()) : nullptr;
}

// Takes the first root as the reference and allows a difference below 1e-7 of a frame. No roots,
// or a single one, count as equal.
bool QVTimeTFController::areAllValuesEqual()
{
    const std::vector<QVChannelObjectRoot*> roots = getBaseRoots();
    if (roots.size() <= 1)
        return true;
    const double first = getValueFromChannel(roots.front());
    return std::all_of(roots.begin() + 1, roots.end(),
                       [&](QVChannelObjectRoot* r) { return std::abs(getValueFromChannel(r) - first) < 1e-7; });
}

// Keeps the smallest of the roots' maxima, so that one value fits all of them: 120 and 90 give 90.
// Without roots the result stays infinite, meaning no limit.
double QVTimeTFController::getMaxValue()
{
    double most = std::numeric_limits<double>::infinity();
    for (QVChannelObjectRoot* r : getBaseRoots())
        most = std::min(most, getMaxValueFromChannel(r));
    return most;
}

double QVTimeTFController::getMinValue()
{
    // In relative mode the field holds an offset, whose range is symmetric: a maximum of 90 gives
    // -90 to 90.
    if (_relativeValues)
        return -getMaxValue();
    double least = -std::numeric_limits<double>::infinity();
    for (QVChannelObjectRoot* r : getBaseRoots())
        least = std::max(least, getMinValueFromChannel(r));
    return least;
}

void QVTimeTFController::update()
{
    // A refresh during a relative edit would replace the dragged offset with an absolute value or
    // an empty field.
    if (_relativeValues || !primaryRoot())
        return;
    if (areAllValuesEqual()) {
        _pTF->setMinValue(getMinValue());
        _pTF->setMaxValue(getMaxValue());
        _pTF->setObjectValue(getValueFromChannel(primaryRoot()));
    } else {
        // In the mixed state each setter is called only when it would change something. Two equal
        // infinite limits subtract to NaN, which fails the comparison, so they are left alone as
        // well.
        const double lo = getMinValue();
        const double hi = getMaxValue();
        if (std::abs(lo - _pTF->minValue()) >= 1e-7)
            _pTF->setMinValue(lo);
        if (std::abs(hi - _pTF->maxValue()) >= 1e-7)
            _pTF->setMaxValue(hi);
        if (_pTF->objectValue())
            _pTF->setObjectValue(std::nullopt);
    }
}

void QVTimeTFController::notify(std::uint32_t flags)
{
    // Either bit is enough to reload the field; the codes posted by setTimeValue(), 0x1008 and
    // 0x804, carry one each.
    if (flags & (0x800u | 0x1000u))
        update();
}

void QVTimeTFController::enable()
{
    if (!_pTF->isEnabled())
        _pTF->setEnabled(true);
    QVViewController::enable();
}

void QVTimeTFController::disable()
{
    if (_pTF->isEnabled())
        _pTF->setEnabled(false);
    QVViewController::disable();
}

void QVTimeTFController::startScrubberAction(void* /*sender*/)
{
    if (QVInspectorModule::isAnyInspectorRebuilding())
        return;
    // Starts from an empty set, so roots of an earlier edit are not written again.
    _pRoots->clear();
    // Has to happen before the first change, because getInitialValue() reads the timings stored
    // here as the base of a relative edit.
    collectRoots(getBaseRoots(), *_pRoots);
    if (areAllValuesEqual()) {
        _relativeValues = false;
    } else if (_pTF->actionType() != 2) {
        // Set before the limits are written, so getMinValue() agrees with the range given to the
        // scrubber. The field then starts at 0, the offset that changes nothing.
        _relativeValues = true;
        const double hi = getMaxValue();
        _pTF->setMinValue(-hi);
        _pTF->setMaxValue(hi);
        _pTF->setObjectValue(0.0);
    }
    // Opens the capture that endScrubberAction() closes; the subclass names the undo step.
    if (QVDocument* d = document())
        d->startCaptureModifiedChannels(QVLocalizedString(undoName()));
}

void QVTimeTFController::setTimeValue()
{
    const int type = _pTF->actionType();
    if (type == 2 && QVInspectorModule::isAnyInspectorRebuilding())
        return;
    // Halves round up: 12.5 becomes 13 and -2.5 becomes -2. The extra 1e-7 in the rounding lifts a
    // value just short of a half, such as 12.49999995, to 13 as well.
    const double value = roundToFrame(_pTF->doubleValue());
    abortAndDirty();
    // The primary object's kind decides for the whole edit. With footage as primary only the
    // footage roots in the set are written; otherwise every captured root goes through the
    // retiming utility.
    if (footageOf(primaryRoot())) {
        for (const auto& [root, info] : *_pRoots)
            if (footageOf(root))
                setValueForFootage(_relativeValues ? getInitialValue(info, root) + value : value, root);
    } else {
        for (const auto& [root, info] : *_pRoots) {
            // One root per call, since in relative mode each has its own target. The captured
            // timing travels with it, and _pRoots stays unchanged for the next action.
            QVRetimingUtil::RootSet one{{root, info}};
            // The constrain argument is true for every action type except 2.
            setValueForRoots(_relativeValues ? getInitialValue(info, root) + value : value, one, type != 2);
        }
    }
    postNotification(type == 2 ? 0x1008u : 0x804u);
}

void QVTimeTFController::endScrubberAction(void* /*sender*/)
{
    if (QVInspectorModule::isAnyInspectorRebuilding())
        return;
    // Done while the undo capture is still open, and only for the primary object's footage.
    if (QVFootage* footage = footageOf(primaryRoot()))
        footage->adjustDependentsForReplacement(nullptr);
    if (QVDocument* d = document()) {
        d->postNotification(0x1008);
        d->endCaptureModifiedChannels();
    }
    // Cleared before update(), which would otherwise return early and leave the offset and its
    // range in the field.
    _relativeValues = false;
    update();
}

// --- In ------------------------------------------------------------------------------------------

QVTimeTFControllerStart::QVTimeTFControllerStart(QVChannelBase* channel, YNBuildContext* context,
                                                 void* retimingController, bool useSceneStartTimecode)
    : QVTimeTFController(channel, context, retimingController, useSceneStartTimecode)
{
    // Only the formatter is told; the field's number remains the plain frame count from
    // framesOf().
    if (useSceneStartTimecode)
        _formatter->setUseSceneStartTimecode(true);
}

double QVTimeTFControllerStart::getValueFromChannel(QVChannelObjectRoot* root)
{
    return framesOf(root, QVRetimingUtil::GetOffset(root));
}

double QVTimeTFControllerStart::getMinValueFromChannel(QVChannelObjectRoot* root)
{
    if (footageOf(root))
        return 0;
    return framesOf(root, QVRetimingUtil::GetMinOffset(root));
}

// Footage must keep at least one frame, so its latest in point is one frame before the end of its
// extent: an end at frame 100 gives 99.
double QVTimeTFControllerStart::getMaxValueFromChannel(QVChannelObjectRoot* root)
{
    if (footageOf(root)) {
        const KWTimeRange extent = root->getTimeExtent();
        return framesOf(root, KW_CMTimeSaferSubtract(extent.getEnd(), frameDurationOf(root)));
    }
    return framesOf(root, QVRetimingUtil::GetMaxOffset(root, QVRetimingUtil::kLimitToSceneTime));
}

// Reads the start stored when the edit began, whereas getValueFromChannel() follows the object as
// it changes.
double QVTimeTFControllerStart::getInitialValue(const QVRetimingUtil::RootInfo& info, QVChannelObjectRoot* root)
{
    return framesOf(root, info.timeExtent.start);
}

void QVTimeTFControllerStart::setValueForRoots(double value, const QVRetimingUtil::RootSet& roots, bool constrain)
{
    // An empty set has no first root to take the frame duration from.
    if (roots.empty())
        return;
    // The first root's frame duration serves the whole set. setTimeValue() passes one root at a
    // time, so each is converted with its own.
    QVChannelObjectRoot* first = roots.begin()->first;
    const CMTime fd = frameDurationOf(first);
    QVRetimingUtil::SetOffset(roots, CMTimeMultiplyByFloat64(fd, value), constrain, fd);
}

void QVTimeTFControllerStart::setValueForFootage(double value, QVChannelObjectRoot* root)
{
    const CMTime fd = frameDurationOf(root);
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime t = CMTimeMultiplyByFloat64(fd, value);
    // The end stays put and the length absorbs the move: frames 10 to 100 with a new start of 30
    // leave a duration of 70. The extent is read before it is replaced, because the old end is
    // needed here.
    root->setTimeExtent(KWTimeRange(t, KW_CMTimeSaferSubtract(extent.getEnd(), t)));
    root->recomputeTimeRangeFromChildren(false, true, false, true, true);
}

void QVTimeTFControllerStart::collectRoots(const std::vector<QVChannelObjectRoot*>& roots,
                                           QVRetimingUtil::RootSet& set)
{
    QVRetimingUtil::GetRootSetForSetOffset(roots, set, false);
}

// --- Out -----------------------------------------------------------------------------------------

QVTimeTFControllerEnd::QVTimeTFControllerEnd(QVChannelBase* channel, YNBuildContext* context,
                                             void* retimingController, bool useSceneStartTimecode)
    : QVTimeTFController(channel, context, retimingController, useSceneStartTimecode)
{
    if (useSceneStartTimecode)
        _formatter->setUseSceneStartTimecode(true);
}

double QVTimeTFControllerEnd::getValueFromChannel(QVChannelObjectRoot* root)
{
    return framesOf(root, QVRetimingUtil::GetEnd(root));
}

double QVTimeTFControllerEnd::getMinValueFromChannel(QVChannelObjectRoot* root)
{
    // The out point names the last frame inside the extent, so it may equal the start, which
    // leaves a length of one frame.
    if (footageOf(root))
        return framesOf(root, root->getTimeExtent().start);
    return framesOf(root, QVRetimingUtil::GetMinEnd(root, QVRetimingUtil::kLimitToSceneTime));
}

double QVTimeTFControllerEnd::getMaxValueFromChannel(QVChannelObjectRoot* root)
{
    // The maximum duration is already in frames, so it is not passed through framesOf(). One is
    // taken off because frames count from 0: 100 frames end at frame 99.
    if (QVFootage* footage = footageOf(root))
        return std::as_const(*footage).getMaximumDuration() - 1;
    return framesOf(root, QVRetimingUtil::GetMaxEnd(root));
}

double QVTimeTFControllerEnd::getInitialValue(const QVRetimingUtil::RootInfo& info, QVChannelObjectRoot* root)
{
    // Start plus duration is the first frame after the extent, hence the minus one: a start of 10
    // and a duration of 90 give 99.
    return framesOf(root, info.timeExtent.start) + framesOf(root, info.timeExtent.duration) - 1;
}

void QVTimeTFControllerEnd::setValueForRoots(double value, const QVRetimingUtil::RootSet& roots, bool constrain)
{
    if (roots.empty())
        return;
    QVChannelObjectRoot* first = roots.begin()->first;
    const CMTime fd = frameDurationOf(first);
    // The time handed over is that of the last frame itself, not of the end after it: 99 at 1/30 s
    // is 3.3 s.
    QVRetimingUtil::SetEnd(roots, CMTimeMultiplyByFloat64(fd, value), constrain, fd);
}

void QVTimeTFControllerEnd::setValueForFootage(double value, QVChannelObjectRoot* root)
{
    const CMTime fd = frameDurationOf(root);
    const KWTimeRange extent = root->getTimeExtent();
    const CMTime t = CMTimeMultiplyByFloat64(fd, value);
    // The inverse of getInitialValue(): the start is kept and one frame is added back, so a start
    // of 10 and an out point of 99 give 89 + 1 = 90 frames.
    root->setTimeExtent(KWTimeRange(extent.start, KW_CMTimeSaferAdd(KW_CMTimeSaferSubtract(t, extent.start), fd)));
    root->recomputeTimeRangeFromChildren(false, true, false, true, true);
}

void QVTimeTFControllerEnd::collectRoots(const std::vector<QVChannelObjectRoot*>& roots,
                                         QVRetimingUtil::RootSet& set)
{
    QVRetimingUtil::GetRootSetForSetEnd(roots, set, false);
}

// --- Duration ------------------------------------------------------------------------------------

QVTimeTFControllerDuration::QVTimeTFControllerDuration(QVChannelBase* channel, YNBuildContext* context,
                                                       void* retimingController, bool useSceneStartTimecode)
    : QVTimeTFController(channel, context, retimingController, useSceneStartTimecode)
{
    // The scene start timecode setting is not applied to this formatter, since a length does not
    // depend on where the scene starts.
    _formatter->setIsDuration(true);
}

double QVTimeTFControllerDuration::getValueFromChannel(QVChannelObjectRoot* root)
{
    return framesOf(root, QVRetimingUtil::GetDuration(root));
}

double QVTimeTFControllerDuration::getMinValueFromChannel(QVChannelObjectRoot* root)
{
    if (footageOf(root))
        return 1;
    return framesOf(root, QVRetimingUtil::GetMinDuration(root, QVRetimingUtil::kLimitToSceneTime));
}

double QVTimeTFControllerDuration::getMaxValueFromChannel(QVChannelObjectRoot* root)
{
    // The length is limited by the media left after the in point: 100 frames with a start of 20
    // leave 80.
    if (QVFootage* footage = footageOf(root)) {
        // An In point at or past the media's end would leave no room (a
        // maximum below the minimum of 1): one frame is always allowed.
        const double most =
            std::as_const(*footage).getMaximumDuration() - framesOf(root, root->getTimeExtent().start);
        return std::max(1.0, most);
    }
    // A root without an object, or an object outside a scene, gets a maximum of 0, and the
    // retiming utility is not asked.
    QVObjectManipulator* object = root ? root->getObjectManipulator() : nullptr;
    if (!object || !object->getScene())
        return 0;
    return framesOf(root, QVRetimingUtil::GetMaxDuration(root));
}

double QVTimeTFControllerDuration::getInitialValue(const QVRetimingUtil::RootInfo& info, QVChannelObjectRoot* root)
{
    return framesOf(root, info.timeExtent.duration);
}

// Unlike the in and out setters, this one passes no frame duration to the utility; it is used only
// to turn the frame count into a time.
void QVTimeTFControllerDuration::setValueForRoots(double value, const QVRetimingUtil::RootSet& roots,
                                                  bool constrain)
{
    if (roots.empty())
        return;
    QVChannelObjectRoot* first = roots.begin()->first;
    QVRetimingUtil::SetDuration(roots, CMTimeMultiplyByFloat64(frameDurationOf(first), value), constrain);
}

void QVTimeTFControllerDuration::setValueForFootage(double value, QVChannelObjectRoot* root)
{
    const KWTimeRange extent = root->getTimeExtent();
    // The start is kept and the end moves: a start of 10 with a value of 50 covers frames 10 to
    // 59.
    root->setTimeExtent(KWTimeRange(extent.start, CMTimeMultiplyByFloat64(frameDurationOf(root), value)));
    root->recomputeTimeRangeFromChildren(false, true, false, true, true);
}

// Each field gathers its roots with the utility call that matches its own setter, so the captured
// set fits the kind of change made later.
void QVTimeTFControllerDuration::collectRoots(const std::vector<QVChannelObjectRoot*>& roots,
                                              QVRetimingUtil::RootSet& set)
{
    QVRetimingUtil::GetRootSetForSetDuration(roots, set, false);
}
