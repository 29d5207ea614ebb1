/*
 * Builds the inspector controls of one rig widget and keeps them in step with its current
 * snapshot. The constructors assemble a tree of controllers that owns the rows, while the members
 * hold plain pointers to those switched or re-pointed later. Value changes arrive through
 * channelChanged and notify; both lead to followCurrentSnapshot, which compares the widget's
 * snapshot with the remembered one, then re-binds the interpolation row, checks the snapshot rows
 * and sets what is on. Enabling also runs through updateEnableState, which overrides the base's
 * result by the document's edit mode; startEditMode asks the root to run it for the whole
 * inspector.
 */
#include <Talvex/UI/QVRigWidgetInspectorCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVRigBehavior.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVChannelEnumWithListController.h>
#include <Talvex/UI/QVRigEditWindowCtlr.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVChanParamControllers.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVKitViews.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelFlags.h>

#include <ui/View.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGSlider.h>

#include <algorithm>
#include <cmath>

namespace {

/// The heading's value control is this much narrower than the value column.
constexpr double kRigHeadingValueNarrowing = 70;
// The slider control is looked up by this name when a slider widget's controls are built, so this
// code needs no header of it.
constexpr const char* kRigWidgetSliderCtlrClass = "QVRigWidgetSliderCtlr";

// Switches a controller and its whole subtree, parent before children. Null is accepted, so
// callers can pass members that were not built. Turning a tree on reaches every descendant, so a
// row that has to stay off must be disabled after this call, as updateEnableState does with the
// edit-mode row.
void rigSetEnabledDeep(QVViewController* controller, bool on)
{
    if (!controller)
        return;
    if (on)
        controller->enable();
    else
        controller->disable();
    for (const auto& child : controller->controllers())
        rigSetEnabledDeep(child.get(), on);
}

/// The edit-mode row: a label and the button that starts edit mode.
class RigEditModeRow final : public QVViewController {
public:
    // The button's action holds the owner by reference, so the owner must outlive the button. That
    // fits the use here, since the row hangs in the owner's own tree of controllers.
    RigEditModeRow(YNBuildContext* context, QVRigWidgetInspectorCtlr& owner) : QVViewController(nullptr, context)
    {
        const double height = QVLabeledParamController::kRowHeight;
        setView(std::make_shared<ui::View>(
            ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, height)));
        _label = std::make_shared<QVLabelText>(ui::Rect(0, 2, YNBuildContext::kLabelWidth - 4, height - 4));
        _label->setStringValue(QVLocalizedString("Rig Widget Edit Mode Label").toUTF8());
        pView->addSubview(_label);
        _button = std::make_shared<WGButton>(ui::Rect(YNBuildContext::kLabelWidth, 1, 120, height - 2));
        _button->setTitle(QVLocalizedString("Rig Widget Edit Mode Button").toUTF8());
        _button->setAction([&owner](WGButton&) { owner.startEditMode(); });
        pView->addSubview(_button);
        _viewHeight = height;
    }
    WGButton* button() const { return _button.get(); }
    // This override and disable pass the state on to the button. It is a view and not a child
    // controller, so the walk of rigSetEnabledDeep would not reach it otherwise.
    void enable() override
    {
        QVViewController::enable();
        _button->setEnabled(true);
    }
    void disable() override
    {
        QVViewController::disable();
        _button->setEnabled(false);
    }
    // The label leaves a gap of 4 before the value column, and its width stops at zero. The button
    // starts at the column and is at most 120 wide: a column of 90 gives a button of 90, one of
    // 200 gives 120.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override
    {
        QVViewController::resizeColumnsLabelWidth(labelWidth, paramWidth);
        _label->setFrame(ui::Rect(0, 2, std::max(0.0, labelWidth - 4), _label->frame().height()));
        const ui::Rect b = _button->frame();
        _button->setFrame(ui::Rect(labelWidth, b.minY(), std::min(120.0, paramWidth), b.height()));
    }

private:
    std::shared_ptr<QVLabelText> _label;
    std::shared_ptr<WGButton> _button;
};

/// The nested form's folder: its heading carries the heading value control,
/// which hides with the rows when the folder closes.
class RigWidgetFolder final : public QVFolderGroupController {
public:
    using QVFolderGroupController::QVFolderGroupController;
    // Not owned: the heading holds the controller, and the inspector sets this pointer once the
    // folder exists. It stays null when there is no heading value.
    QVViewController* headingValue = nullptr;
    bool collapsed = false;
    // The heading stays in view when the folder closes, so the value control lying on it has to be
    // hidden separately. The height comes from the rows' frame in both directions: rows 88 high
    // report a change of -88 on closing and of 88 on reopening.
    void twiddle() override
    {
        collapsed = !collapsed;
        if (headingValue && headingValue->view())
            headingValue->view()->setHidden(collapsed);
        if (QVViewControllerGroup* rows = group(); rows && rows->view()) {
            const double height = rows->view()->frame().height();
            rows->view()->setHidden(collapsed);
            resizedSubview(rows, collapsed ? -height : height);
        }
    }
};

/// The label of a rigged channel's row: node.object.channel, the object
/// only when it is not the node itself (a filter, a behaviour).
KWString rigChannelRowLabel(QVChannelBase* target)
{
    // A channel Opacity of the node Box gives Box.Opacity; a channel Amount of the filter Blur on
    // that node gives Box.Blur.Amount. A missing node leaves its part empty but keeps the dot, so
    // a null target gives a single dot.
    QVObjectManipulator* object = target ? target->getObjectManipulator() : nullptr;
    QVSceneNode* node = object ? object->getSceneNode() : nullptr;
    std::string text = node ? node->getName().toUTF8() : std::string();
    text += ".";
    if (object && !dynamic_cast<QVSceneNode*>(object))
        text += object->getName().toUTF8() + ".";
    text += target ? target->getName().toUTF8() : std::string();
    return KWString(text);
}

/// The channel label a labelled row shows: its label controller, or, for
/// a heading that shows its folder's label in its place (a compound value's
/// row), that one.
QVChanLabelController* rigShownLabel(QVLabeledParamController& row)
{
    if (QVChanLabelController* own = row.labelController())
        return own;
    for (const auto& sub : row.controllers())
        if (auto* label = dynamic_cast<QVChanLabelController*>(sub.get()))
            return label;
    return nullptr;
}

/// The channel label of a snapshot row to relabel: the row's own when it
/// is a labelled row, else the first row of a group (a folder's heading).
QVChanLabelController* rigRowLabelToRelabel(QVViewController* row)
{
    if (!row)
        return nullptr;
    if (auto* labelled = dynamic_cast<QVLabeledParamController*>(row))
        return rigShownLabel(*labelled);
    if (row->controllers().empty())
        return nullptr;
    QVViewController* first = row->controllers().front().get();
    if (auto* labelled = dynamic_cast<QVLabeledParamController*>(first))
        return rigShownLabel(*labelled);
    // The first row may itself be a label controller. Anything else gives null, and the caller
    // then leaves the row's text as it is.
    return dynamic_cast<QVChanLabelController*>(first);
}

} // namespace

// --- Building -----------------------------------------------------------------------------

QVRigWidgetInspectorCtlr::QVRigWidgetInspectorCtlr(QVRigWidget* widget, bool isNested, YNBuildContext* context)
    : QVViewControllerGroup(widget ? widget->getRootChannel() : nullptr, context), _pWidget(widget),
      _isNested(isNested)
{
    // Without a widget the group stays empty and the row pointers stay null, which the later
    // updates test for.
    if (!widget)
        return;
    // Starting widths until the first resize; layOutHeadingValue reads both before this
    // constructor ends.
    _desiredLabelWidth = YNBuildContext::kLabelWidth;
    _paramWidth = YNBuildContext::kParamWidth;
    QVRigSnapshot* current = widget->getCurrentSnapshot();
    _pCurrSnapshot = current;
    _currSnapshotID = current ? current->getID() : 0;

    // These parts are built ahead of the value control but stand below it: the order in the form
    // comes from the addController calls further down.
    std::unique_ptr<QVViewController> editMode = newEditModeController(context);
    std::unique_ptr<QVViewControllerGroup> snapshots = newSnapshotControllers(context);
    std::unique_ptr<QVViewController> options;
    if (widget->getWidgetType() == QVRigWidget::kSlider)
        options = newSliderOptionsControllers(context);
    else if (widget->getWidgetType() == QVRigWidget::kPopUp)
        options = newPopUpOptionsControllers(context);

    QVChannelBase* bodyChannel = isNested ? static_cast<QVChannelBase*>(widget->getRootChannel())
                                          : static_cast<QVChannelBase*>(&widget->getObjectFolder());
    auto body = std::make_unique<QVViewControllerGroup>(bodyChannel, context);
    body->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    body->indent();
    // A null result means that this kind has no special control. The standard row is then made by
    // augmentUIWithChan, and the row it added last is taken as the value control. The test for an
    // empty group covers a channel that yields no row, where back() would be undefined.
    if (std::unique_ptr<QVViewController> value = newValueController(context)) {
        _pValueController = value.get();
        body->addController(std::move(value), true);
    } else if (QVChannelBase* channel = widget->getValueChannel()) {
        body->augmentUIWithChan(channel, context);
        if (!body->controllers().empty())
            _pValueController = body->controllers().back().get();
    }
    body->addController(std::move(editMode), true);
    body->addController(std::move(snapshots), true);
    if (options)
        body->addController(std::move(options), true);

    if (isNested) {
        auto heading = std::make_unique<QVFolderLabelController>(widget->getRootChannel(), context);
        heading->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth,
                                           QVLabeledParamController::kRowHeight));
        if (std::unique_ptr<QVViewController> value = newHeadingValueController(context)) {
            // The plain pointer is taken before the move gives the controller to the heading. The
            // view is put on the heading by hand, and layOutHeadingValue places it.
            _pHeadingValueController = value.get();
            heading->view()->addSubview(value->sharedView());
            heading->addController(std::move(value), false);
        }
        auto folder = std::make_unique<RigWidgetFolder>(std::move(heading), std::move(body), context);
        folder->headingValue = _pHeadingValueController;
        folder->setIsTargetingSubctlrChans(true, true);
        addController(std::move(folder), true);
        layOutHeadingValue();
    } else {
        auto heading = std::make_unique<QVFolderLabelController>(&widget->getObjectFolder(), context);
        heading->setCustomLabelString(widget->getName());
        heading->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth,
                                           heading->view()->frame().height()));
        auto folder = std::make_unique<QVFolderGroupController>(std::move(heading), std::move(body), context);
        folder->setIsTargetingSubctlrChans(true, true);
        addController(std::move(folder), true);
    }
    // Both value controls ignore the enable state of their channel, because updateEnableState of
    // this class decides it from the document's edit mode.
    if (_pValueController)
        _pValueController->setIgnoresChannelEnableState(true, true);
    if (_pHeadingValueController)
        _pHeadingValueController->setIgnoresChannelEnableState(true, true);
    setSnapshotRowsActive(_currSnapshotID != 0);
}

// The unnamed tag argument selects this overload. No edit-mode, snapshot or options rows are
// built, so their pointers stay null and followCurrentSnapshot leaves this form alone; update
// re-points the value control instead.
QVRigWidgetInspectorCtlr::QVRigWidgetInspectorCtlr(HUDForm, QVRigWidget* widget, YNBuildContext* context)
    : QVViewControllerGroup(widget ? widget->getRootChannel() : nullptr, context), _pWidget(widget), _isHUDForm(true)
{
    if (!widget)
        return;
    if (QVChannelBase* channel = widget->getValueChannel()) {
        augmentUIWithChan(channel, context);
        if (!controllers().empty()) {
            _pValueController = controllers().back().get();
            _pValueController->setIgnoresChannelEnableState(true, true);
        }
    }
    QVRigSnapshot* current = widget->getCurrentSnapshot();
    _pCurrSnapshot = current;
    _currSnapshotID = current ? current->getID() : 0;
}

// Defined here, where YNBuildContext is a complete type, which the unique_ptr member needs in
// order to delete it.
QVRigWidgetInspectorCtlr::~QVRigWidgetInspectorCtlr() = default;

std::unique_ptr<QVRigWidgetInspectorCtlr> QVRigWidgetInspectorCtlr::initHUDWithWidget(QVRigWidget* widget,
                                                                                      YNBuildContext* context)
{
    // make_unique cannot reach the private constructor, so the object is made with new and handed
    // to its owner at once.
    return std::unique_ptr<QVRigWidgetInspectorCtlr>(new QVRigWidgetInspectorCtlr(HUDForm{}, widget, context));
}

bool QVRigWidgetInspectorCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVRigWidgetInspectorCtlr" || QVViewControllerGroup::isKindOfClass(name);
}

// Null has two causes, a missing value channel or a kind without a special control. The
// constructor tells them apart by asking for the channel again.
std::unique_ptr<QVViewController> QVRigWidgetInspectorCtlr::newValueController(YNBuildContext* context)
{
    QVChannelBase* channel = _pWidget->getValueChannel();
    if (!channel)
        return nullptr;
    switch (_pWidget->getWidgetType()) {
    case QVRigWidget::kPopUp: return QVChannelEnumWithListController::make(channel, context);
    case QVRigWidget::kSlider:
        // The slider with its snapshot strip, when the program has it; else
        // the plain value row.
        if (std::unique_ptr<QVViewController> slider =
                QVControllerClasses::create(kRigWidgetSliderCtlrClass, channel, context))
            return slider;
        return std::make_unique<QVChanDoubleController>(channel, context);
    default: return nullptr; // the standard row of the value channel
    }
}

std::unique_ptr<QVViewController> QVRigWidgetInspectorCtlr::newHeadingValueController(YNBuildContext* context)
{
    QVChannelBase* channel = _pWidget->getValueChannel();
    if (!channel || !context)
        return nullptr;
    // The context belongs to the caller, so its two display flags are saved, switched off for this
    // compact control and put back straight after the call. Restoring them before the null test
    // keeps a failed creation from leaving them off for rows built later.
    const bool anim = context->shouldDisplayAnimIndicator();
    const bool menu = context->shouldDisplayParameterMenu();
    context->setShouldDisplayAnimIndicator(false);
    context->setShouldDisplayParameterMenu(false);
    std::unique_ptr<QVViewController> value = context->parameterControllerForChan(channel);
    context->setShouldDisplayAnimIndicator(anim);
    context->setShouldDisplayParameterMenu(menu);
    if (!value)
        return nullptr;
    // A number loses its slider in the heading.
    if (auto* number = dynamic_cast<QVChanDoubleController*>(value.get()); number && number->slider())
        number->slider()->setHidden(true);
    if (auto* labelled = dynamic_cast<QVLabeledParamController*>(value.get()))
        labelled->setIsLabelHidden(true);
    return value;
}

void QVRigWidgetInspectorCtlr::layOutHeadingValue()
{
    if (!_pHeadingValueController || !_pHeadingValueController->view())
        return;
    // The value column less 70 points, at the column's left edge, kept in
    // the middle of the heading as it grows.
    const double width = std::max(0.0, _paramWidth - kRigHeadingValueNarrowing);
    // A label column of 0 gives the control the whole width of its own view. A value column of 200
    // leaves it 130; one of 50 leaves 0, because the difference of -20 is clamped.
    _pHeadingValueController->resizeColumnsLabelWidth(0, width);
    ui::View* v = _pHeadingValueController->view();
    v->setFrame(ui::Rect(_desiredLabelWidth, 0, width, v->frame().height()));
}

std::unique_ptr<QVViewController> QVRigWidgetInspectorCtlr::newEditModeController(YNBuildContext* context)
{
    auto row = std::make_unique<RigEditModeRow>(context, *this);
    _pEditModeCtlr = row.get();
    row->setIgnoresChannelEnableState(true, true);
    // Edit mode needs a current snapshot to edit and a value channel that is not disabled.
    // followCurrentSnapshot repeats this test when the snapshot changes.
    if (_pWidget->getCurrentSnapshot() && valueChannelEnabled())
        row->enable();
    else
        row->disable();
    return row;
}

// The row's class is local to this source, so the header keeps a general controller pointer and
// the cast recovers the row. The HUD form has no such row and gives null.
WGButton* QVRigWidgetInspectorCtlr::editModeButton() const
{
    auto* row = dynamic_cast<RigEditModeRow*>(_pEditModeCtlr);
    return row ? row->button() : nullptr;
}

std::unique_ptr<QVViewControllerGroup> QVRigWidgetInspectorCtlr::newSnapshotControllers(YNBuildContext* context)
{
    auto group = std::make_unique<QVViewControllerGroup>(nullptr, context);
    group->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    // Kept as a plain pointer: the constructor moves the returned group into the body, which owns
    // it from then on.
    _pSnapshotControllers = group.get();
    populateSnapshotsGroupController(*group, context);
    return group;
}

void QVRigWidgetInspectorCtlr::populateSnapshotsGroupController(QVViewControllerGroup& group, YNBuildContext* context)
{
    _rowBehaviorIDs.clear();
    QVScene* scene = _pWidget->getScene();
    for (std::uint32_t id : _pWidget->getRigBehaviorIDs()) {
        // Every ID is recorded, also one that gets no row. If the widget lists 7, 9 and 12 and 9
        // is gone from the scene, there are two rows but three recorded IDs, so the comparison in
        // removeUnregisteredRigControllers still finds the lists equal and does not rebuild each
        // time.
        _rowBehaviorIDs.push_back(id);
        // A registered behaviour the scene no longer holds gets no row.
        auto* behavior = scene ? dynamic_cast<QVRigBehavior*>(scene->getObject(id)) : nullptr;
        QVChannelBase* target = behavior ? behavior->getChanBase() : nullptr;
        if (!target)
            continue;
        // The count tells whether a row was really added. Without this test, back() would give the
        // previous behaviour's row, which would then get the wrong label, or would be undefined on
        // an empty group.
        const std::size_t before = group.controllers().size();
        group.augmentUIWithChan(target, context);
        if (group.controllers().size() == before)
            continue;
        if (QVChanLabelController* label = rigRowLabelToRelabel(group.controllers().back().get())) {
            label->setCustomLabelString(rigChannelRowLabel(target));
            label->update();
        }
    }
}

std::unique_ptr<QVViewController> QVRigWidgetInspectorCtlr::newSliderOptionsControllers(YNBuildContext* context)
{
    QVChannelFolder* folder = _pWidget->getOptionsFolder();
    if (!folder)
        return nullptr;
    auto rows = std::make_unique<QVViewControllerGroup>(folder, context);
    rows->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    rows->indent();
    rows->augmentUIWithFolder(folder, context);
    // The interpolation channel belongs to a snapshot and not to the options folder, so its row is
    // added separately. It is built on the first snapshot's channel, and bindInterpolation then
    // moves it to the current snapshot or turns it off. With no snapshots there is no row, and the
    // pointer stays null.
    if (!_pWidget->getSnapshots().empty()) {
        QVRigSnapshot& first = *_pWidget->getSnapshots().front();
        const std::size_t before = rows->controllers().size();
        rows->augmentUIWithChan(&first.getInterpolationChannel(), context);
        if (rows->controllers().size() > before) {
            _pInterpolationCtlr = rows->controllers().back().get();
            _pInterpolationCtlr->setIgnoresChannelEnableState(true, true);
            _interpolationSnapshotID = first.getID();
            bindInterpolation(_pWidget->getCurrentSnapshot());
        }
    }
    auto heading = std::make_unique<QVFolderLabelController>(folder, context);
    auto options = std::make_unique<QVFolderGroupController>(std::move(heading), std::move(rows), context);
    options->setIsTargetingSubctlrChans(true, true);
    return options;
}

// Built like the slider's options but without an interpolation row, so _pInterpolationCtlr stays
// null and bindInterpolation returns at once for a pop-up.
std::unique_ptr<QVViewController> QVRigWidgetInspectorCtlr::newPopUpOptionsControllers(YNBuildContext* context)
{
    QVChannelFolder* folder = _pWidget->getOptionsFolder();
    if (!folder)
        return nullptr;
    auto rows = std::make_unique<QVViewControllerGroup>(folder, context);
    rows->view()->setFrame(ui::Rect(0, 0, YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, 0));
    rows->indent();
    rows->augmentUIWithFolder(folder, context);
    auto heading = std::make_unique<QVFolderLabelController>(folder, context);
    auto options = std::make_unique<QVFolderGroupController>(std::move(heading), std::move(rows), context);
    options->setIsTargetingSubctlrChans(true, true);
    return options;
}

// --- State --------------------------------------------------------------------------------

QVRigSnapshot* QVRigWidgetInspectorCtlr::currentSnapshot() const
{
    // Looked up by ID instead of returning the remembered pointer, which may refer to a snapshot
    // that has since been removed. An ID of 0 stands for no snapshot.
    return _pWidget && _currSnapshotID ? _pWidget->getSnapshotWithID(_currSnapshotID) : nullptr;
}

QVRigSnapshot* QVRigWidgetInspectorCtlr::interpolationSnapshot() const
{
    return _pWidget && _interpolationSnapshotID && _pInterpolationCtlr
               ? _pWidget->getSnapshotWithID(_interpolationSnapshotID)
               : nullptr;
}

QVDocument* QVRigWidgetInspectorCtlr::document() const
{
    QVScene* scene = _pWidget ? _pWidget->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

bool QVRigWidgetInspectorCtlr::valueChannelEnabled() const
{
    QVChannelBase* value = _pWidget ? _pWidget->getValueChannel() : nullptr;
    // A missing value channel counts as disabled, so callers need no null test of their own.
    return value && !value->testFlag(kQVChannelFlagDisabled);
}

// With snapshots 3 and 5 and none current, the row ends up on the channel of 3 and disabled, while
// the remembered ID is 0, so interpolationSnapshot gives null and not 3.
void QVRigWidgetInspectorCtlr::bindInterpolation(QVRigSnapshot* snapshot)
{
    if (!_pInterpolationCtlr)
        return;
    if (snapshot) {
        _pInterpolationCtlr->repointChannel(&snapshot->getInterpolationChannel(), true);
        _interpolationSnapshotID = snapshot->getID();
        rigSetEnabledDeep(_pInterpolationCtlr, true);
        return;
    }
    // Unbound: the row stays on a snapshot that exists (a slider always has
    // one) so that it never reads a channel that went away, and is off.
    _interpolationSnapshotID = 0;
    if (!_pWidget->getSnapshots().empty())
        _pInterpolationCtlr->repointChannel(&_pWidget->getSnapshots().front()->getInterpolationChannel(), true);
    rigSetEnabledDeep(_pInterpolationCtlr, false);
}

void QVRigWidgetInspectorCtlr::setSnapshotRowsActive(bool active)
{
    if (!_pSnapshotControllers)
        return;
    // Inactive rows have to ignore their channels' state, or a later enable update could turn them
    // on again. For active rows this is lifted first, so that updateEnableState can take the state
    // from the channels.
    _pSnapshotControllers->setIgnoresChannelEnableState(!active, true);
    if (active)
        _pSnapshotControllers->updateEnableState();
    else
        rigSetEnabledDeep(_pSnapshotControllers, false);
}

void QVRigWidgetInspectorCtlr::followCurrentSnapshot()
{
    if (!_pWidget || _isHUDForm)
        return;
    QVRigSnapshot* now = _pWidget->getCurrentSnapshot();
    const std::uint32_t nowID = now ? now->getID() : 0;
    // The interpolation row must never keep a snapshot that went away.
    if (_pInterpolationCtlr && _interpolationSnapshotID && !_pWidget->getSnapshotWithID(_interpolationSnapshotID))
        bindInterpolation(nullptr);
    // The pointer is compared as well as the ID, so a snapshot made anew under the same ID counts
    // as a change and the interpolation row moves to the new object's channel.
    if (nowID == _currSnapshotID && now == _pCurrSnapshot)
        return;
    _pWidget->setActiveSnapshot(nowID, true);
    bindInterpolation(now);
    // The rows are checked before they are switched. A rebuild sets its new rows by
    // currentSnapshot, which still goes by the old ID at this point, so the next call has to
    // follow to set them for the new snapshot.
    removeUnregisteredRigControllers();
    setSnapshotRowsActive(now != nullptr);
    if (_pEditModeCtlr) {
        if (now && valueChannelEnabled())
            _pEditModeCtlr->enable();
        else
            _pEditModeCtlr->disable();
    }
    // Remembered last, once the rows have been brought in line; the next call compares against
    // these two.
    _pCurrSnapshot = now;
    _currSnapshotID = nowID;
}

void QVRigWidgetInspectorCtlr::channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers)
{
    // The snapshot is followed before the base call, so that the base handles the change with the
    // rows already bound to the current snapshot.
    if (_pWidget && channel && channel == _pWidget->getValueChannel())
        followCurrentSnapshot();
    QVViewControllerGroup::channelChanged(channel, time, qualifiers);
}

// Flags with none of the low four bits set, such as 0x10, skip the snapshot check but still go to
// the base.
void QVRigWidgetInspectorCtlr::notify(std::uint32_t flags)
{
    // A value moved elsewhere (the canvas, a row below, undo) reaches the
    // widget's rows as a notification.
    if (_pWidget && (flags & 0xf))
        followCurrentSnapshot();
    QVViewControllerGroup::notify(flags);
}

void QVRigWidgetInspectorCtlr::update()
{
    if (_isHUDForm && _pWidget && _pValueController) {
        // A widget's value channel is replaced when its kind changes.
        QVChannelBase* value = _pWidget->getValueChannel();
        // Re-pointed ahead of the base update, so that the refresh works on the new channel. While
        // the widget has no value channel, the control keeps the one it had.
        if (value && _pValueController->associatedChannel() != value)
            _pValueController->repointChannel(value, true);
    }
    QVViewControllerGroup::update();
}

// The IDs are compared in order: going from 4, 7 to 4, 9 or to 7, 4 rebuilds the rows, while an
// equal list returns at once. followCurrentSnapshot calls this after a change of snapshot.
void QVRigWidgetInspectorCtlr::removeUnregisteredRigControllers()
{
    if (!_pWidget || !_pSnapshotControllers)
        return;
    // The rows were built for a list of behaviours; one channel unrigged and
    // another rigged keeps the count but not the list.
    if (_rowBehaviorIDs == _pWidget->getRigBehaviorIDs())
        return;
    // The rows go, but the group itself stays in the form, so _pSnapshotControllers remains valid
    // and the new rows appear in the same place.
    while (!_pSnapshotControllers->controllers().empty())
        _pSnapshotControllers->removeController(_pSnapshotControllers->controllers().back().get());
    // The context is held by a member so that it outlives this call. The rows of an earlier
    // rebuild are removed above, before the context they were built with is replaced here.
    _rebuildContext = std::make_unique<YNBuildContext>(false, KWString("org.plexa.Talvex"));
    _rebuildContext->setIsRoot(true);
    _rebuildContext->setDelegate(delegate());
    populateSnapshotsGroupController(*_pSnapshotControllers, _rebuildContext.get());
    // New rows know nothing of earlier resizes, so they get the remembered column widths before
    // the group is stacked again.
    _pSnapshotControllers->resizeColumnsLabelWidth(_desiredLabelWidth, _paramWidth);
    _pSnapshotControllers->restack();
    setSnapshotRowsActive(currentSnapshot() != nullptr);
}

void QVRigWidgetInspectorCtlr::updateEnableState()
{
    // The base runs first because the code below overrides what it sets for the edit-mode row and
    // the two value controls.
    QVViewControllerGroup::updateEnableState();
    if (!_pWidget)
        return;
    QVDocument* doc = document();
    // The test is for the document and not for this widget, so while one widget is being edited
    // the inspectors of the others lose these controls too.
    if (doc && doc->editModeWidget()) {
        // Some widget of the document is in edit mode (whichever).
        rigSetEnabledDeep(_pEditModeCtlr, false);
        rigSetEnabledDeep(_pValueController, false);
        rigSetEnabledDeep(_pHeadingValueController, false);
        return;
    }
    rigSetEnabledDeep(_pEditModeCtlr, true);
    rigSetEnabledDeep(_pValueController, true);
    rigSetEnabledDeep(_pHeadingValueController, true);
    // This has to come after the deep enable above, which would otherwise turn the row on again.
    // Without a snapshot there is nothing to edit.
    if (_pEditModeCtlr && !currentSnapshot())
        _pEditModeCtlr->disable();
}

void QVRigWidgetInspectorCtlr::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    // The widths are stored for later rebuilds of the snapshot rows. The heading value is laid out
    // after the base call, so that its own narrower width is the one that remains.
    _desiredLabelWidth = labelWidth;
    _paramWidth = paramWidth;
    QVViewControllerGroup::resizeColumnsLabelWidth(labelWidth, paramWidth);
    layOutHeadingValue();
}

void QVRigWidgetInspectorCtlr::startEditMode()
{
    if (!_pWidget)
        return;
    // Edit mode starts before the refresh below, because updateEnableState reads the document's
    // edit-mode widget.
    QVRigEditWindowCtlr::startEditModeForWidget(_pWidget);
    if (_pEditModeCtlr)
        _pEditModeCtlr->disable();
    // The refresh starts at the root, so that controllers of other widgets in the same inspector
    // can react too. Without a root, this widget's edit-mode row has at least been switched off
    // above.
    if (QVViewController* root = rootCtlr())
        root->updateEnableState();
}
