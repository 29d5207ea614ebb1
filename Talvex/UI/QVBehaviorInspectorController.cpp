/*
 * Builds inspector pages for behaviours and effects. The tab controllers walk a node's behaviours
 * or effects, find the component registered along each one's factory chain, and append the page it
 * makes; a behaviour whose component makes none gets the general page defined here. That page
 * builds its rows from the first behaviour and associates the matching channels of the others with
 * them. Its notify then watches the changed channels and refreshes which rows are hidden and
 * enabled.
 */
#include <Talvex/UI/QVBehaviorInspectorController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelRef.h>

#include <runtime/Log.h>

#include <ui/View.h>

namespace {

/// The first component of family F along the object's factory chain, in
/// registry order at each level.
template <class F>
F* componentFor(const QVFactoryBase* object)
{
    return QVUIComponents::getInstance().findAlongFactoryChain<F>(object);
}

/// Appends the page a component made (a controller) to the tab.
bool appendPage(QVViewController& tab, std::unique_ptr<QVUIObject> made,
                const std::vector<QVBehavior*>& behaviors = {})
{
    auto* page = dynamic_cast<QVViewController*>(made.get());
    if (!page) {
        // A behaviour whose own page is not built (its component makes
        // nothing) gets the general page of its parameters.
        std::unique_ptr<QVBehaviorInspectorController> general =
            behaviors.empty() ? nullptr : QVBehaviorInspectorController::initWithBehaviors(behaviors);
        if (!general)
            return false;
        tab.addController(std::move(general), true);
        return true;
    }
    // Ownership passes by hand from the base pointer to a controller pointer; release comes only
    // after the cast succeeded, so a rejected object is still freed by made.
    made.release();
    tab.addController(std::unique_ptr<QVViewController>(page), true);
    return true;
}

} // namespace

// The root starts without a delegate, since the delegate needs the scene found through the first
// behaviour; it is then handed to both the root and the build context. The list is copied, but it
// holds bare pointers, so the behaviours must outlive the page.
QVBehaviorInspectorController::QVBehaviorInspectorController(const std::vector<QVBehavior*>& behaviors,
                                                             bool makeDelegate)
    : QVViewCtlrRoot(nullptr, nullptr), _context(std::make_unique<YNBuildContext>(false, KWString(QVTalvexBundleID())))
{
    QVBehavior* first = behaviors.empty() ? nullptr : behaviors.front();
    pChan = first ? first->getRootChannel() : nullptr;
    if (makeDelegate && first) {
        _pMyDelegate = std::make_unique<QVYtViewCtlrDelegate>(first->getSceneNode() ? first->getSceneNode()->getScene()
                                                                                    : nullptr);
        setDelegate(_pMyDelegate.get());
        _context->setDelegate(_pMyDelegate.get());
    }
    _pBehaviors = std::make_unique<std::vector<QVBehavior*>>(behaviors);
}

// Members are destroyed before the base class, so the base must let go of _pMyDelegate first or it
// would be left pointing at a freed delegate.
QVBehaviorInspectorController::~QVBehaviorInspectorController()
{
    setDelegate(nullptr);
}

std::unique_ptr<QVBehaviorInspectorController>
QVBehaviorInspectorController::initWithBehaviors(const std::vector<QVBehavior*>& behaviors)
{
    if (behaviors.empty() || !behaviors.front() || !behaviors.front()->getRootChannel())
        return nullptr;
    std::unique_ptr<QVBehaviorInspectorController> page(new QVBehaviorInspectorController(behaviors, true));
    if (!page->buildRows())
        return nullptr;
    return page;
}

bool QVBehaviorInspectorController::buildRows()
{
    const std::vector<QVBehavior*> behaviors = *_pBehaviors;
    if (behaviors.empty() || !behaviors.front() || !behaviors.front()->getRootChannel())
        return false;
    QVBehavior* b = behaviors.front();
    QVBehaviorPtrList all(behaviors.begin(), behaviors.end());
    // Hidden flags are brought up to date for the whole group before the rows are made from the
    // channels.
    b->updateHiddenFlags(all);
    augmentUIWithChan(b->getRootChannel(), _context.get());
    _pBehavior = b;
    // Each row's channel is turned into a path from the first behaviour's root and looked up under
    // the other's root; the root itself maps straight to the other root. One refused row fails the
    // whole page, and taken stops further association once it is false. With a single behaviour
    // the loop doesn't run.
    for (std::size_t i = 1; i < behaviors.size(); ++i) {
        QVBehavior* other = behaviors[i];
        bool taken = other && other->getRootChannel();
        for (const auto& row : controllers())
            if (taken && row->channel())
                taken = row->addAssociatedChannel(row->channel() == b->getRootChannel()
                                                      ? other->getRootChannel()
                                                      : QVChannelRef(row->channel(), b->getRootChannel())
                                                            .getChannel(other->getRootChannel()));
        if (!taken)
            return false;
    }
    didBuildUI();
    return true;
}

void QVBehaviorInspectorController::updateHiddenFlagsOf(QVBehavior* behavior, std::vector<QVBehavior*>& behaviors)
{
    behavior->updateHiddenFlags(behaviors);
}

void QVBehaviorInspectorController::twiddle()
{
    // A page holding exactly one group passes the call to that group; with more controllers, or a
    // single plain one, the root handles it.
    if (controllers().size() == 1)
        if (auto* group = dynamic_cast<QVViewControllerGroup*>(controllers().front().get())) {
            group->twiddle();
            return;
        }
    QVViewCtlrRoot::twiddle();
}

void QVBehaviorInspectorController::notify(std::uint32_t flags)
{
    QVViewCtlrRoot::notify(flags);
    // Either bit is enough: flags 0x6 pass through 0x4, while 0x3 shares no bit with 0xC and stops
    // here. _pBehavior is still null while buildRows makes the rows, so notices arriving then go
    // no further.
    if (!(flags & (0x4 | 0x8)) || !_pBehavior || !_pBehavior->getSceneNode())
        return;
    QVScene* scene = _pBehavior->getSceneNode()->getScene();
    QVDocument* document = scene ? scene->getDocument() : nullptr;
    if (!document)
        return;
    // The channels of this pass: the manager's list (the last completed
    // change's list is filled only after the observers ran), or the list a
    // document without a manager keeps of its own edits.
    QVNotificationManager* manager = document->getNotificationManager();
    const std::vector<QVChannelRef> modified =
        manager ? manager->getModifiedChannels() : document->getLastModifiedChannels();
    // The list holds paths from the top of each channel's tree: the
    // behaviour's own tree is the one that matters.
    const QVChannelBase* top = _pBehavior->getRootChannel();
    while (top && top->getParent())
        top = top->getParent();
    for (const QVChannelRef& ref : modified) {
        QVChannelBase* channel = ref.getChannel(top);
        // One matching channel is enough, because the refresh covers the whole page. Hidden flags
        // are recomputed first, as updateHideShowState shows rows by them.
        if (channel && _pBehavior->isRebuildUIChannel(channel)) {
            QVBehaviorPtrList all(_pBehaviors->begin(), _pBehaviors->end());
            _pBehavior->updateHiddenFlags(all);
            updateHideShowState();
            updateEnableState();
            return;
        }
    }
}

// --- The behaviours tab ---------------------------------------------------------------------

QVChannelBase* QVAutoBehaviorsInspectorController::getRootChan(QVSceneNode* node)
{
    return node ? &node->getBehaviorsFolder() : nullptr;
}

// Behaviours with a hidden root channel get no page. A failure concerns only its own behaviour: it
// is logged and the walk goes on.
void QVAutoBehaviorsInspectorController::buildUI(QVSceneNode* node, YNBuildContext*)
{
    if (!node)
        return;
    for (QVBehavior* b : node->getBehaviors()) {
        if (!b || !b->getRootChannel() || b->getRootChannel()->testFlag(kQVChannelFlagHidden))
            continue;
        auto* component = componentFor<QVBehaviorInspectorComponent>(b);
        if (!component) {
            rt::Log::warning("No UI component for behavior");
            continue;
        }
        if (!appendPage(*this, component->create({b}), {b}))
            rt::Log::warning("Unable to create UI for behavior");
    }
}

// One node gets pages for its visible behaviours; otherwise the selection decides. Each node may
// contribute at most one selected behaviour, all of the same factory, and the first node must
// contribute. Over three nodes, selected counts of 1, 0, 1 give one page for two behaviours, while
// 0, 1, 1 and 1, 2, 0 answer false. Several nodes must all be non-null.
bool QVAutoBehaviorsInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                              YNBuildContext* context)
{
    if (nodes.size() == 1) {
        buildUI(nodes.front(), context);
        return true;
    }
    std::vector<QVBehavior*> selected;
    const QVFactory* kind = nullptr;
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        int onThisNode = 0;
        for (QVBehavior* b : nodes[n]->getBehaviors()) {
            if (!b || !b->isSelected())
                continue;
            if (!kind)
                kind = b->getFactory();
            else if (b->getFactory() != kind)
                return false;
            if (++onThisNode > 1 && nodes.size() > 1)
                return false;
            selected.push_back(b);
        }
        if (n == 0 && selected.empty())
            return false;
    }
    // Only an empty node list gets this far with nothing selected, since the first node was
    // checked in the loop.
    if (selected.empty())
        return false;
    auto* component = componentFor<QVBehaviorInspectorComponent>(selected.front());
    if (!component) {
        rt::Log::warning("No UI component for behavior");
        return false;
    }
    if (!appendPage(*this, component->create(selected), selected)) {
        rt::Log::warning("Unable to create UI for behavior");
        return false;
    }
    return true;
}

// --- The filters tab -----------------------------------------------------------------------

QVChannelBase* QVAutoEffectsInspectorController::getRootChan(QVSceneNode* node)
{
    return node ? &node->getEffectsFolder() : nullptr;
}

void QVAutoEffectsInspectorController::buildUI(QVSceneNode* node, YNBuildContext*)
{
    if (!node)
        return;
    // Unlike behaviours, effects are not checked for a hidden flag and have no general page to
    // fall back on.
    for (QVEffect* e : node->getEffects()) {
        if (!e)
            continue;
        auto* component = componentFor<QVEffectInspectorComponent>(e);
        if (!component) {
            rt::Log::warning("No UI component for effect: " + node->getName().toUTF8());
            continue;
        }
        if (!appendPage(*this, component->create(e)))
            rt::Log::warning("Unable to create UI for effect: " + node->getName().toUTF8());
    }
}

// Just the first node's effects are shown, however many nodes are given. True means the list was
// not empty, not that a page was made.
bool QVAutoEffectsInspectorController::buildUIWithSceneNodes(const std::vector<QVSceneNode*>& nodes,
                                                            YNBuildContext* context)
{
    if (nodes.empty())
        return false;
    buildUI(nodes.front(), context);
    return true;
}
