/*
 * Fills the heads-up panels of layers, generators, image masks, motion paths, single-channel
 * behaviours, plug-in filters, cameras and lights with parameter rows, and keeps those rows in
 * step with the model. A build takes the first suitable object of the selection as the one its
 * rows edit; where several objects may share a panel, the matching channels of the others are
 * associated with the same rows. The root given to the build owns the rows, while the controllers
 * keep plain pointers to those they must enable or rewrite later, so a build has to come before
 * any such update. After that, edits arrive through channelChanged and document changes through
 * notify, and both lead to small helpers that set channel state first and refresh the rows second.
 */
#include <Talvex/UI/QVObjectHUDControllers.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/Behaviors/QVSingleChannelBehavior.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFolderLightShadow.h>
#include <Talvex/CompositorObject/QVImageGenerator.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVLight.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/QVChooseChanController.h>
#include <Talvex/UI/QVEnableFolderParamCtrl.h>

#include <paneline/QVChanParamControllers.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <widgetry/WGTextField.h>

#include <ui/View.h>

#include <cmath>
#include <cstdio>
#include <typeinfo>
#include <vector>

namespace {

// A channel with this bit gets no row from loadHUDChannels. The camera panel makes an exception
// when kHiddenForNow is set as well.
constexpr std::uint64_t kHidden = 0x2;
// Kept apart from kHidden so that hiding and showing rows for the current path shape leaves the
// other hidden bit as it was.
constexpr std::uint64_t kHiddenForNow = 0x400000;
// loadHUDChannels asks for this bit on folders too: a folder without it is passed over with
// everything below it.
constexpr std::uint64_t kPluginHUDParameter = 0x10;
// A child with this bit is opened and its own children are listed, unless it is a compound
// channel.
constexpr std::uint64_t kListedFolder = 0x1000;
// Set on the custom speed channel when followSpeed disables it and cleared when followSpeed
// enables it.
constexpr std::uint64_t kVelocityUnused = 0x10000;
/// The gap between the motion path's shape rows and its speed rows.
constexpr double kMotionPathGapHeight = 10;

/// The row added for channel (the last row of root).
QVViewController* addRow(QVViewCtlrRoot& root, QVChannelBase* channel, YNBuildContext& context)
{
    // A null channel gives a null row. associate and enableRow both accept null, so callers can
    // pass the result on untested.
    if (!channel)
        return nullptr;
    // The row is recognised by the root having grown. Without the count, a channel that produced
    // no row would return the row of the channel before it, and later associations would go to the
    // wrong parameter.
    const std::size_t before = root.controllers().size();
    root.augmentUIWithChan(channel, &context);
    return root.controllers().size() > before ? root.controllers().back().get() : nullptr;
}

void associate(QVViewController* row, QVChannelBase* channel)
{
    if (row && channel)
        row->addAssociatedChannel(channel);
}

double valueAtZero(QVChannelBase& channel)
{
    // A channel that is not a QVChannel, such as a plain folder, reads as 0, which callers cannot
    // tell from a real value of 0.
    auto* c = dynamic_cast<QVChannel*>(&channel);
    return c ? c->getValueAsDouble(CMTime{}) : 0;
}

void enableRow(QVViewController* row, bool on)
{
    if (!row)
        return;
    if (on)
        row->enable();
    else
        row->disable();
}

bool wasModified(QVDocument* document, const QVChannelBase& channel)
{
    // Without a document or a notification manager the channel counts as unmodified.
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    return manager && manager->wasChannelModified(&channel);
}

// Marks the channel and nothing more; the rows follow when updateHideShowState runs, so several
// marks can be changed before one refresh.
void setHiddenForNow(QVChannelBase& channel, bool hidden) { channel.setFlag(kHiddenForNow, hidden); }

} // namespace

// --- QVNonChanLabelController ----------------------------------------------------------------

QVNonChanLabelController::QVNonChanLabelController(const ui::Rect& frame, YNBuildContext* context)
    : QVViewController(nullptr, context), _field(std::make_shared<WGTextField>(ui::Rect(0, 0, frame.width(), frame.height())))
{
    // The view takes the frame's position and the field sits at the view's own origin. Giving both
    // the frame would shift the text twice: a frame at y 3 would put it at 6.
    pView->setFrame(frame);
    _field->setEditable(false);
    pView->addSubview(_field);
    // The row height follows the frame, so a label made 16 high reports 16.
    _viewHeight = frame.height();
}

QVNonChanLabelController::~QVNonChanLabelController() = default;

const std::string& QVNonChanLabelController::stringValue() const { return _field->stringValue(); }

void QVNonChanLabelController::setStringValue(std::string text) { _field->setStringValue(std::move(text)); }

// --- Elements --------------------------------------------------------------------------------

void QVLayerHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                 QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Objects of other kinds are dropped here. If no element is left, the panel gets no rows.
    std::vector<QVElement*> elements;
    for (QVObjectManipulator* o : objects)
        if (auto* e = dynamic_cast<QVElement*>(o))
            elements.push_back(e);
    if (elements.empty())
        return;
    _pElement = elements.front();
    QVViewController* opacity = addRow(root, &_pElement->getOpacityChannel(), context);
    QVViewController* blend = addRow(root, &_pElement->getBlendModeChannel(), context);
    QVViewController* shadowSwitch = nullptr;
    // The shadow rows belong to the first element that has a shadow, which need not be the first
    // one selected. With A lacking a shadow and B and C having one, opacity and blend mode edit A
    // while the shadow rows edit B.
    for (QVElement* e : elements) {
        // Element kinds without a drop shadow have its folder detached.
        QVChannelBase* folder = &e->getDropShadowFolder();
        if (!folder->getParent())
            continue;
        _pShadowElement = e;
        auto box = std::make_unique<QVEnableFolderParamCtrl>(folder, &context);
        // The plain pointer is taken before the move below empties the unique_ptr.
        shadowSwitch = box.get();
        root.addController(std::move(box), true);
        _pDSOpacityCtrl = addRow(root, &e->getDropShadowOpacityChannel(), context);
        _pDSBlurCtrl = addRow(root, &e->getDropShadowBlurChannel(), context);
        break;
    }
    // A second pass, because the shadow rows may come from an element late in the list and must
    // exist before others can join them. Skipping _pElement loses no shadow: if it is not
    // _pShadowElement, its own folder was detached.
    for (QVElement* e : elements) {
        if (e == _pElement)
            continue;
        associate(opacity, &e->getOpacityChannel());
        associate(blend, &e->getBlendModeChannel());
        // The shadow element's channels made these rows, so it is not associated with them again.
        if (e != _pShadowElement && shadowSwitch) {
            associate(shadowSwitch, &e->getDropShadowFolder());
            associate(_pDSOpacityCtrl, &e->getDropShadowOpacityChannel());
            associate(_pDSBlurCtrl, &e->getDropShadowBlurChannel());
        }
    }
    followDropShadow();
}

std::shared_ptr<ui::View> QVLayerHUDController::loadView()
{
    // The kit enables the rows as their channels say; the shadow's switch
    // decides for its two rows after that.
    std::shared_ptr<ui::View> view = QVAutoHUDController::loadView();
    followDropShadow();
    return view;
}

void QVLayerHUDController::followDropShadow()
{
    // Null when no selected element has a drop shadow; there are then no shadow rows to set.
    if (!_pShadowElement)
        return;
    // With several elements selected, the switch of the one that made the rows decides for both of
    // them.
    const bool on = _pShadowElement->isDropShadowEnabled();
    enableRow(_pDSOpacityCtrl, on);
    enableRow(_pDSBlurCtrl, on);
}

void QVLayerHUDController::notify(std::uint32_t flags)
{
    // Has to come before followDropShadow, whose result it would otherwise overwrite. The mask
    // below is the two sets of bits joined: 0x2f | 0x8080 = 0x80af. A change to the shadow folder
    // passes the test whatever the flags are.
    QVAutoHUDController::notify(flags);
    // The base enables every row as its channel says (on 0x2f and 0x8080):
    // the shadow's switch decides for its two rows after that too.
    if (_pShadowElement && (wasModified(_pDocument, _pShadowElement->getDropShadowFolder()) || (flags & 0x80af)))
        followDropShadow();
}

// --- Generators ------------------------------------------------------------------------------

void QVGeneratorHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                     QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Unlike the layer panel, this one looks at the first object alone: if it is not a generator,
    // no rows are made even when later objects are.
    auto* first = objects.empty() ? nullptr : dynamic_cast<QVImageGenerator*>(objects.front());
    if (!first)
        return;
    QVViewController* opacity = addRow(root, &first->getOpacityChannel(), context);
    QVViewController* blend = addRow(root, &first->getBlendModeChannel(), context);
    // The generator's whole parameter tree goes in through its root channel, so the result may be
    // a group of rows rather than a single one.
    QVViewController* params = addRow(root, first->getRootChannel(), context);
    // The cast gives null both for a plain row and for no row, and the update is skipped in either
    // case.
    if (auto* group = dynamic_cast<QVViewControllerGroup*>(params))
        group->updateHideShowState();
    for (std::size_t i = 1; i < objects.size(); ++i)
        if (auto* g = dynamic_cast<QVImageGenerator*>(objects[i])) {
            associate(opacity, &g->getOpacityChannel());
            associate(blend, &g->getBlendModeChannel());
            // Root is joined to root, not parameter to parameter.
            associate(params, g->getRootChannel());
        }
}

// --- Image masks -----------------------------------------------------------------------------

void QVImageMaskHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                     QVViewCtlrRoot& root, YNBuildContext& context)
{
    // Set before the check for an empty selection; channelChanged has its own check and does
    // nothing without masks.
    root.setSupervisor(this);
    // A second build would otherwise list the masks twice.
    _imageMasks.clear();
    for (QVObjectManipulator* o : objects)
        if (auto* m = dynamic_cast<QVImageMask*>(o))
            _imageMasks.push_back(m);
    if (_imageMasks.empty())
        return;
    // Settles the enabled state of the channels before rows are made from them.
    enableDisableUI();
    QVImageMask* first = _imageMasks.front();
    // The order here is the order of the rows and must match that of the array "more" below, since
    // the two are paired by index.
    QVChannelBase* channels[] = {&first->getSourceChannel(), &first->getColorChannelChannel(),
                                 &first->getBlendModeChannel(), &first->getInvertChannel(),
                                 &first->getStencilChannel(), &first->getStretchChannel()};
    std::vector<QVViewController*> rows;
    // Null results are kept as well, so that an index still names the same parameter in every
    // list.
    for (QVChannelBase* c : channels)
        rows.push_back(addRow(root, c, context));
    // The source's row edits the image channel of the source: the other
    // masks' image channels join it (the kit refuses a channel of another
    // kind).
    const bool sourceRowEditsImage = rows[0] && rows[0]->channel() == &first->getSourceChannel().getImage();
    for (std::size_t i = 1; i < _imageMasks.size(); ++i) {
        QVImageMask* m = _imageMasks[i];
        QVChannelBase* source = sourceRowEditsImage ? static_cast<QVChannelBase*>(&m->getSourceChannel().getImage())
                                                    : &m->getSourceChannel();
        QVChannelBase* more[] = {source, &m->getColorChannelChannel(), &m->getBlendModeChannel(),
                                 &m->getInvertChannel(), &m->getStencilChannel(), &m->getStretchChannel()};
        // Row 3, for instance, is the first mask's invert channel and more[3] is this mask's.
        // Adding a channel to one array means adding it at the same place in the other.
        for (std::size_t r = 0; r < rows.size(); ++r)
            associate(rows[r], more[r]);
    }
}

void QVImageMaskHUDController::enableDisableUI()
{
    for (QVImageMask* mask : _imageMasks) {
        // A mask whose parent is not an element is treated as unrestricted.
        auto* element = dynamic_cast<QVElement*>(mask->getParent());
        if (element && element->restrictImageMaskToStencil()) {
            // The value is forced before the channel is disabled, and the stretch test below reads
            // it back. For a restricted mask stencil becomes 1, so stretch is disabled; an
            // unrestricted mask with stencil 0 has both enabled. When the restriction ends, the
            // stencil channel is enabled again but keeps the value 1.
            mask->getStencilChannel().setValue(CMTime{}, 1);
            mask->getStencilChannel().enable(false);
        } else {
            mask->getStencilChannel().enable(true);
        }
        mask->getStretchChannel().enable(valueAtZero(mask->getStencilChannel()) == 0);
    }
    // The build calls this method too, and there may be no view controller at that point; the
    // channels are then already right for the rows to come.
    if (_pViewController)
        _pViewController->updateEnableState();
}

void QVImageMaskHUDController::channelChanged(QVChannelBase* channel, QVViewControllerGroup*, const CMTime&,
                                              std::uint32_t)
{
    if (_imageMasks.empty())
        return;
    // The rows edit the first mask's channels, so an edit is recognised by comparing with those.
    QVImageMask* first = _imageMasks.front();
    // Stencil decides whether stretch is available, so the enabled states of all the masks are
    // worked out again.
    if (channel == &first->getStencilChannel())
        enableDisableUI();
    else if (channel == &first->getSourceChannel() || channel == &first->getSourceChannel().getImage())
        first->sourceDidChange(); // the source row edits the image channel of the source
    // Posted for an edit of any row, not just the ones handled above.
    if (_pDocument)
        _pDocument->postNotification(8);
}

void QVImageMaskHUDController::notify(std::uint32_t flags)
{
    QVAutoSceneNodeHUDController::notify(flags);
    if (!_pViewController)
        return;
    // Bits of 0x2f refresh both values and enabled states, while those of 0x8080 touch enabled
    // states alone: flags of 0x8 take this branch, flags of 0x80 the next.
    if (flags & 0x2f) {
        _pViewController->update();
        _pViewController->updateEnableState();
    }
    if (flags & 0x8080)
        _pViewController->updateEnableState();
}

// --- Motion paths ----------------------------------------------------------------------------

QVMotionPathHUDController::QVMotionPathHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoHUDController(objects)
{
    for (QVObjectManipulator* o : objects)
        if (auto* b = dynamic_cast<QVMotionPathBehavior*>(o))
            _pBehaviors.push_back(b);
}

// The object list is not used: the constructor has already collected the behaviours, in selection
// order.
void QVMotionPathHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>&,
                                                      QVViewCtlrRoot& root, YNBuildContext& context)
{
    if (_pBehaviors.empty())
        return;
    _pBH = _pBehaviors.front();
    using B = QVMotionPathBehavior;
    using Getter = QVChannelBase& (*)(B&);
    // One entry serves the whole selection. The same getter yields the first behaviour's channel,
    // which makes the row, and the other behaviours' channels, which join it.
    struct Row {
        Getter channel;
        // Where to store the row for later enabling, or null when nothing needs it again.
        QVViewController** keep;
    };
    // The order is the order on screen. The explicit return types are needed: without them a
    // lambda would return by value and could not convert to Getter.
    const Row rows[] = {
        {[](B& b) -> QVChannelBase& { return b.getPathShapeChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getPathTypeChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getCircleRadiusChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getRectSizeChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getWaveAmplitudeChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getWaveFrequencyChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getWavePhaseChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getWaveDampingChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getShapeRefChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getOffsetChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getTransformChannel(); }, nullptr},
        {nullptr, nullptr}, // a blank row
        {[](B& b) -> QVChannelBase& { return b.getPathDirectionChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getSpeedChannel(); }, nullptr},
        {[](B& b) -> QVChannelBase& { return b.getCustomSpeedChannel(); }, &_pVelocityCtrl},
        {[](B& b) -> QVChannelBase& { return b.getFrequencyModeChannel(); }, &_pFrequencyModeCtrl},
        {[](B& b) -> QVChannelBase& { return b.getFrequencyChannel(); }, &_pFrequencyCtrl},
        {[](B& b) -> QVChannelBase& { return b.getEndConditionChannel(); }, &_pEndConditionCtrl},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // An entry without a getter stands for the gap and must be caught before the getter is
        // called.
        if (!row.channel) {
            root.addController(std::make_unique<QVBlankRowController>(&context, kMotionPathGapHeight), true);
            continue;
        }
        QVViewController* made = addRow(root, &row.channel(*_pBH), context);
        // May store null when no row was made; enableRow allows for that.
        if (row.keep)
            *row.keep = made;
        // Path Shape edits the first behaviour only.
        if (i == 0)
            continue;
        // Starts at 1 because the first behaviour's channel made the row.
        for (std::size_t b = 1; b < _pBehaviors.size(); ++b)
            associate(made, &row.channel(*_pBehaviors[b]));
    }
    root.setSupervisor(this);
    // The rows are set directly here rather than through followSpeed, which returns early when the
    // custom speed channel already agrees with the speed setting and would then leave these new
    // rows untouched. The custom speed row and the three frequency and end condition rows are
    // never enabled together.
    const bool custom = valueAtZero(_pBH->getSpeedChannel()) == kCustomSpeed;
    enableRow(_pVelocityCtrl, custom);
    enableRow(_pFrequencyCtrl, !custom);
    enableRow(_pFrequencyModeCtrl, !custom);
    enableRow(_pEndConditionCtrl, !custom);
}

std::shared_ptr<ui::View> QVMotionPathHUDController::loadView()
{
    // The base loads the view first, so the rows exist when the ones foreign to the current shape
    // are hidden.
    std::shared_ptr<ui::View> view = QVAutoHUDController::loadView();
    if (_pBH)
        hideAndShowForShape(static_cast<int>(valueAtZero(_pBH->getPathShapeChannel())));
    return view;
}

void QVMotionPathHUDController::hideAndShowForShape(int shape)
{
    // Returning before willUpdateHideShowState keeps that call paired with didUpdateHideShowState.
    if (!_pBH)
        return;
    willUpdateHideShowState();
    QVMotionPathBehavior& b = *_pBH;
    // Everything that depends on the shape is hidden first and the switch then reveals what the
    // shape uses, so nothing is left over from the previous one. Shape 2 ends with the circle
    // radius and offset shown; a value outside 0 to 5 leaves this whole list hidden. A new shape
    // parameter has to be added here as well as to its case.
    QVChannelBase* shapeRows[] = {&b.getPathTypeChannel(),      &b.getCircleRadiusChannel(),  &b.getRectSizeChannel(),
                                  &b.getWaveStartChannel(),     &b.getWaveEndChannel(),       &b.getWaveAmplitudeChannel(),
                                  &b.getWaveFrequencyChannel(), &b.getWavePhaseChannel(),     &b.getWaveDampingChannel(),
                                  &b.getShapeRefChannel(),      &b.getOffsetChannel(),        &b.getTransformChannel()};
    for (QVChannelBase* c : shapeRows)
        setHiddenForNow(*c, true);
    // Which of the two path channels plays which part is decided by identifier, not by name: the
    // one with ID 200 goes with shape 0 and the other with shape 1. If the open path does not have
    // ID 200, the closed path is taken without a further test.
    QVChannelBase* path200 = b.getOpenPathChannel().getID() == 200 ? static_cast<QVChannelBase*>(&b.getOpenPathChannel())
                                                                     : &b.getClosedPathChannel();
    QVChannelBase* path206 = path200 == &b.getOpenPathChannel() ? static_cast<QVChannelBase*>(&b.getClosedPathChannel())
                                                                : &b.getOpenPathChannel();
    switch (shape) {
    case 0:
        setHiddenForNow(b.getPathTypeChannel(), false);
        // The path channels are not in shapeRows, so this case and the next each set both of them.
        setHiddenForNow(*path200, false);
        setHiddenForNow(*path206, true);
        break;
    case 1:
        setHiddenForNow(b.getPathTypeChannel(), false);
        setHiddenForNow(*path206, false);
        setHiddenForNow(*path200, true);
        break;
    case 2:
        setHiddenForNow(b.getCircleRadiusChannel(), false);
        setHiddenForNow(b.getOffsetChannel(), false);
        break;
    case 3:
        setHiddenForNow(b.getRectSizeChannel(), false);
        setHiddenForNow(b.getOffsetChannel(), false);
        break;
    case 4:
        for (QVChannelBase* c : {static_cast<QVChannelBase*>(&b.getWaveStartChannel()),
                                 static_cast<QVChannelBase*>(&b.getWaveEndChannel()),
                                 static_cast<QVChannelBase*>(&b.getWaveAmplitudeChannel()),
                                 static_cast<QVChannelBase*>(&b.getWaveFrequencyChannel()),
                                 static_cast<QVChannelBase*>(&b.getWavePhaseChannel()),
                                 static_cast<QVChannelBase*>(&b.getWaveDampingChannel())})
            setHiddenForNow(*c, false);
        break;
    case 5:
        setHiddenForNow(b.getShapeRefChannel(), false);
        setHiddenForNow(b.getOffsetChannel(), false);
        setHiddenForNow(b.getTransformChannel(), false);
        break;
    default: break;
    }
    // Runs once all the marks are final, and inside the will/did pair.
    if (_pViewController)
        _pViewController->updateHideShowState();
    didUpdateHideShowState();
    // The behaviour is told on each pass, including the one made when the view loads.
    b.setShape();
}

void QVMotionPathHUDController::followSpeed()
{
    if (!_pBH)
        return;
    QVMotionPathBehavior& b = *_pBH;
    const bool custom = valueAtZero(b.getSpeedChannel()) == kCustomSpeed;
    // The enabled state of the custom speed channel serves as the record of what was last applied.
    const bool velocityOn = b.getCustomSpeedChannel().isEnabled();
    // Makes repeated calls harmless. On switching to custom speed, custom is true and velocityOn
    // false, so the work is done; at the next edit both are true and nothing is changed or posted.
    if (custom == velocityOn)
        return;
    b.getCustomSpeedChannel().enable(custom);
    b.getCustomSpeedChannel().setFlag(kVelocityUnused, !custom);
    b.enableCustomSpeed(custom);
    b.getFrequencyChannel().enable(!custom);
    b.getFrequencyModeChannel().enable(!custom);
    b.getEndConditionChannel().enable(!custom);
    // The rows are set along with their channels, so the panel is right without waiting for a
    // notification.
    enableRow(_pVelocityCtrl, custom);
    enableRow(_pFrequencyCtrl, !custom);
    enableRow(_pFrequencyModeCtrl, !custom);
    enableRow(_pEndConditionCtrl, !custom);
    // Reached after a real switch only, so ordinary edits do not post these.
    if (_pDocument) {
        _pDocument->postNotification(8);
        _pDocument->postNotification(0x20000);
    }
}

void QVMotionPathHUDController::channelChanged(QVChannelBase* channel, QVViewControllerGroup*, const CMTime&,
                                               std::uint32_t)
{
    if (!_pBH)
        return;
    // Remembered because followSpeed posts notification 8 itself when it switches; the comparison
    // at the end uses this to avoid posting it twice.
    const bool before = _pBH->getCustomSpeedChannel().isEnabled();
    // Called whichever channel was edited, since it finds out for itself whether the speed setting
    // changed.
    followSpeed();
    if (channel == &_pBH->getPathTypeChannel())
        _pBH->setInterpolation();
    else if (channel == &_pBH->getPathShapeChannel())
        hideAndShowForShape(static_cast<int>(valueAtZero(_pBH->getPathShapeChannel())));
    // An unchanged state means followSpeed returned early and posted nothing, so the edit is
    // announced here.
    if (_pDocument && before == _pBH->getCustomSpeedChannel().isEnabled())
        _pDocument->postNotification(8);
}

void QVMotionPathHUDController::notify(std::uint32_t flags)
{
    // Catches shape changes that did not come through channelChanged, and marks the channels
    // before the base handles the notification.
    if (_pBH && wasModified(_pDocument, _pBH->getPathShapeChannel()))
        hideAndShowForShape(static_cast<int>(valueAtZero(_pBH->getPathShapeChannel())));
    QVAutoHUDController::notify(flags);
    if (!_pViewController)
        return;
    if (flags & 0x2f)
        _pViewController->update();
    if (flags & 0x8080)
        _pViewController->updateEnableState();
}

// --- Single-channel behaviours ---------------------------------------------------------------

namespace {

/// The channel's identifiers from its object's root down to the channel: the
/// same reference on another object names the same channel there.
std::vector<std::uint32_t> channelReference(const QVChannelBase& channel)
{
    // The root is left out of the result. With no object the climb goes on to the topmost channel,
    // whose identifier is then included.
    QVObjectManipulator* object = channel.getObjectManipulator();
    const QVChannelBase* root = object ? object->getRootChannel() : nullptr;
    std::vector<std::uint32_t> ids;
    for (const QVChannelBase* c = &channel; c && c != root; c = c->getParent())
        ids.push_back(c->getID());
    // The identifiers were gathered from the channel upwards and are turned round here: channel 5
    // in folder 3 is collected as 5, 3 and returned as 3, 5.
    return {ids.rbegin(), ids.rend()};
}

} // namespace

// Decides whether one panel can serve the whole selection: every object must be a single-channel
// behaviour, and those with a target must target the same channel. An empty list is accepted.
bool QVSingleChanBHHUDCtlr::acceptsObjects(const std::vector<QVObjectManipulator*>& objects)
{
    const QVChannelBase* first = nullptr;
    for (QVObjectManipulator* o : objects) {
        auto* b = dynamic_cast<QVSingleChannelBehavior*>(o);
        if (!b)
            return false;
        const std::vector<QVChannelBase*> targets = b->getAffectedChannels();
        // A behaviour with no target yet fits any selection and does not become the reference.
        if (targets.empty() || !targets.front())
            continue;
        const QVChannelBase* target = targets.front();
        if (!first) {
            first = target;
            continue;
        }
        // Both tests are needed, since equal identifiers do not guarantee the same kind of
        // channel. Targets 3, 5 and 3, 5 of one type pass; 3, 5 and 3, 6 are refused.
        if (channelReference(*target) != channelReference(*first) || typeid(*target) != typeid(*first))
            return false;
    }
    return true;
}

void QVSingleChanBHHUDCtlr::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                  QVViewCtlrRoot& root, YNBuildContext& context)
{
    // The usual behaviour rows come first, which puts the target chooser below them.
    QVAutoBehaviorHUDController::buildUIWithObjectList(objects, root, context);
    std::vector<QVBehavior*> behaviors;
    for (QVObjectManipulator* object : objects)
        if (auto* b = dynamic_cast<QVBehavior*>(object))
            behaviors.push_back(b);
    if (behaviors.empty())
        return;
    // The chooser receives all the behaviours, not just the first.
    auto chooser = std::make_unique<QVSetChanController>(behaviors, &context);
    // Taken before ownership moves into the labelled row.
    _pSetChanCtrl = chooser.get();
    root.addController(QVChooseChanController::labelledRow(QVLocalizedString(KWString("Object Applied To")),
                                                           std::move(chooser), &context),
                       true);
}

// --- Plug-in filters -------------------------------------------------------------------------

namespace {

// Walks the folder depth first and adds rows in channel order. Anything that is not a folder, null
// included, adds nothing.
void loadHUDChannels(QVChannelBase* folder, QVViewCtlrRoot& root, YNBuildContext& context)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f)
        return;
    for (QVChannelBase* child : f->getChildren()) {
        // Applied before descending, so a hidden folder hides its whole contents whatever flags
        // they carry.
        if (!child || child->testFlag(kHidden) || !child->testFlag(kPluginHUDParameter))
            continue;
        // A colour, point or gradient is a compound channel (gradients
        // included): one row edits it whole, though it is a listed folder.
        auto* sub = dynamic_cast<QVChannelFolder*>(child);
        const bool whole = child->isCompoundChannel();
        // A child that is not listed, or is compound, becomes one row; a listed folder is replaced
        // by its children, with no row of its own.
        if (!child->testFlag(kListedFolder) || whole) {
            addRow(root, child, context);
        } else if (sub) {
            loadHUDChannels(child, root, context);
        }
    }
}

} // namespace

void QVExtendaHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                   QVViewCtlrRoot& root, YNBuildContext& context)
{
    if (objects.empty())
        return;
    // The rows come from the first object alone; channels of other selected objects are not
    // associated.
    loadHUDChannels(objects.front()->getRootChannel(), root, context);
}

// --- Cameras ---------------------------------------------------------------------------------

std::string QVCameraHUDController::focalLengthText(double angleOfView)
{
    // The tangent below tends to 0 with the angle, so the length would grow without limit or
    // divide by zero; the infinity sign is shown instead.
    if (std::fabs(angleOfView) < 1e-7)
        return "\u221E";
    // Half the width of 36 divided by the tangent of half the angle, with degrees turned into
    // radians. An angle of 90 gives 36 / (2 * 1) = 18.0, and 39.6 gives about 50.0.
    const double mm = 36 / (2 * std::tan(angleOfView * 3.14159265358979323846 / 180 * 0.5));
    // The format "0.0 mm": one decimal.
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", mm);
    // The localised text decides where the number and the unit go: "0.0 mm" with 50.0 becomes
    // "50.0 mm".
    std::string format = QVLocalizedUTF8("HUD Camera Focal Length Format");
    const std::size_t at = format.find("0.0");
    // A translation without the "0.0" placeholder falls back to the plain number and unit, so the
    // value is still shown.
    if (at == std::string::npos)
        return std::string(text) + " mm";
    return format.replace(at, 3, text);
}

void QVCameraHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                  QVViewCtlrRoot& root, YNBuildContext& context)
{
    // The panel serves a single camera; any other selection size adds no rows.
    if (objects.size() != 1)
        return;
    _pCamera = dynamic_cast<QVCamera*>(objects.front());
    // The camera's own channels (its object folder).
    QVChannelFolder* folder = _pCamera ? &_pCamera->getObjectFolder() : nullptr;
    if (!folder)
        return;
    for (QVChannelBase* child : folder->getChildren()) {
        // A channel hidden just for now still gets its row, so that it can appear later without a
        // rebuild. Flags of 0x2 are skipped, 0x400002 are not.
        if (!child || (child->testFlag(kHidden) && !child->testFlag(kHiddenForNow)))
            continue;
        addRow(root, child, context);
        bool holdsAngle = false;
        // Climbs from the angle of view to its ancestors, so the test holds whether the child is
        // that channel itself or a folder around it. The focal length row then lands directly
        // below.
        for (const QVChannelBase* at = &_pCamera->getAngleOfViewChannel(); at; at = at->getParent())
            holdsAngle = holdsAngle || at == child;
        if (holdsAngle) {
            // The focal length: a label and a value, without a channel.
            auto row = std::make_unique<QVViewController>(nullptr, &context);
            // The labels are 16 high and start at 3, which leaves 3 below them in a row of 22. The
            // value begins where the label's width ends.
            row->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 22));
            auto label = std::make_unique<QVNonChanLabelController>(ui::Rect(0, 3, YNBuildContext::kLabelWidth, 16), &context);
            label->setStringValue(QVLocalizedUTF8("Channel Camera Focal Length"));
            auto value = std::make_unique<QVNonChanLabelController>(
                ui::Rect(YNBuildContext::kLabelWidth, 3, YNBuildContext::kParamWidth, 16), &context);
            value->setStringValue("50 mm");
            // The labels are about to pass to the row and the row to the root, so these pointers
            // hold just as long as the root keeps the row.
            _pLabelCtlr = label.get();
            _pValueCtlr = value.get();
            row->addController(std::move(label), true);
            row->addController(std::move(value), true);
            root.addController(std::move(row), true);
        }
    }
    updateFocalLength();
}

void QVCameraHUDController::updateFocalLength()
{
    // The value label is missing when no listed channel holds the angle of view, and the camera
    // when the selected object is not one.
    if (!_pCamera || !_pValueCtlr)
        return;
    QVScene* s = scene();
    // An animated angle is read at the scene's current time, so the text changes as time moves.
    const CMTime t = s ? s->getCurrentTime() : CMTime{};
    _pValueCtlr->setStringValue(focalLengthText(_pCamera->getAngleOfViewChannel().getValueAsDouble(t)));
}

void QVCameraHUDController::notify(std::uint32_t flags)
{
    QVAutoSceneNodeHUDController::notify(flags);
    // Checked before the stored camera pointer is used. The flags are not looked at, because a
    // move in time and an edit of the angle both change the text.
    if (representedObjectsExist())
        updateFocalLength();
}

// --- Lights ----------------------------------------------------------------------------------

void QVLightHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects,
                                                 QVViewCtlrRoot& root, YNBuildContext& context)
{
    if (objects.size() != 1)
        return;
    _pLight = dynamic_cast<QVLight*>(objects.front());
    if (!_pLight)
        return;
    // Comes before the rows are built so that channels not shown for the present light type can
    // have rows too; refreshChannels and updateHideShowState below settle which are visible.
    _pLight->showAllLightChannels();
    QVFolderLightShadow& shadows = _pLight->getShadowFolder();
    // The shadow folder is hidden while the light's own channels are added, otherwise its rows
    // would appear among them as well as in their own section. The earlier state is put back
    // rather than cleared, since the folder may have been hidden already.
    const bool wasHidden = shadows.testFlag(kHidden);
    shadows.setFlag(kHidden, true);
    root.augmentUIWithFolder(_pLight->getRootChannel(), &context);
    shadows.setFlag(kHidden, wasHidden);
    // The switch for the shadows goes directly above the rows it governs.
    root.addController(std::make_unique<QVEnableFolderParamCtrl>(&shadows, &context), true);
    root.augmentUIWithFolder(&shadows, &context);
    root.setSupervisor(this);
    QVScene* s = scene();
    _pLight->refreshChannels(s ? s->getCurrentTime() : CMTime{});
    if (_pDocument)
        _pDocument->postNotification(0x80000);
    // Has to follow refreshChannels, so that the rows reflect the channels' final state.
    root.updateHideShowState();
}

void QVLightHUDController::refreshForModel(const CMTime& time)
{
    if (!_pLight)
        return;
    // The model is brought up to date first; the rows updated below read their visibility from it.
    _pLight->refreshChannels(time);
    if (_pDocument)
        _pDocument->postNotification(0x80000);
    willUpdateHideShowState();
    if (_pViewController)
        _pViewController->updateHideShowState();
    didUpdateHideShowState();
}

void QVLightHUDController::channelChanged(QVChannelBase* channel, QVViewControllerGroup*, const CMTime& time,
                                          std::uint32_t)
{
    // Of the light's channels, the type alone calls for the set of rows to be worked out again.
    if (_pLight && channel == &_pLight->getTypeChannel())
        refreshForModel(time);
    // Independent of the test above. Usage is logged when the edited channel is the shadow folder
    // and it has shadows at time zero, so turning them off logs nothing.
    if (auto* shadow = dynamic_cast<QVFolderLightShadow*>(channel); shadow && shadow->hasShadows(kCMTimeZero))
        QVMsgTracerLogFeatureUsage("3D", "Shadows");
}

void QVLightHUDController::notify(std::uint32_t flags)
{
    // Covers type changes that did not come through channelChanged. No time is supplied here, so
    // the scene's current one is used, and the rows are settled before the base handles the
    // notification.
    if (_pLight && wasModified(_pDocument, _pLight->getTypeChannel())) {
        QVScene* s = scene();
        refreshForModel(s ? s->getCurrentTime() : CMTime{});
    }
    QVAutoSceneNodeHUDController::notify(flags);
}
