/*
 * Builds the Timing section for one or more object roots and keeps its rows in step with the first
 * root's retiming state. The kinds of row are chosen so that every selected object can take them;
 * they are built on the first root, and the other roots are associated afterwards. The rows gather
 * in a pending group that the controller takes over at the end, while raw pointers to labels,
 * fields and rows remain for later updates. Those pointers stay null for rows that were not built,
 * so the update code tests them. Changes of the remap or end-condition channel then alter which
 * rows are shown or enabled.
 */
#include <Talvex/UI/QVRetimingController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/Retiming/QVRetimingUtil.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelEnumRetime.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVChanEnumPopUpControllers.h>
#include <Talvex/UI/QVObjectHUDControllers.h>
#include <Talvex/UI/QVRetimingParamControllers.h>
#include <Talvex/UI/QVTimeReverseController.h>
#include <Talvex/UI/QVTimeScaleController.h>
#include <Talvex/UI/QVTimeTFController.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>

#include <ui/View.h>

#include <kernwell/KWString.h>

#include <algorithm>

namespace {

constexpr double kRtcRowWidth = YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;

/// A row of the timing group: a label of its own text and the field.
std::unique_ptr<QVViewController> rtcRowWithText(QVChannelBase* root, const std::string& text,
                                                 std::unique_ptr<QVViewController> field, YNBuildContext* context)
{
    // Measured before the field is moved into the row. A row is at least 22 high: a field of 18
    // gets a row of 22, a field of 30 a row of 30.
    const double height = std::max(22.0, field && field->view() ? field->view()->frame().height() : 22.0);
    auto row = std::make_unique<QVViewController>(root, context);
    row->setView(std::make_shared<ui::View>(ui::Rect(0, 0, kRtcRowWidth, height)));
    auto label = std::make_unique<QVNonChanLabelController>(ui::Rect(0, 0, YNBuildContext::kLabelWidth, height), context);
    label->setStringValue(text);
    // The label goes in first because appendRow answers the front controller of the row as its
    // label.
    row->addController(std::move(label), false);
    row->view()->addSubview(row->controllers().back()->sharedView());
    if (ui::View* v = field->view())
        v->setFrame(ui::Rect(YNBuildContext::kLabelWidth, 0, v->frame().width(), v->frame().height()));
    row->addController(std::move(field), false);
    row->view()->addSubview(row->controllers().back()->sharedView());
    return row;
}

std::string rtcChannelName(QVChannelBase* channel) { return channel ? channel->getName().toUTF8() : std::string(); }

// Walks from the channel to its object, the object's scene and the scene's document; a missing
// link on the way gives null.
QVDocument* rtcDocumentOf(QVChannelBase* root)
{
    QVObjectManipulator* object = root ? root->getObjectManipulator() : nullptr;
    auto* scene = object ? dynamic_cast<QVScene*>(object->getScene()) : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

} // namespace

std::unique_ptr<QVRetimingController> QVRetimingController::make(const std::vector<QVChannelBase*>& roots,
                                                                 YNBuildContext* context, bool isMedia)
{
    if (roots.empty() || !dynamic_cast<QVChannelObjectRoot*>(roots.front()))
        return nullptr;
    // Media starts with both kinds ruled out, so it is left with start, end and duration only.
    bool simple = !isMedia;
    bool full = simple;
    // One object that cannot take a kind of retiming removes it for the whole selection, as does a
    // channel that is no object root.
    for (QVChannelBase* channel : roots) {
        auto* root = dynamic_cast<QVChannelObjectRoot*>(channel);
        simple = simple && root && QVRetimingUtil::CanRetimeSimple(root);
        full = full && root && QVRetimingUtil::CanRetimeFull(root);
    }
    // Full is not offered without simple. With one object that allows both and one that allows
    // only simple retiming, simple stays true and full becomes false: speed, end condition and
    // loop duration are offered, but no remap.
    full = full && simple;
    auto controller = std::make_unique<QVRetimingController>(roots.front(), context);
    controller->buildUIForChannel(roots.front(), context, simple, full, isMedia);
    // Associated only after the build, since addAssociatedChannel passes each root on to the
    // fields that exist by then.
    for (std::size_t i = 1; i < roots.size(); ++i)
        controller->addAssociatedChannel(roots[i]);
    return controller;
}

QVRetimingController::QVRetimingController(QVChannelBase* root, YNBuildContext* context)
    : QVViewControllerGroup(root, context)
{
    view()->setFrame(ui::Rect(0, 0, kRtcRowWidth, 0));
}

QVRetimingController::~QVRetimingController() = default;

// The group has to be created first, because the add methods append to it, and is joined to this
// controller last, when its rows are complete. The order of the calls is the order of the rows in
// the group.
void QVRetimingController::buildUIForChannel(QVChannelBase* root, YNBuildContext* context, bool withSimpleRetiming,
                                             bool withFullRetiming, bool isMedia)
{
    setIsLevelOneBrick(true);
    createTimingGroupWithChan(root, context);
    auto* objectRoot = dynamic_cast<QVChannelObjectRoot*>(root);
    if (objectRoot) {
        // Full retiming is tested on both sides of the speed row, so that the remap stands above
        // it and the retime frame, which takes its place while remapping, below it.
        if (withFullRetiming)
            addTimeRemapWithChan(objectRoot, context);
        if (withSimpleRetiming)
            addScaleWithChan(objectRoot, context);
        if (withFullRetiming) {
            addRetimeFrameWithChan(objectRoot, context);
            addStartEndDurationWithChan(objectRoot, context, isMedia);
            addReverseWithChan(objectRoot, context);
            addFrameBlendingWithChan(objectRoot, context);
        } else {
            addStartEndDurationWithChan(objectRoot, context, isMedia);
        }
        if (withSimpleRetiming) {
            addEndConditionWithChan(objectRoot, context);
            addLoopDurationWithChan(objectRoot, context);
        }
    }
    addTimingGroup();
}

QVViewController* QVRetimingController::appendRow(QVChannelBase* root, const std::string& text,
                                                  std::unique_ptr<QVViewController> field, YNBuildContext* context)
{
    // A refused field is destroyed on return, while the add methods have already noted its raw
    // pointer, so createTimingGroupWithChan must have run before.
    if (!_pTimingGroup || !field)
        return nullptr;
    // A kit row brings its own label (the channel's name) and lays its
    // control out beside it.
    // (Its channel is one the properties tab hides, so the row the group
    // holds stands on the root.)
    if (auto* labeled = dynamic_cast<QVLabeledParamController*>(field.get())) {
        // Read while field still owns the controller; after the move below, field is null.
        QVViewController* label = labeled->labelController();
        const ui::Rect f = field->view() ? field->view()->frame() : ui::Rect(0, 0, kRtcRowWidth, 22);
        auto row = std::make_unique<QVViewController>(root, context);
        row->setView(std::make_shared<ui::View>(ui::Rect(0, 0, std::max(kRtcRowWidth, f.width()), f.height())));
        if (ui::View* v = field->view())
            v->setFrame(ui::Rect(0, 0, f.width(), f.height()));
        row->addController(std::move(field), false);
        row->view()->addSubview(row->controllers().back()->sharedView());
        _pTimingGroup->addController(std::move(row), true);
        return label;
    }
    // Other fields get a label made from text, which the kit row above leaves unused.
    _pTimingGroup->addController(rtcRowWithText(root, text, std::move(field), context), true);
    QVViewController* row = _pTimingGroup->controllers().back().get();
    return row->controllers().empty() ? nullptr : row->controllers().front().get();
}

void QVRetimingController::createTimingGroupWithChan(QVChannelBase* root, YNBuildContext* context)
{
    auto label = std::make_unique<QVFolderLabelController>(root, context);
    label->setCustomLabelString(QVLocalizedString(KWString("Timing Controller Timing")));
    if (ui::View* v = label->view())
        v->setFrame(ui::Rect(0, 0, kRtcRowWidth, v->frame().height()));
    // The heading: the label and the folder control whose reset is the
    // heading row's.
    auto heading = std::make_unique<PrivateLabeledParamController>(root, context);
    // Lets a reset from the heading refresh this controller's start, end and duration fields
    // afterwards.
    heading->setRetimingController(this);
    const double height = label->view() ? label->view()->frame().height() : 22.0;
    heading->setView(std::make_shared<ui::View>(ui::Rect(0, 0, kRtcRowWidth, height)));
    heading->addController(std::move(label), false);
    heading->view()->addSubview(heading->controllers().back()->sharedView());
    auto folder = std::make_unique<PrivateFolderChannel>(root, context);
    // The raw pointer is noted before ownership goes to the heading, which also becomes the target
    // of the folder's reset.
    _pRetimingFolder = folder.get();
    heading->setFolderControl(std::move(folder));
    // Both pointers name the same object, owned by this controller from addController on; one
    // keeps the exact type, the other the base type that addAssociatedChannel works with.
    _pHeadingRow = heading.get();
    _pHeading = heading.get();
    addController(std::move(heading), true);

    // The rows' group stands on the root: a group on the timing folder
    // would take that folder's fold state in the properties tab, which
    // nothing in the section opens.
    _pPendingGroup = std::make_unique<QVViewControllerGroup>(root, context);
    _pPendingGroup->view()->setFrame(ui::Rect(0, 0, kRtcRowWidth, 0));
    _pPendingGroup->indent();
    // Stays valid when addTimingGroup moves the group, since only the owner changes and not the
    // object.
    _pTimingGroup = _pPendingGroup.get();
}

void QVRetimingController::addTimeRemapWithChan(QVChannelObjectRoot* root, YNBuildContext* context)
{
    auto remap = std::make_unique<QVTimeRemapController>(root, context);
    _pTimeRemapField = remap.get();
    appendRow(root, rtcChannelName(QVRetimingUtil::GetTimeRemapChannel(root)), std::move(remap), context);
}

void QVRetimingController::addScaleWithChan(QVChannelObjectRoot* root, YNBuildContext* context)
{
    auto scale = std::make_unique<QVTimeScaleController>(root, context);
    _pScaleField = scale.get();
    _pScaleLabel = appendRow(root, QVLocalizedString(KWString("Timing Controller Scale")).toUTF8(), std::move(scale),
                             context);
    // The row just appended, kept because updateWidgetStates hides the speed as a whole row
    // instead of disabling its label and field.
    _pScaleRow = _pTimingGroup->controllers().back().get();
}

void QVRetimingController::addRetimeFrameWithChan(QVChannelObjectRoot* root, YNBuildContext* context)
{
    QVChannel* frame = QVRetimingUtil::GetRetimeFrameChannel(root);
    // Without the channel there is no row and its three pointers stay null, which the later code
    // checks for.
    if (!frame)
        return;
    auto field = std::make_unique<QVRetimeFrameController>(frame, context);
    _pRetimeFrameField = field.get();
    _pRetimeFrameLabel = appendRow(root, rtcChannelName(frame), std::move(field), context);
    _pRetimeFrameGroup = _pTimingGroup->controllers().back().get();
}

void QVRetimingController::addStartEndDurationWithChan(QVChannelObjectRoot* root, YNBuildContext* context,
                                                       bool isMedia)
{
    // Media fields are made with this switch off, and their start and end labels have texts of
    // their own; the duration label is the same for both kinds.
    const bool sceneTimecode = !isMedia;
    auto start = std::make_unique<QVTimeTFControllerStart>(root, context, this, sceneTimecode);
    _pStartField = start.get();
    _pStartLabel = appendRow(
        root, QVLocalizedString(KWString(isMedia ? "Media Timing Controller Start" : "Timing Controller Start")).toUTF8(),
        std::move(start), context);
    auto end = std::make_unique<QVTimeTFControllerEnd>(root, context, this, sceneTimecode);
    _pEndField = end.get();
    _pEndLabel = appendRow(
        root, QVLocalizedString(KWString(isMedia ? "Media Timing Controller End" : "Timing Controller End")).toUTF8(),
        std::move(end), context);
    auto duration = std::make_unique<QVTimeTFControllerDuration>(root, context, this, sceneTimecode);
    _pDurationField = duration.get();
    _pDurationLabel = appendRow(root, QVLocalizedString(KWString("Timing Controller Duration")).toUTF8(),
                                std::move(duration), context);
}

void QVRetimingController::addReverseWithChan(QVChannelObjectRoot* root, YNBuildContext* context)
{
    auto reverse = std::make_unique<QVTimeReverseController>(root, context);
    _pReverseField = reverse.get();
    _pReverseLabel = appendRow(root, QVLocalizedString(KWString("Timing Controller Reverse")).toUTF8(),
                               std::move(reverse), context);
}

void QVRetimingController::addFrameBlendingWithChan(QVChannelObjectRoot* root, YNBuildContext* context)
{
    // An image element's frame blending, with its pop-up that starts and
    // stops optical flow.
    auto* element = dynamic_cast<QVImageElement*>(root->getObjectManipulator());
    // Null for objects other than image elements; they get no frame-blending row, nor does an
    // element without a sampling channel.
    QVChannelBase* sampling = element ? element->getRetimeSampling() : nullptr;
    if (!sampling)
        return;
    auto blending = std::make_unique<QVChanEnumRetimeController>(sampling, context);
    _pFrameBlendingField = blending.get();
    appendRow(root, rtcChannelName(sampling), std::move(blending), context);
}

void QVRetimingController::addEndConditionWithChan(QVChannelObjectRoot* root, YNBuildContext* context)
{
    auto endCondition = std::make_unique<QVEndConditionController>(root, context);
    _pEndConditionField = endCondition.get();
    _pEndConditionLabel = appendRow(root, rtcChannelName(QVRetimingUtil::GetEndConditionChannel(root)),
                                    std::move(endCondition), context);
}

void QVRetimingController::addLoopDurationWithChan(QVChannelObjectRoot* root, YNBuildContext* context)
{
    if (!QVRetimingUtil::GetLoopDurationChannel(root))
        return;
    auto loop = std::make_unique<QVLoopDurationController>(root, context);
    _pLoopDurationField = loop.get();
    _pLoopDurationLabel = appendRow(root, rtcChannelName(QVRetimingUtil::GetLoopDurationChannel(root)),
                                    std::move(loop), context);
}

void QVRetimingController::addTimingGroup()
{
    // A second call finds no pending group and does nothing.
    if (!_pPendingGroup)
        return;
    QVViewControllerGroup* group = _pPendingGroup.get();
    // Folded as this controller is. (The inspector's remembered fold of the
    // timing channel is not consulted: the heading's triangle folds no
    // channel folder, so a group closed from it could not be opened.)
    const bool collapsed = isCollapsed();
    addController(std::move(_pPendingGroup), true);
    if (collapsed) {
        group->setIsCollapsed(true);
        if (group->view())
            group->view()->setHidden(true);
    }
}

// Passes another selected object's root to the fields that edit the whole selection. The remap,
// end-condition and frame-blending fields are not given the root here. The answer is false only
// for a null root.
bool QVRetimingController::addAssociatedChannel(QVChannelBase* root)
{
    if (!root)
        return false;
    QVViewController::addOrResetAssociatedChannel(root, true, false);
    if (_pHeading)
        _pHeading->addOrResetAssociatedChannel(root, true, false);
    for (QVViewController* label : {_pStartLabel, _pEndLabel, _pDurationLabel})
        if (label)
            label->addOrResetAssociatedChannel(root, true, true);
    for (QVTimeTFController* field : {_pStartField, _pEndField, _pDurationField})
        if (field)
            field->addAssociatedChannel(root);
    // Null for a channel of another kind. The loop duration and retime frame need the object root
    // to find that object's own channel, while the other fields take the channel as given.
    auto* objectRoot = dynamic_cast<QVChannelObjectRoot*>(root);
    if (_pScaleField)
        _pScaleField->addAssociatedChannel(root);
    if (_pReverseField)
        _pReverseField->addOrResetAssociatedChannel(root, true, false);
    // The loop duration and the retime frame edit every selected object.
    if (_pLoopDurationField && objectRoot)
        if (QVChannel* loop = QVRetimingUtil::GetLoopDurationChannel(objectRoot))
            _pLoopDurationField->addOrResetAssociatedChannel(loop, true, true);
    if (_pRetimeFrameField && objectRoot)
        if (QVChannel* frame = QVRetimingUtil::GetRetimeFrameChannel(objectRoot))
            _pRetimeFrameField->addAssociatedRetimeFrameChannel(frame);
    return true;
}

void QVRetimingController::updateTimeExtentChannels()
{
    for (QVViewController* field : {static_cast<QVViewController*>(_pStartField),
                                    static_cast<QVViewController*>(_pEndField),
                                    static_cast<QVViewController*>(_pDurationField)})
        if (field)
            field->update();
}

void QVRetimingController::update()
{
    QVViewControllerGroup::update();
    updateWidgetStates();
}

void QVRetimingController::setRowEnabled(QVViewController* label, QVViewController* field, bool on)
{
    for (QVViewController* c : {label, field}) {
        if (!c)
            continue;
        if (on)
            c->enable();
        else
            c->disable();
    }
}

// The first object's state decides for the rows; when its root has no simple retiming, they are
// left as they are.
void QVRetimingController::updateWidgetStates()
{
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel());
    if (!root || !QVRetimingUtil::CanRetimeSimple(root))
        return;
    // The speed row and the retime-frame row swap on this: remap 0 shows the speed and hides the
    // frame, another value does the reverse.
    const bool remapOff = QVRetimingUtil::GetTimeRemap(root) == 0;
    if (_pScaleRow && _pScaleRow->view())
        _pScaleRow->view()->setHidden(!remapOff);
    if (_pRetimeFrameGroup && _pRetimeFrameGroup->view())
        _pRetimeFrameGroup->view()->setHidden(remapOff);
    setRowEnabled(_pReverseLabel, _pReverseField, remapOff);
    setRowEnabled(_pEndConditionLabel, _pEndConditionField, remapOff);
    // The loop duration can be edited only with an end condition and no remap. Remap 0 with end
    // condition 0 disables the row, remap 0 with 2 enables it, and remap 1 disables it whatever
    // the end condition.
    if (_pLoopDurationField)
        setRowEnabled(_pLoopDurationLabel, _pLoopDurationField,
                      remapOff && QVRetimingUtil::GetEndCondition(root) != 0);
}

void QVRetimingController::channelChanged(QVChannelBase* changed, const CMTime& time, std::uint32_t qualifiers)
{
    QVViewControllerGroup::channelChanged(changed, time, qualifiers);
    auto* root = dynamic_cast<QVChannelObjectRoot*>(channel());
    if (!root || !changed)
        return;
    // An object without full retiming counts as not remapped, and its remap value is not read.
    const bool remapOff = !QVRetimingUtil::CanRetimeFull(root) || QVRetimingUtil::GetTimeRemap(root) == 0;
    const bool endConditionSet = QVRetimingUtil::CanRetimeSimple(root) && QVRetimingUtil::GetEndCondition(root) != 0;
    if (changed == QVRetimingUtil::GetTimeRemapChannel(root)) {
        // Runs first, so that the rows and the notification below follow the adjusted retiming.
        QVRetimingUtil::TimeRemapChanged(root);
        updateWidgetStates();
        // The retime-frame curve shows only while remapping.
        if (QVChannel* retimeFrame = QVRetimingUtil::GetRetimeFrameChannel(root)) {
            // Flag 2 hides the curve; the heading's reset sets it too when it switches the remap
            // off.
            if (remapOff)
                retimeFrame->setFlag(2, true);
            else
                retimeFrame->resetFlag(2);
        }
        // 0x1810 contains the 0x1800 that notify tests, so a controller that receives it as flags
        // updates.
        if (QVDocument* doc = rtcDocumentOf(root))
            doc->postNotification(0x1810);
    } else if (changed == QVRetimingUtil::GetEndConditionChannel(root)) {
        if (_pLoopDurationField)
            setRowEnabled(_pLoopDurationLabel, _pLoopDurationField, remapOff && endConditionSet);
    }
}

void QVRetimingController::notify(std::uint32_t flags)
{
    QVViewControllerGroup::notify(flags);
    // Either of the bits 0x1000 and 0x800 is enough: 0x1008 leads to an update, 0x800008 does not.
    if (flags & 0x1800)
        update();
}
