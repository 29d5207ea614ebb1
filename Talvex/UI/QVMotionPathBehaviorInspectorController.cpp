/*
 * Builds one inspector page for a set of motion path behaviours and keeps its rows in step with
 * the path shape and speed mode. State travels through the channels: applyShapeVisibility and
 * applySpeedState write flags on them, and updateHideShowState and updateEnableState then bring
 * the rows in line, so the flags have to be written first. Row edits arrive in channelChanged,
 * while notify looks at what the document's notification manager has recorded as modified. A new
 * shape seen in either place runs didSetShape, marks the page for release and posts 0x80000.
 */
#include <Talvex/UI/QVMotionPathBehaviorInspectorController.h>

#include <Talvex/UI/QVSmallParamControllers.h>

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVMotionPathBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <ui/View.h>

#include <algorithm>
#include <vector>

namespace {

/// The inspector hides a row whose channel carries this flag.
constexpr std::uint64_t mpPageKInspectorHidden = 0x400000;
/// Channels that take no part in the current speed mode.
constexpr std::uint64_t mpPageKInactive = 0x10000;
constexpr int mpPageKCustomSpeed = 7;

// A channel that is no QVChannel reads as 0, just like a real value of 0. Only the value at time
// zero is read, so later keyframes have no say in the shape or speed mode.
int mpPageValueAtZero(QVChannelBase& channel)
{
    auto* c = dynamic_cast<QVChannel*>(&channel);
    return c ? c->getValueAsInt(kCMTimeZero) : 0;
}

// Walks from behaviour to node, scene and document and gives null as soon as one link is missing,
// so callers must test the result.
QVDocument* mpPageDocumentOf(QVBehavior* b)
{
    QVSceneNode* node = b ? b->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

// Without a document or a notification manager the answer is false, so true also proves that the
// document exists; notify relies on this.
bool mpPageWasModified(QVDocument* document, const QVChannelBase& channel)
{
    QVNotificationManager* manager = document ? document->getNotificationManager() : nullptr;
    return manager && manager->wasChannelModified(&channel);
}

} // namespace

// A channel that applyShapeVisibility reveals for one shape must be in this list too, or it would
// not be hidden again for the others.
std::vector<QVChannelBase*> QVMotionPathBehaviorInspectorController::shapeChannels(QVMotionPathBehavior& b)
{
    return {&b.getPathTypeChannel(),      &b.getCircleRadiusChannel(), &b.getRectSizeChannel(),
            &b.getWaveStartChannel(),     &b.getWaveEndChannel(),      &b.getWaveAmplitudeChannel(),
            &b.getWaveFrequencyChannel(), &b.getWavePhaseChannel(),    &b.getWaveDampingChannel(),
            &b.getShapeRefChannel(),      &b.getOffsetChannel(),       &b.getTransformChannel(),
            &b.getOpenPathChannel(),      &b.getClosedPathChannel()};
}

// Hides all fourteen shape channels first and then reveals those of the current shape, so nothing
// stays visible from the shape before. With shape 2 the circle radius and the offset end up shown
// and the other twelve hidden; a value outside 0 to 5 leaves them all hidden.
void QVMotionPathBehaviorInspectorController::applyShapeVisibility(QVMotionPathBehavior& b)
{
    for (QVChannelBase* c : shapeChannels(b))
        c->setFlag(mpPageKInspectorHidden, true);
    auto show = [](std::initializer_list<QVChannelBase*> rows) {
        for (QVChannelBase* c : rows)
            c->setFlag(mpPageKInspectorHidden, false);
    };
    switch (mpPageValueAtZero(b.getPathShapeChannel())) {
    case 0: show({&b.getPathTypeChannel(), &b.getOpenPathChannel()}); break;
    case 1: show({&b.getPathTypeChannel(), &b.getClosedPathChannel()}); break;
    case 2: show({&b.getCircleRadiusChannel(), &b.getOffsetChannel()}); break;
    case 3: show({&b.getRectSizeChannel(), &b.getOffsetChannel()}); break;
    case 4:
        show({&b.getWaveStartChannel(), &b.getWaveEndChannel(), &b.getWaveAmplitudeChannel(),
              &b.getWaveFrequencyChannel(), &b.getWavePhaseChannel(), &b.getWaveDampingChannel()});
        break;
    case 5: show({&b.getShapeRefChannel(), &b.getOffsetChannel(), &b.getTransformChannel()}); break;
    default: break;
    }
}

bool QVMotionPathBehaviorInspectorController::applySpeedState(QVMotionPathBehavior& b, bool flagOthers)
{
    const bool custom = mpPageValueAtZero(b.getSpeedChannel()) == mpPageKCustomSpeed;
    // The custom speed channel's own enabled state is the memory of the last mode applied, so it
    // is read before enable() below overwrites it. Going from speed 7 to 2, it is still enabled
    // while custom is false, which makes changes true.
    const bool changes = b.getCustomSpeedChannel().isEnabled() != custom;
    // With flagOthers the state is written even if the mode is unchanged, which lets a new page
    // bring the flags in line when the enabled state already fits.
    if (!flagOthers && !changes)
        return false;
    b.getCustomSpeedChannel().enable(custom, false);
    b.getCustomSpeedChannel().setFlag(mpPageKInactive, !custom);
    b.enableCustomSpeed(custom);
    for (QVChannelBase* c : {static_cast<QVChannelBase*>(&b.getFrequencyChannel()),
                             static_cast<QVChannelBase*>(&b.getFrequencyModeChannel()),
                             static_cast<QVChannelBase*>(&b.getEndConditionChannel())}) {
        c->enable(!custom, false);
        if (flagOthers)
            c->setFlag(mpPageKInactive, custom);
    }
    return changes;
}

QVMotionPathBehaviorInspectorController::QVMotionPathBehaviorInspectorController(
    const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
    setSupervisor(this);
}

// The supervisor was set as a bare pointer to this page, so it is withdrawn before the page goes.
QVMotionPathBehaviorInspectorController::~QVMotionPathBehaviorInspectorController() { setSupervisor(nullptr); }

std::unique_ptr<QVMotionPathBehaviorInspectorController>
QVMotionPathBehaviorInspectorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    if (behaviors.empty())
        return nullptr;
    // Every entry is tested before anything is built, which is what makes the static_casts below
    // valid; a null entry fails the cast and is refused too.
    for (QVBehavior* b : behaviors)
        if (!dynamic_cast<QVMotionPathBehavior*>(b))
            return nullptr;
    auto* first = static_cast<QVMotionPathBehavior*>(behaviors.front());
    std::unique_ptr<QVMotionPathBehaviorInspectorController> page(new QVMotionPathBehaviorInspectorController(behaviors));
    page->setPageBehavior(first);
    page->buildUI(first);
    for (std::size_t i = 0; i < behaviors.size(); ++i) {
        auto* b = static_cast<QVMotionPathBehavior*>(behaviors[i]);
        if (i > 0) {
            // The rows were built from the first behaviour; each further one adds its root channel
            // to the top-level rows that have a channel. After one refusal the remaining rows are
            // skipped and the page is dropped.
            bool taken = true;
            for (const auto& row : page->controllers())
                if (taken && row->channel())
                    taken = row->addOrResetAssociatedChannel(b->getRootChannel(), true, false, true);
            if (!taken)
                return nullptr;
        }
        applySpeedState(*b, true);
        applyShapeVisibility(*b);
    }
    page->updateHideShowState();
    page->updateEnableState();
    page->didBuildUI();
    return page;
}

std::vector<QVMotionPathBehavior*> QVMotionPathBehaviorInspectorController::motionPaths() const
{
    std::vector<QVMotionPathBehavior*> out;
    if (behaviors())
        for (QVBehavior* b : *behaviors())
            if (auto* m = dynamic_cast<QVMotionPathBehavior*>(b))
                out.push_back(m);
    return out;
}

void QVMotionPathBehaviorInspectorController::buildUI(QVMotionPathBehavior* b)
{
    if (!b)
        return;
    YNBuildContext* context = pageContext();
    auto heading = std::make_unique<QVLabeledParamController>(b->getRootChannel(), context);
    auto group = std::make_unique<QVViewControllerGroup>(b->getRootChannel(), context);
    group->augmentUIWithFolder(b->getRootChannel(), context);
    // The path's points: one row per control point of its position.
    if (QVChannelBase* position = b->getPositionChannel()) {
        auto points = QVMotionPathVerticesController::make(position, context);
        // Ownership moves to the group on the next line, so this plain pointer is good only as
        // long as the group keeps the controller.
        _pVerticesController = points.get();
        group->addController(std::move(points), true);
    }
    addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(group), context), true);
}

void QVMotionPathBehaviorInspectorController::updateHideShowState()
{
    QVBehaviorInspectorController::updateHideShowState();
    // The behaviour's rows sit in the group of the folder below the heading.
    for (const auto& child : controllers())
        if (auto* folder = dynamic_cast<QVFolderGroupController*>(child.get()); folder && folder->group())
            folder->group()->updateHideShowState();
    // The points' list stands for the position, which never has a row of
    // its own (its channel stays hidden): the list follows only the shape's
    // inspector hide flag.
    QVChannelBase* position = _pVerticesController ? _pVerticesController->channel() : nullptr;
    ui::View* list = _pVerticesController ? _pVerticesController->view() : nullptr;
    if (position && list) {
        const bool hide = position->testFlag(mpPageKInspectorHidden);
        if (list->isHidden() != hide) {
            list->setHidden(hide);
            if (auto* group = dynamic_cast<QVViewControllerGroup*>(_pVerticesController->parentController()))
                group->restack();
        }
    }
}

// The position is told of the coming change before setShape runs, and each behaviour follows its
// own shape value. The rows are refreshed once, after the loop, when all flags are final.
void QVMotionPathBehaviorInspectorController::didSetShape()
{
    for (QVMotionPathBehavior* b : motionPaths()) {
        if (QVChannelBase* position = b->getPositionChannel())
            position->willBeModified(1);
        applyShapeVisibility(*b);
        b->setShape();
    }
    updateHideShowState();
}

void QVMotionPathBehaviorInspectorController::channelChanged(QVChannelBase* channel, QVViewControllerGroup*,
                                                            const CMTime&, std::uint32_t)
{
    auto* b = dynamic_cast<QVMotionPathBehavior*>(behavior());
    if (!b || !channel)
        return;
    QVDocument* document = mpPageDocumentOf(b);
    auto post = [document](std::uint32_t flags) {
        if (document)
            document->postNotification(flags);
    };
    bool modeChanged = false;
    if (channel == &b->getSpeedChannel()) {
        for (QVMotionPathBehavior* each : motionPaths()) {
            // applySpeedState stands on the left of || so that it runs for each behaviour; the
            // other way round, the first change would short-circuit the rest and leave them in the
            // old mode.
            modeChanged = applySpeedState(*each, false) || modeChanged;
            post(0x8000);
        }
        updateEnableState();
    }
    // A shape edit ends here with its own notification, so the closing post(8) is not sent for it.
    if (channel == &b->getPathShapeChannel()) {
        didSetShape();
        delayedRelease();
        post(0x80000);
        return;
    }
    if (channel == &b->getPathTypeChannel())
        for (QVMotionPathBehavior* each : motionPaths()) {
            if (QVChannelBase* position = each->getPositionChannel())
                position->willBeModified(1);
            each->setInterpolation();
        }
    if (modeChanged)
        post(0x20000);
    post(8);
}

void QVMotionPathBehaviorInspectorController::notify(std::uint32_t flags)
{
    auto* b = dynamic_cast<QVMotionPathBehavior*>(behavior());
    QVDocument* document = mpPageDocumentOf(b);
    if (b && (flags & 0x1000000) && b->getPositionChannel() && mpPageWasModified(document, *b->getPositionChannel())) {
        delayedRelease();
        document->postNotification(0x80000);
        return;
    }
    if (b && (flags & (0x4 | 0x8)) && document && document->getNotificationManager()) {
        if (b->getPositionChannel() && mpPageWasModified(document, *b->getPositionChannel()) && _pVerticesController)
            _pVerticesController->updateLockFlags();
        // Takes the same steps as a shape edit in channelChanged, for a modification found through
        // the manager's record. The page is then due to be replaced, so the base class is passed
        // over.
        if (mpPageWasModified(document, b->getPathShapeChannel())) {
            didSetShape();
            delayedRelease();
            document->postNotification(0x80000);
            return;
        }
    }
    QVBehaviorInspectorController::notify(flags);
}
