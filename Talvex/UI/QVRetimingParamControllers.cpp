/*
 * Edits the individual retiming parameters of the Timing section: two pop-ups, the loop duration,
 * the retime frame, and the heading whose reset restores normal timing. The controllers go from a
 * channel to its object root and work through QVRetimingUtil or the object's retime-frame channel.
 * Pop-up choices, loop-duration drags and heading resets are bracketed by capture calls on the
 * document or delegate, so that each can be undone as one step. For a loop duration, the start
 * action collects the roots and their start values, the value changes use them, and the end action
 * closes the capture.
 */
#include <Talvex/UI/QVRetimingParamControllers.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVRetimingController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVInspNumberFormatter.h>
#include <paneline/QVProScrubber.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNAnimController.h>
#include <paneline/YNBuildContext.h>
#include <paneline/YNParamPulldownCtlr.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelUint32.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <chronalg/Chronalg.h>
#include <cmtime/CMTimeHelpers.h>

#include <ui/View.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

// Null for a null channel and for a channel whose root is not an object's; the callers then skip
// that channel or use a default.
QVChannelObjectRoot* retimingParamRootOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<QVChannelObjectRoot*>(channel->getChannelRoot()) : nullptr;
}

} // namespace

// Gives one root per channel in the order received, so two channels of one object yield its root
// twice; getBaseRoots removes such repeats.
std::vector<QVChannelObjectRoot*> GetBaseRoots(const std::vector<QVChannelBase*>& channels)
{
    std::vector<QVChannelObjectRoot*> roots;
    roots.reserve(channels.size());
    for (QVChannelBase* c : channels)
        if (QVChannelObjectRoot* root = retimingParamRootOf(c))
            roots.push_back(root);
    return roots;
}

QVDocument* QVRetimingRowDocument(QVViewController* controller)
{
    if (!controller)
        return nullptr;
    // The delegate's document comes first; the way through the channel's object and scene serves
    // when the delegate gives none.
    if (QVDocument* d = QVYtViewCtlrDelegate::documentFromCtlr(controller))
        return d;
    QVChannelBase* channel = controller->channel();
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

namespace {

/// Runs edit inside one capture named after channel's change.
template <class Edit>
void retimingParamCaptured(QVViewController* controller, QVChannelBase* channel, Edit&& edit)
{
    // Looked up once, so that the capture is closed on the document it was opened on. Without a
    // document the edit still runs, only uncaptured.
    QVDocument* document = QVRetimingRowDocument(controller);
    if (document)
        document->startCaptureModifiedChannels(QVViewController::undoNameForChannel(channel));
    edit();
    if (document)
        document->endCaptureModifiedChannels();
}

/// The pop-up's choices go through setChannelValue (the capture around the
/// kit's edit).
template <class Controller>
void retimingParamRoutePopUp(Controller* controller)
{
    // The action keeps a raw pointer to the controller, so it must not run after the controller is
    // gone. It calls setChannelValue of the concrete type given as Controller.
    if (WGPopUpButton* popUp = controller->popUp())
        popUp->setAction([controller](WGPopUpButton& p) { controller->setChannelValue(p.indexOfSelectedItem()); });
}

} // namespace

// The channel is looked up again for the member because the base is built before the members; a
// null root leaves both null.
QVTimeRemapController::QVTimeRemapController(QVChannelObjectRoot* root, YNBuildContext* context)
    : QVChanEnumController(root ? QVRetimingUtil::GetTimeRemapChannel(root) : nullptr, context),
      _remapChannel(root ? QVRetimingUtil::GetTimeRemapChannel(root) : nullptr)
{
    retimingParamRoutePopUp(this);
}

bool QVTimeRemapController::isKindOfClass(const std::string& name) const
{
    return name == "QVTimeRemapController" || QVChanEnumController::isKindOfClass(name);
}

QVEndConditionController::QVEndConditionController(QVChannelObjectRoot* root, YNBuildContext* context)
    : QVChanEnumController(root ? QVRetimingUtil::GetEndConditionChannel(root) : nullptr, context),
      _endConditionChannel(root ? QVRetimingUtil::GetEndConditionChannel(root) : nullptr)
{
    retimingParamRoutePopUp(this);
}

bool QVEndConditionController::isKindOfClass(const std::string& name) const
{
    return name == "QVEndConditionController" || QVChanEnumController::isKindOfClass(name);
}

// Stores through SetEndCondition on the root of the channel passed in, with the value rounded to
// the nearest integer: 1.9999 gives 2, where a plain cast would give 1. The time is not used.
void QVEndConditionController::setValue(double value, QVChannelBase* channel, const CMTime&)
{
    if (QVChannelObjectRoot* root = retimingParamRootOf(channel))
        QVRetimingUtil::SetEndCondition(root, static_cast<int>(std::lround(value)));
}

// --- Undo of the pop-ups ------------------------------------------------------------------------



void QVTimeRemapController::setChannelValue(int index)
{
    retimingParamCaptured(this, _remapChannel, [&] { selectItem(index); });
}

void QVEndConditionController::setChannelValue(int index)
{
    retimingParamCaptured(this, _endConditionChannel, [&] { selectItem(index); });
}

// --- Loop duration ----------------------------------------------------------------------------------

QVLoopDurationController::IndicatorState::IndicatorState(YNBuildContext* c) : context(c)
{
    // Runs before the base controller is built, so that the base meets a context without indicator
    // and menu, while the two members hold what has to be put back.
    YNBuildContext::withoutIndicatorAndMenu(context, indicator, menu);
}

// Delegates so that the IndicatorState argument is built before the target constructor starts on
// its base; a statement in a constructor body would come too late.
QVLoopDurationController::QVLoopDurationController(QVChannelObjectRoot* root, YNBuildContext* context)
    : QVLoopDurationController(root, context, IndicatorState(context))
{
}

QVLoopDurationController::QVLoopDurationController(QVChannelObjectRoot* root, YNBuildContext* context,
                                                   IndicatorState state)
    : QVChanDoubleController(root ? QVRetimingUtil::GetLoopDurationChannel(root) : nullptr, context),
      _loopDurationChannel(root ? QVRetimingUtil::GetLoopDurationChannel(root) : nullptr),
      _pRoots(std::make_unique<QVRetimingUtil::RootSet>())
{
    // The base is built by now, so the shared context gets its former settings back before other
    // rows use it.
    YNBuildContext::restoreIndicatorAndMenu(state.context, state.indicator, state.menu);
    if (WGSlider* s = slider()) {
        // Each movement passes its value as a slider edit; the tracking start and end bracket the
        // movements in one capture.
        s->setAction([this](WGSlider& sender) { setChannelValueFrom(Sender::kSlider, sender.doubleValue()); });
        s->setTrackingActions([this](WGSlider& sender) { startSliderAction(&sender); },
                              [this](WGSlider& sender) { endSliderAction(&sender); });
    }
    // A typed value is a whole edit of its own.
    if (WGTextField* f = field())
        f->setAction([this](WGTextField& sender) {
            // The start collects the roots and opens the capture, action type 2 marks the value as
            // committed, and the end closes the capture.
            startScrubberAction(&sender);
            setChannelValueFrom(Sender::kTextField, sender.doubleValue(), 2);
            endScrubberAction(&sender);
        });
}

QVLoopDurationController::~QVLoopDurationController() = default;

bool QVLoopDurationController::isKindOfClass(const std::string& name) const
{
    return name == "QVLoopDurationController" || QVChanDoubleController::isKindOfClass(name);
}

std::vector<QVChannelObjectRoot*> QVLoopDurationController::getBaseRoots() const
{
    // Each root once: the row's channels may be several of one object's
    // (its loop duration and end condition), and a root's change and its
    // drag-start value are kept once in the root map.
    std::vector<QVChannelObjectRoot*> roots;
    for (QVChannelObjectRoot* root : GetBaseRoots(allChannels()))
        if (std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(root);
    return roots;
}

// Takes the roots together with their present loop durations, so that an offset during a drag is
// measured from the start of the drag and does not add up from one movement to the next.
void QVLoopDurationController::collectRoots()
{
    _pRoots->clear();
    _startLoopDurations.clear();
    QVRetimingUtil::GetRootSetForSetLoopDuration(getBaseRoots(), *_pRoots);
    for (const auto& entry : *_pRoots)
        _startLoopDurations[entry.first] = QVRetimingUtil::GetLoopDuration(entry.first);
}

void QVLoopDurationController::startAction(void* sender, bool scrubber)
{
    // Has to come before the offsetting test, which counts the collected roots.
    collectRoots();
    // Objects of different loop durations move by the same frames from
    // their own values.
    _offsetting = _pRoots->size() > 1 && !areAllChannelsEqual();
    _mouseDownValue = slider() ? slider()->doubleValue() : 0.0;
    if (QVDocument* document = QVRetimingRowDocument(this)) {
        document->startCaptureModifiedChannels(undoNameForChannel(_loopDurationChannel));
        // Counted so that endAction closes a capture only when one was opened here.
        ++_captureDepth;
    }
    if (scrubber)
        QVChanDoubleController::startScrubberAction(sender);
    else
        QVChanDoubleController::startSliderAction(sender);
}

void QVLoopDurationController::endAction(void* sender, bool scrubber)
{
    // The base ends its action first; the notification is then posted while the capture is still
    // open.
    if (scrubber)
        QVChanDoubleController::endScrubberAction(sender);
    else
        QVChanDoubleController::endSliderAction(sender);
    QVDocument* document = QVRetimingRowDocument(this);
    if (document)
        document->postNotification(8);
    if (_captureDepth > 0) {
        --_captureDepth;
        if (document)
            document->endCaptureModifiedChannels();
    }
    _offsetting = false;
}

void QVLoopDurationController::startSliderAction(void* sender) { startAction(sender, false); }
void QVLoopDurationController::endSliderAction(void* sender) { endAction(sender, false); }
void QVLoopDurationController::startScrubberAction(void* sender) { startAction(sender, true); }
void QVLoopDurationController::endScrubberAction(void* sender) { endAction(sender, true); }

void QVLoopDurationController::setChannelValue(double value) { setChannelValueFrom(Sender::kOther, value); }

void QVLoopDurationController::setChannelValueFrom(Sender sender, double value, int actionType)
{
    // Nothing without a channel, for a committed field value while an
    //    inspector rebuilds, or for a channel that holds no number.
    if (!channel())
        return;
    if (actionType == 2 && sender == Sender::kTextField && QVInspectorModule::isAnyInspectorRebuilding())
        return;
    auto* plain = dynamic_cast<QVChannel*>(channel());
    if (!plain)
        return;
    // A narrow slider moves in steps of the shown digits.
    double v = value;
    if (sender == Sender::kSlider && slider() && slider()->frame().width() < 200) {
        // With one digit, 12.34 becomes floor(123.4 + 0.5 + 0.0000001) / 10 = 12.3; the tiny
        // addend lifts halves that floating point left just short.
        const int digits = formatter() ? formatter()->digits() : 0;
        const double scale = std::pow(10.0, digits);
        v = double(static_cast<std::int32_t>(std::floor(v * scale + 0.5 + 1e-7))) / scale;
    }
    // Whole numbers for an integral channel; model units.
    if (dynamic_cast<QVChannelUint32*>(plain) || plain->isDiscrete())
        v = std::trunc(v);
    // The rounding above is done in displayed units, before this conversion. With a scale of 100 a
    // shown 50 becomes 0.5; a scale of 0 means no conversion.
    const double displayScale = plain->getDisplayScale();
    if (displayScale != 0)
        v /= displayScale;
    // The target.
    double target = v;
    // A typed value includes the shown bias: with a bias of 1, a typed 31 is stored as 30 frames,
    // and the bias is added again when the field is refreshed.
    if (_offsetting)
        target = _mouseDownValue + v;
    else if (sender == Sender::kTextField)
        target = v - valueBias();
    // std::clamp requires that the first bound is not greater than the second.
    if (_subRange)
        target = std::clamp(target, _subRange->first, _subRange->second);
    // The document hears of the change first. Durations are counted in the scene's frames, a thirtieth of a second
    // without a scene.
    QVDocument* document = QVRetimingRowDocument(this);
    if (document)
        document->postNotification(4);
    QVChannelObjectRoot* own = retimingParamRootOf(channel());
    const CMTime frameDuration = own ? QVRetimingUtil::GetSceneFrameDuration(own) : CMTimeMake(1, 30);
    // Frames are converted with this duration, so a zero or negative one is replaced by a
    // thirtieth of a second. At that rate 45 frames make 1.5 seconds.
    const CMTime fd = CMTimeCompare(frameDuration, kCMTimeZero) > 0 ? frameDuration : CMTimeMake(1, 30);
    // Each root alone, from its own value when offsetting.
    if (_pRoots->empty())
        collectRoots();
    for (const auto& [root, info] : *_pRoots) {
        // Offsetting adds v frames to each root's start value: starts of 30 and 60 frames with v
        // at 10 become 40 and 70. Otherwise the roots all receive the same target.
        const CMTime loop = _offsetting ? CMTimeAdd(Chronalg::framesToTime(v, fd), _startLoopDurations[root])
                                        : Chronalg::framesToTime(target, fd);
        // SetLoopDuration takes one duration for a whole set, so a set of one lets each root have
        // its own.
        QVRetimingUtil::RootSet one{{root, info}};
        QVRetimingUtil::SetLoopDuration(one, loop, actionType != 2);
    }
    // Show what was stored.
    const double frames = own ? Chronalg::timeToFrames(QVRetimingUtil::GetLoopDuration(own), fd) : 0.0;
    abort();
    // The controls get the duration read back from the object, not the requested one. While
    // offsetting, a typed value leaves the field itself untouched and only the slider follows.
    if (sender == Sender::kTextField) {
        if (slider())
            slider()->setDoubleValue(frames);
        if (field() && !_offsetting)
            field()->setDoubleValue(valueBias() + frames);
    } else {
        if (field())
            field()->setDoubleValue(valueBias() + frames);
        if (slider())
            slider()->setDoubleValue(frames);
    }
    channelChanged(channel(), currentTime(), 0);
}

// --- Retime frame -----------------------------------------------------------------------------------

namespace {

QVChannel* retimeFrameChannelOf(QVChannelBase* channel)
{
    QVChannelObjectRoot* root = retimingParamRootOf(channel);
    return root ? QVRetimingUtil::GetRetimeFrameChannel(root) : nullptr;
}

} // namespace

QVRetimeFrameController::QVRetimeFrameController(QVChannelBase* retimeFrameChannel, YNBuildContext* context)
    : QVViewControllerGroup(retimeFrameChannel, context),
      _pRetimeFrameScrubber(std::make_shared<QVProScrubber>(ui::Rect(3, 3, 112, 22)))
{
    const double height = context ? context->rowHeight() : QVLabeledParamController::kRowHeight;
    view()->setFrame(ui::Rect(0, 0, 224, height));
    encloseViewInBox();
    view()->addSubview(_pRetimeFrameScrubber);
    _pRetimeFrameScrubber->setAction([this](WGScrubber& s) { setRetimeFrame(s); });
    // A scrub (or a typed frame) is one undo step.
    _pRetimeFrameScrubber->setBeginAction([this](WGScrubber& s) { startScrubberAction(&s); });
    _pRetimeFrameScrubber->setEndAction([this](WGScrubber& s) { endScrubberAction(&s); });
    setMinWidth(150);
    _pRetimeFrameScrubber->setFormatter(std::make_shared<QVInspNumberFormatter>());
    _pRetimeFrameScrubber->setControlSize(1);
    if (context && context->shouldDisplayAnimIndicator() && retimeFrameChannel) {
        addDecoration(std::make_unique<YNAnimController>(retimeFrameChannel, context), YNAnimController::defaultWidth());
        addDecoration(std::make_unique<YNParamPulldownCtlr>(retimeFrameChannel, context),
                      YNParamPulldownCtlr::defaultWidth());
    }
    // Comes last, so that range and value go into a scrubber that already has its formatter and
    // actions.
    update();
}

QVRetimeFrameController::~QVRetimeFrameController() = default;

bool QVRetimeFrameController::isKindOfClass(const std::string& name) const
{
    return name == "QVRetimeFrameController" || QVViewControllerGroup::isKindOfClass(name);
}

ui::View* QVRetimeFrameController::connectKeyViewsRec(ui::View* previous)
{
    if (!_pRetimeFrameScrubber)
        return previous;
    // The scrubber becomes the new end of the key-view chain and is answered, so the next row can
    // link on from it; a null previous starts a chain.
    if (previous)
        previous->setNextKeyView(_pRetimeFrameScrubber.get());
    return _pRetimeFrameScrubber.get();
}

bool QVRetimeFrameController::addAssociatedRetimeFrameChannel(QVChannelBase* channel)
{
    addOrResetAssociatedChannel(channel, true, true);
    return true;
}

QVChannel* QVRetimeFrameController::retimeFrameChannel() const { return retimeFrameChannelOf(channel()); }

double QVRetimeFrameController::getValueFromChannel(QVChannelBase* channel)
{
    QVChannelObjectRoot* root = retimingParamRootOf(channel);
    QVChannel* frame = root ? QVRetimingUtil::GetRetimeFrameChannel(root) : nullptr;
    if (!frame)
        return 0;
    // Read at the delegate's current time for this root, or at time zero without a delegate;
    // setRetimeFrameForChannel picks its time in the same way.
    QVViewCtlrDelegate* d = delegate();
    return frame->getValueAsDouble(d ? d->currentTimeForChannel(root) : kCMTimeZero);
}

double QVRetimeFrameController::getMinValueFromChannel(QVChannelBase* channel)
{
    QVChannel* frame = retimeFrameChannelOf(channel);
    // Without a retime-frame channel the range runs from 1 upwards, as the maximum is then
    // infinite.
    return frame ? frame->getMin() : 1.0;
}

double QVRetimeFrameController::getMaxValueFromChannel(QVChannelBase* channel)
{
    QVChannel* frame = retimeFrameChannelOf(channel);
    return frame ? frame->getMax() : std::numeric_limits<double>::infinity();
}

double QVRetimeFrameController::getMaxValue()
{
    // The smallest maximum of the selection fits all its objects: with maxima of 120 and 90 the
    // scrubber gets 90.
    double most = getMaxValueFromChannel(channel());
    for (QVChannelBase* c : associatedChannelList())
        most = std::min(most, getMaxValueFromChannel(c));
    return most;
}

bool QVRetimeFrameController::areAllValuesEqual()
{
    if (associatedChannelList().empty())
        return true;
    const double first = getValueFromChannel(channel());
    return std::all_of(associatedChannelList().begin(), associatedChannelList().end(),
                       [&](QVChannelBase* c) { return std::abs(getValueFromChannel(c) - first) < 1e-7; });
}

// Gives the scrubber the range and the common value. When the objects differ, say at frames 10 and
// 12, it gets no value, so the first object's frame is not taken for everyone's.
void QVRetimeFrameController::update()
{
    QVViewControllerGroup::update();
    if (!_pRetimeFrameScrubber || !channel())
        return;
    _pRetimeFrameScrubber->setMinValue(getMinValue());
    _pRetimeFrameScrubber->setMaxValue(getMaxValue());
    if (areAllValuesEqual())
        _pRetimeFrameScrubber->setObjectValue(getValueFromChannel(channel()));
    else
        _pRetimeFrameScrubber->setObjectValue(std::nullopt);
}

void QVRetimeFrameController::notify(std::uint32_t flags)
{
    if (flags & 0x1800)
        update();
}

// The scrubber is a control placed in the view and not a child controller, so it is switched here
// in addition to the base's work.
void QVRetimeFrameController::enable()
{
    if (_pRetimeFrameScrubber && !_pRetimeFrameScrubber->isEnabled())
        _pRetimeFrameScrubber->setEnabled(true);
    QVViewControllerGroup::enable();
}

void QVRetimeFrameController::disable()
{
    if (_pRetimeFrameScrubber && _pRetimeFrameScrubber->isEnabled())
        _pRetimeFrameScrubber->setEnabled(false);
    QVViewControllerGroup::disable();
}

void QVRetimeFrameController::setRetimeFrame(WGScrubber& scrubber)
{
    const int type = scrubber.actionType();
    if (type == 2 && QVInspectorModule::isAnyInspectorRebuilding())
        return;
    abortAndDirty();
    // One value goes to the controller's own object and to each associated one, so a selection
    // with different frames is set to the same frame.
    const double value = scrubber.doubleValue();
    setRetimeFrameForChannel(value, channel());
    for (QVChannelBase* c : associatedChannelList())
        setRetimeFrameForChannel(value, c);
    // Type 2 is a committed value and posts nothing here. For other types, 0x1008 includes 0x1000,
    // one of the bits on which notify updates.
    if (type != 2)
        if (QVDocument* document = QVRetimingRowDocument(this))
            document->postNotification(0x1008);
}

void QVRetimeFrameController::setRetimeFrameForChannel(double value, QVChannelBase* channel)
{
    QVChannelObjectRoot* root = retimingParamRootOf(channel);
    QVChannel* frame = root ? QVRetimingUtil::GetRetimeFrameChannel(root) : nullptr;
    if (!frame)
        return;
    QVViewCtlrDelegate* d = delegate();
    frame->setValueOffsetByBehaviors(d ? d->currentTimeForChannel(root) : kCMTimeZero, value, true);
}

void QVRetimeFrameController::resetChannel()
{
    if (QVChannelObjectRoot* root = retimingParamRootOf(channel()))
        QVRetimingUtil::ResetRetimeFrame(root, QVRetimingUtil::GetSceneFrameDuration(root));
}

// --- The Timing heading -----------------------------------------------------------------------

PrivateFolderChannel::PrivateFolderChannel(QVChannelBase* root, YNBuildContext* context)
    : QVChanFolderController(root, std::unique_ptr<QVViewControllerGroup>(), context)
{
}

// Hands over to the heading row, which resets the timing of each selected object. Before
// setFolderControl has linked the two, nothing happens.
void PrivateFolderChannel::resetChannel()
{
    if (_heading)
        _heading->resetChannel(this);
}

PrivateLabeledParamController::PrivateLabeledParamController(QVChannelBase* root, YNBuildContext* context)
    : QVLabeledParamController(root, context)
{
}

void PrivateLabeledParamController::setFolderControl(std::unique_ptr<PrivateFolderChannel> folder)
{
    _folder = std::move(folder);
    if (_folder)
        _folder->setHeadingRow(this);
}

void PrivateLabeledParamController::resetChannel(QVViewController*)
{
    // Fetched once, so that the same party opens and closes the undo step: the delegate when there
    // is one, otherwise the document. With neither, the objects are still reset.
    QVViewCtlrDelegate* d = delegate();
    QVDocument* document = QVRetimingRowDocument(this);
    const KWString name = QVLocalizedString(KWString("Undo Folder Reset"));
    // One undo step.
    if (d)
        d->startCaptureModifiedChannels(name);
    else if (document)
        document->startCaptureModifiedChannels(name);
    QVChannelBase* folder = channel();
    // The delegate learns a folder reset begins.
    if (d)
        d->controllerWillResetChannelFolder(this, folder, true);
    // The controller's own object, then every other selected one.
    resetOneChannel(channel());
    for (QVChannelBase* c : associatedChannelList())
        resetOneChannel(c);
    // Views are told the channels changed.
    if (d)
        d->controllerPostNotification(this, 0x800008);
    else if (document)
        document->postNotification(0x800008);
    // The reset is over and its undo step closed.
    if (d) {
        d->controllerDidResetChannelFolder(this, folder, true);
        d->endCaptureModifiedChannels();
    } else if (document) {
        document->endCaptureModifiedChannels();
    }
}

void PrivateLabeledParamController::resetOneChannel(QVChannelBase* channel)
{
    QVChannelObjectRoot* root = retimingParamRootOf(channel);
    if (!root)
        return;
    QVObjectManipulator* object = root->getObjectManipulator();
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    const bool full = QVRetimingUtil::CanRetimeFull(root);
    const std::vector<QVChannelObjectRoot*> roots{root};
    // No remap, no reverse, the retime-frame curve hidden.
    if (full) {
        // The remap goes off before speed and end condition are reset, the state in which the
        // Timing section offers those rows.
        QVRetimingUtil::SetTimeRemap(root, 0);
        QVRetimingUtil::SetReverse(root, false);
        if (QVChannel* frame = QVRetimingUtil::GetRetimeFrameChannel(root))
            frame->setFlag(2, true);
    }
    // Normal speed, no end condition, no loop.
    if (QVRetimingUtil::CanRetimeSimple(root)) {
        // Each setter gets a set gathered by its own function, so a set is not reused for another
        // setter.
        QVRetimingUtil::RootSet speed;
        QVRetimingUtil::GetRootSetForSetTimeScale(roots, speed);
        QVRetimingUtil::SetTimeScale(speed, 1.0);
        QVRetimingUtil::SetEndCondition(root, 0);
        QVRetimingUtil::RootSet loop;
        QVRetimingUtil::GetRootSetForSetLoopDuration(roots, loop);
        QVRetimingUtil::SetLoopDuration(loop, kCMTimeZero, false);
    }
    // The earliest allowed start and the longest allowed duration.
    const CMTime minOffset = QVRetimingUtil::GetMinOffset(root);
    // Both limits are asked for after speed and loop are reset, so that they belong to the
    // restored timing.
    const CMTime maxDuration = QVRetimingUtil::GetMaxDuration(root);
    // Unless both limits are finite, offset and duration stay as they are; CMTIME_IS_NUMERIC also
    // turns away invalid and indefinite times.
    if (!CMTIME_IS_NEGATIVE_INFINITY(minOffset) && !CMTIME_IS_POSITIVE_INFINITY(maxDuration) &&
        CMTIME_IS_NUMERIC(minOffset) && CMTIME_IS_NUMERIC(maxDuration)) {
        const CMTime frameDuration = scene ? QVRetimingUtil::GetSceneFrameDuration(root) : kCMTimeZero;
        QVRetimingUtil::RootSet offset;
        // The start moves first, and the set for the duration is gathered only afterwards, from
        // the moved object.
        QVRetimingUtil::GetRootSetForSetOffset(roots, offset, false);
        QVRetimingUtil::SetOffset(offset, minOffset, true, frameDuration);
        QVRetimingUtil::RootSet duration;
        QVRetimingUtil::GetRootSetForSetDuration(roots, duration, false);
        QVRetimingUtil::SetDuration(duration, maxDuration, true);
    }
    // The cached curve is the current one.
    if (full)
        QVRetimingUtil::CopyChannelKeyframes(QVRetimingUtil::GetRetimeFrameChannel(root),
                                             QVRetimingUtil::GetRetimeFrameCacheChannel(root));
    // Frame blending off.
    if (auto* element = dynamic_cast<QVImageElement*>(object))
        element->setRetimeSamplingValue(0);
    // The time extent rows show the reset timing, and the document is told.
    if (_owner)
        _owner->updateTimeExtentChannels();
    // Posted for each object, while the heading posts 0x800008 once for all. 0x1810 contains the
    // 0x1800 bits on which the Timing controllers update; 0x800008 contains neither.
    if (QVDocument* document = scene ? scene->getDocument() : nullptr)
        document->postNotification(0x1810);
}
