/*
 * Builds the inspector pages of two text sequence behaviours. Each factory accepts exactly one
 * behaviour of its own type, fills the page through helperInitWithBehavior(), then refreshes
 * visibility and enabled state before didBuildUI(). Both pages stack the behaviour's channels, an
 * add/remove row and then the controls or parameters folder, all under one heading added by
 * sequencePageAppend(). The TXOldSequenceBHController page also watches two menu channels that
 * decide which parameters apply; when one changes, it calls delayedRelease() and notifies the
 * document instead of editing its rows.
 */
#include <Letterloom/UI/TXSequenceBHController.h>

#include <Letterloom/UI/TXAddRemoveChanController.h>

#include <Letterloom/TXSequenceBehavior.h>
#include <Letterloom/TXSequenceParams.h>
#include <Letterloom/TXTextSequenceBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVAddRemoveChanCtlr.h>

#include <paneline/QVChanLabelController.h>
#include <paneline/QVFolderGroupController.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelRef.h>

namespace {

/// The label and control of the add/remove row side by side.
std::unique_ptr<QVViewControllerGroup> sequencePageAddRemoveRow(std::unique_ptr<QVViewController> control,
                                                                YNBuildContext* context)
{
    auto row = std::make_unique<QVViewControllerGroup>(nullptr, context);
    auto label = std::make_unique<QVChanLabelController>(nullptr, context);
    label->setCustomLabelString(QVLocalizedString(KWString("Text Sequence Behavior Add Remove Property")));
    label->update();
    row->addController(std::move(label), true);
    // Without a control the row holds the label alone.
    if (control)
        row->addController(std::move(control), true);
    return row;
}

// Walks from behaviour to node to scene to document and gives null as soon as one link is missing,
// as for a behaviour not placed in a scene; callers have to test the result.
QVDocument* sequencePageDocumentOf(QVBehavior* behavior)
{
    QVSceneNode* node = behavior ? behavior->getSceneNode() : nullptr;
    QVScene* scene = node ? node->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

/// Appends heading and rows as one folder; folded when the behaviour's
/// folder is. Answers whether it was folded.
bool sequencePageAppend(QVViewController& page, QVChannelBase* root, std::unique_ptr<QVViewControllerGroup> rows,
                        YNBuildContext* context)
{
    // The fold flag is read here, at the time of the call, so a caller that cleared it for its
    // layout must have put it back before.
    auto* folder = dynamic_cast<QVChannelFolder*>(root);
    const bool folded = folder && folder->testFoldFlag(kQVFoldFlagDisplayState);
    if (folded)
        rows->setIsCollapsed(true);
    auto heading = std::make_unique<QVLabeledParamController>(root, context);
    page.addController(std::make_unique<QVFolderGroupController>(std::move(heading), std::move(rows), context), true);
    return folded;
}

} // namespace

// --- Sequence-text behaviour ------------------------------------------------------------------------

TXSequenceBHController::TXSequenceBHController(const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

TXSequenceBHController::~TXSequenceBHController() = default;

std::unique_ptr<TXSequenceBHController> TXSequenceBHController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    if (behaviors.size() != 1)
        return nullptr;
    // A null entry in the list fails this cast as well, so it needs no test of its own.
    auto* behavior = dynamic_cast<TXSequenceBehavior*>(behaviors.front());
    if (!behavior || !behavior->getRootChannel())
        return nullptr;
    std::unique_ptr<TXSequenceBHController> page(new TXSequenceBHController(behaviors));
    page->helperInitWithBehavior(behavior, page->pageContext());
    QVBehaviorPtrList all(behaviors.begin(), behaviors.end());
    // The helper has altered and restored the hidden flag of the Controls folder by now; the flags
    // are brought up to date once more before the page reads its show and hide state.
    behavior->updateHiddenFlags(all);
    page->updateHideShowState();
    page->updateEnableState();
    page->didBuildUI();
    return page;
}

void TXSequenceBHController::helperInitWithBehavior(TXSequenceBehavior* behavior, YNBuildContext* context)
{
    if (!behavior)
        return;
    QVBehaviorPtrList one{behavior};
    // Has to come before the Controls folder's hidden flag is sampled below, so that the sample is
    // the current value and not a stale one.
    behavior->updateHiddenFlags(one);
    setPageBehavior(behavior);
    QVChannelBehaviorRoot* root = behavior->getRootChannel();
    auto* folder = dynamic_cast<QVChannelFolder*>(static_cast<QVChannelBase*>(root));
    // Without a folder the page stays without rows, and _rows and _addRemove are not set here; the
    // factory still returns the page.
    if (!folder)
        return;
    // The kit lays the behaviour's channels out without its Controls
    // folder, which comes after the add/remove row.
    const bool folded = folder->testFoldFlag(kQVFoldFlagDisplayState);
    // Cleared only while augmentUIWithFolder() runs, so that the folder is laid out as an open
    // one. The flag goes back before sequencePageAppend(), which reads it to collapse the finished
    // rows.
    folder->resetFoldFlag(kQVFoldFlagDisplayState);
    QVChannelFolder* controls = behavior->getControlsFolder();
    // Remembers whether the folder was hidden on its own account. Only a folder that was visible
    // is shown again after the layout; one the behaviour had hidden keeps its flag.
    const bool controlsHidden = controls && controls->testFlag(kQVChannelFlagHidden);
    if (controls)
        controls->setFlag(kQVChannelFlagHidden, true);
    auto rows = std::make_unique<QVViewControllerGroup>(root, context);
    rows->indent();
    rows->augmentUIWithFolder(root, context);
    if (folded)
        folder->setFoldFlag(kQVFoldFlagDisplayState);
    if (controls && !controlsHidden)
        controls->resetFlag(kQVChannelFlagHidden);
    // A null context counts as not being the HUD.
    auto addRemove = std::make_unique<QVAddRemoveChanCtlr>(behavior, context && context->isHUD());
    // The plain pointer is taken before the move: the row owns the controller from here on, and
    // _addRemove merely refers to it. The same goes for _rows below.
    _addRemove = addRemove.get();
    rows->addController(sequencePageAddRemoveRow(std::move(addRemove), context), true);
    if (controls)
        rows->augmentUIWithChan(controls, context);
    _rows = rows.get();
    _didTwiddle = sequencePageAppend(*this, root, std::move(rows), context);
}

// --- First-generation sequence behaviour ------------------------------------------------------------

TXOldSequenceBHController::TXOldSequenceBHController(const std::vector<QVBehavior*>& behaviors)
    : QVBehaviorInspectorController(behaviors, true)
{
}

TXOldSequenceBHController::~TXOldSequenceBHController() = default;

std::unique_ptr<TXOldSequenceBHController>
TXOldSequenceBHController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    // The emptiness test has to stand first, since front() on an empty vector is undefined.
    if (behaviors.empty() || !behaviors.front() || !behaviors.front()->getRootChannel() || behaviors.size() != 1)
        return nullptr;
    auto* behavior = dynamic_cast<TXTextSequenceBehavior*>(behaviors.front());
    if (!behavior)
        return nullptr;
    std::unique_ptr<TXOldSequenceBHController> page(new TXOldSequenceBHController(behaviors));
    page->helperInitWithBehavior(behavior, page->pageContext());
    page->updateHideShowState();
    page->updateEnableState();
    page->didBuildUI();
    return page;
}

// Sets the channels' flags from two menus, both read at time zero. A menu value outside the
// handled range leaves the flags it governs as they were, and missing channels are passed over.
void TXOldSequenceBHController::showHideChannels(TXTextSequenceBehavior& behavior)
{
    const TXSequenceParams& params = behavior.getParams();
    if (QVChannelEnum* select = params.getSelectChan()) {
        const int value = select->getValueAsInt(kCMTimeZero);
        if (value >= 0 && value <= 4)
            for (QVChannelBase* channel : {static_cast<QVChannelBase*>(params.getStartChan()),
                                           static_cast<QVChannelBase*>(params.getEndChan())})
                if (channel)
                    channel->setFlag(kQVChannelFlagHidden, value != 4);
    }
    if (QVChannelEnum* offsetBehavior = params.getOffsetBehaviorChan()) {
        const int value = offsetBehavior->getValueAsInt(kCMTimeZero);
        if (value >= 0 && value <= 5) {
            if (QVChannelBase* offset = params.getOffsetChan())
                offset->setFlag(kQVChannelFlagHidden, value != 5);
            // Repeat is greyed out rather than hidden. With value 5 the offset is visible and
            // repeat disabled; with 0 to 4 the offset is hidden and repeat enabled.
            if (QVChannelBase* repeat = params.getRepeatChan())
                repeat->setFlag(kQVChannelFlagDisabled, value == 5);
        }
    }
}

void TXOldSequenceBHController::helperInitWithBehavior(TXTextSequenceBehavior* behavior, YNBuildContext* context)
{
    if (!behavior)
        return;
    setPageBehavior(behavior);
    _sequenceBH = behavior;
    // Runs before any row exists, because the rows are built from the flags it sets.
    showHideChannels(*behavior);
    QVChannelBehaviorRoot* root = behavior->getRootChannel();
    auto* folder = dynamic_cast<QVChannelFolder*>(static_cast<QVChannelBase*>(root));
    if (!folder)
        return;
    QVChannelBase* params = behavior->getParams().getFolder();
    auto rows = std::make_unique<QVViewControllerGroup>(root, context);
    rows->indent();
    // Takes the visible children that come before the parameters folder and stops there, since
    // that folder goes below the add/remove row. Children after it get no row from this loop;
    // without such a folder all children are walked.
    for (QVChannelBase* child : folder->getChildren()) {
        if (child == params)
            break;
        if (!child->testFlag(kQVChannelFlagHidden))
            rows->augmentUIWithChan(child, context);
    }
    auto addRemove = std::make_unique<TXAddRemoveChanController>(behavior, context);
    _addRemove = addRemove.get();
    rows->addController(sequencePageAddRemoveRow(std::move(addRemove), context), true);
    if (params)
        rows->augmentUIWithChan(params, context);
    _rows = rows.get();
    _didTwiddle = sequencePageAppend(*this, root, std::move(rows), context);
}

void TXOldSequenceBHController::channelChanged(QVChannelBase* channel, const CMTime&, std::uint32_t)
{
    if (!_sequenceBH || !channel)
        return;
    const TXSequenceParams& params = _sequenceBH->getParams();
    // Only these two menus drive showHideChannels(), and that runs while a page is being built. A
    // change to another channel leaves the page alone.
    if (channel != params.getSelectChan() && channel != params.getOffsetBehaviorChan())
        return;
    delayedRelease();
    if (QVDocument* document = sequencePageDocumentOf(_sequenceBH))
        document->postNotification(0x80000);
}

void TXOldSequenceBHController::notify(std::uint32_t flags)
{
    // The base class handles the flags first, whether or not this page goes on to use them.
    QVBehaviorInspectorController::notify(flags);
    if (!(flags & (0x4 | 0x8)) || !_sequenceBH)
        return;
    QVDocument* document = sequencePageDocumentOf(_sequenceBH);
    if (!document)
        return;
    const QVChannelBase* top = _sequenceBH->getRootChannel();
    // Climbs to the topmost ancestor, because the references to modified channels are resolved
    // from there and not from the behaviour's own root.
    while (top && top->getParent())
        top = top->getParent();
    // Held in a local vector, so the notification posted by channelChanged() cannot disturb the
    // loop. A reference that resolves to null is ignored there.
    const std::vector<QVChannelRef> modified = document->getLastModifiedChannels();
    for (const QVChannelRef& ref : modified)
        channelChanged(ref.getChannel(top), kCMTimeZero, 0);
}
