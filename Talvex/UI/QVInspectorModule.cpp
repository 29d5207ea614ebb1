/*
 * Shows the selected objects, or the ones the inspector is locked on, in four tabs below a preview
 * header, and keeps the shown tab in step with the scene. Change flags come in through notify: it
 * drops the tabs and builds the current one anew when the recorded objects no longer match, or
 * hands the flags to the current tab and queues an evaluation of the selected nodes' channels. The
 * other tabs are made when showTab first needs them, from the component registry. A finished
 * evaluation is handed to the main loop, where evalCompletion drops it unless its serial, rebuild
 * count and group still hold.
 */
#include <Talvex/UI/QVInspectorModule.h>

#include <Talvex/Application/Factories/QVSceneNode_Factory.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVRig.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneIterator.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVAutoInspectorController.h>
#include <Talvex/UI/QVBorderedView.h>
#include <Talvex/UI/QVInspectorPreviewModule.h>
#include <Talvex/UI/QVInspectorSegmentedControl.h>
#include <Talvex/UI/QVLibraryInspectorContainerModule.h>
#include <Talvex/UI/QVModuleFillView.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVChanFolderController.h>
#include <paneline/QVUIComponents.h>
#include <paneline/QVViewControllerGroup.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>
#include <paramlink/QVIDGenerator.h>

#include <pictora/RSNBRenderQueue.h>

#include <nimbrel/core/NBRef.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <widgetry/WGColor.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGWindow.h>

#include <ui/Painter.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>
#include <chrono>
#include <thread>

// For a behaviour whose node has a factory of this class, showChannel remembers the channel but
// neither brings the inspector forward nor changes the tab.
const KWUUID QVInspectorModule::kParticleEmitterFactoryID{0xCAF198BDu, 0xB7C34DCCu, 0xB8AF6EBBu, 0x4F382AE3u};

namespace {

// The live modules in order of construction, not owned: the constructor appends and the destructor
// erases. Being a local static, the list exists on first use, whatever the order in which other
// statics are set up.
std::vector<QVInspectorModule*>& inspectorModules()
{
    static std::vector<QVInspectorModule*> live;
    return live;
}

/// The render queue's evaluation queue.
struct QVInspectorRenderQueueEvaluation final : QVInspectorModule::EvaluationQueue {
    int enqueue(QVNBChannelEvaluationJob* job) override
    {
        job->SetPriority(0);
        return RSNBRenderQueue::EnqueueUserJob(job, RSNBRenderQueue::_evalQueueID);
    }
    // No job or module is named here: the call is made for the evaluation queue as a whole, so
    // other inspectors that use it are concerned too.
    void cancelAll() override { RSNBRenderQueue::CancelUserJobs(RSNBRenderQueue::_evalQueueID, true); }
};

// Returns a reference to the pointer; it starts at the render queue's evaluation queue.
QVInspectorModule::EvaluationQueue*& inspectorEvaluationQueue()
{
    static QVInspectorRenderQueueEvaluation renderQueue;
    static QVInspectorModule::EvaluationQueue* queue = &renderQueue;
    return queue;
}
// Null until setEvaluationQueue puts a queue here; setting null again brings back the queue above.
QVInspectorModule::EvaluationQueue*& inspectorTestQueue()
{
    static QVInspectorModule::EvaluationQueue* queue = nullptr;
    return queue;
}
const QVUIComponents*& inspectorRegistryOverride()
{
    static const QVUIComponents* registry = nullptr;
    return registry;
}
// The registry set by setComponentRegistry while there is one, else the shared instance. The
// choice is made at each call, so a change holds from the next tab built.
const QVUIComponents& inspectorRegistry()
{
    return inspectorRegistryOverride() ? *inspectorRegistryOverride() : QVUIComponents::getInstance();
}
std::function<void()>& inspectorPollSleep()
{
    static std::function<void()> sleep;
    return sleep;
}

// Chosen anew at each call, so a job may be queued on one queue and the cancel go to another if
// setEvaluationQueue is called in between.
QVInspectorModule::EvaluationQueue& inspectorCurrentQueue()
{
    return inspectorTestQueue() ? *inspectorTestQueue() : *inspectorEvaluationQueue();
}

/// The first component of family F along the chain that starts at factory
/// whose owner is the level's factory, made with make. Components whose
/// class is not built yet are passed over.
template <class F, class Make>
std::unique_ptr<QVViewControllerGroup> inspectorGroupAlongChain(const QVFactory* factory, Make make,
                                                       const QVUIComponent** found = nullptr)
{
    const QVUIComponents& registry = inspectorRegistry();
    // The chain is the outer loop, so the nearest factory wins over registration order: with a
    // chain A, B and a registry that lists B's component before A's, A's is taken.
    for (const QVFactory* level : QVUIComponents::factoryChain(factory)) {
        for (QVUIComponent* entry : registry.components()) {
            auto* member = dynamic_cast<F*>(entry);
            if (!member || member->getOwnerID().isNull() || member->getOwnerID() != level->getClassID())
                continue;
            if (!QVUIComponentIsBuilt(*member))
                continue;
            // Set before make runs, so it names the chosen component even when nothing usable
            // comes back.
            if (found)
                *found = member;
            std::unique_ptr<QVUIObject> made = make(*member);
            auto* group = dynamic_cast<QVViewControllerGroup*>(made.get());
            // The search ends here rather than going on to the next component; an object that is
            // not a group is freed with made.
            if (!group)
                return nullptr;
            // Ownership moves from the base pointer to the group pointer. The release comes after
            // the cast has succeeded, so a failed cast leaves made as the owner.
            made.release();
            return std::unique_ptr<QVViewControllerGroup>(group);
        }
    }
    return nullptr;
}

/// The first component of family F along the chain, without making it.
template <class F>
const QVUIComponent* inspectorComponentAlongChain(const QVFactory* factory)
{
    // The tests and their order are those of inspectorGroupAlongChain, so both settle on the same
    // component for the same factory and family. Change them together, or
    // switchToTabWithSelectedObjects will judge by another component than rebuildTab builds.
    const QVUIComponents& registry = inspectorRegistry();
    for (const QVFactory* level : QVUIComponents::factoryChain(factory))
        for (QVUIComponent* entry : registry.components())
            if (auto* member = dynamic_cast<F*>(entry);
                member && !member->getOwnerID().isNull() && member->getOwnerID() == level->getClassID() &&
                QVUIComponentIsBuilt(*member))
                return member;
    return nullptr;
}

/// The folder row of channel at or below c (a filter's or behaviour's page
/// is a group of the same channel that holds its folder row), or null.
QVChanFolderController* folderRowOf(QVViewController* c, const QVChannelBase* channel)
{
    if (!c)
        return nullptr;
    if (auto* folder = dynamic_cast<QVChanFolderController*>(c); folder && c->channel() == channel)
        return folder;
    // Depth first: a folder row in an earlier child is found before one in a later child, however
    // deep it lies.
    for (const auto& child : c->controllers())
        if (QVChanFolderController* folder = folderRowOf(child.get(), channel))
            return folder;
    return nullptr;
}

/// Opens the folder row of channel in group (and the folders it sits in).
void expandForChan(QVViewControllerGroup* group, QVChannelBase* channel)
{
    if (!group || !channel)
        return;
    QVViewController* row = group->getControllerForChan(channel);
    // The folder row sits below the page found for the channel. The walk upwards has to start at
    // the row, since from the page it would pass the row by and leave it closed.
    if (QVChanFolderController* folder = folderRowOf(row, channel))
        row = folder;
    // From the row up through its parents, so that no closed folder above hides it. Folders that
    // are open already are left alone.
    for (QVViewController* c = row; c; c = c->parentController())
        if (auto* folder = dynamic_cast<QVChanFolderController*>(c); folder && folder->isCollapsed())
            folder->collapse(false);
}

QVFactory* inspectorCommonFactory(const std::vector<QVSceneNode*>& nodes)
{
    if (nodes.empty())
        return nullptr;
    // Copied because a vector of node pointers is not a vector of base pointers; each element is
    // converted on the way.
    std::vector<QVFactoryBase*> objects(nodes.begin(), nodes.end());
    return QVFactories::getInstance().findCommonFactory(objects);
}

// The number kept beside each shown id. Effects and behaviours are recorded with their node's, so
// a new generation of the node marks them as changed too.
std::uint32_t inspectorRevisionOf(const QVSceneNode* node)
{
    return node ? static_cast<std::uint32_t>(node->getCopyGeneration()) : 0;
}

} // namespace

/// The job's client: the module while it lives (main-thread field), and the
/// completion flag of the evaluation under way.
struct QVInspectorModule::EvaluationClient final : QVNBUserJobClient {
    // Cleared by the module's destructor. Work posted to the main loop before that then finds null
    // and only frees its data.
    QVInspectorModule* module = nullptr;
    void userJobFinished(QVNBUserJob* job) override;
    void userJobCanceled(QVNBUserJob* job) override;
};

/// The user data of one job: what it was made for. Freed on the main thread,
/// and the job's reference to its client with it.
struct QVInspectorModule::JobData {
    // The job itself is given a plain pointer to the client, so this reference keeps the client
    // alive when the module goes first.
    std::shared_ptr<EvaluationClient> client;
    // May point to a group that is gone by the time the job reports, so evalCompletion compares
    // the address before using it.
    QVViewControllerGroup* group = nullptr;
    // The rebuild count when the job was made. It tells a new group apart from a freed one that
    // had the same address.
    std::uint64_t rebuild = 0;
    // The evaluation serial when the job was made; cancelEvaluation moves the module's on, which
    // makes this one stale.
    std::uint64_t serial = 0;
    // Stored with release in userJobFinished and read with acquire in evaluateChannels, so what
    // the job wrote before is visible to the waiting thread.
    std::atomic<bool> complete{false};
};

namespace {
// Without a main loop the work runs at once on the calling thread.
void inspectorHandToMainLoop(std::function<void()> work)
{
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->post(std::move(work));
    else
        work();
}
} // namespace

void QVInspectorModule::EvaluationClient::userJobFinished(QVNBUserJob* job)
{
    auto* data = static_cast<JobData*>(job->userData);
    // Taken off the job first, so the data has one owner from here on. It is null when
    // evaluateChannels has taken the data back after a refused job, and there is nothing to report
    // then.
    job->userData = nullptr;
    if (!data)
        return;
    data->complete.store(true, std::memory_order_release);
    // From here on nothing of this client is touched: the main loop may
    // free it with the data.
    inspectorHandToMainLoop([data]() {
        // Owned inside the work rather than in the capture, since std::function needs a copyable
        // callable. The data, and with it this hold on the client, is freed on leaving, whether or
        // not the module still lives.
        std::unique_ptr<JobData> owned(data);
        if (QVInspectorModule* m = owned->client->module)
            m->evalCompletion(owned->group, owned->rebuild, owned->serial);
    });
}

void QVInspectorModule::EvaluationClient::userJobCanceled(QVNBUserJob* job)
{
    auto* data = static_cast<JobData*>(job->userData);
    job->userData = nullptr;
    if (!data)
        return;
    // The completion flag stays false, so a caller waiting in evaluateChannels does not update its
    // group for a cancelled job.
    inspectorHandToMainLoop([data]() {
        std::unique_ptr<JobData> owned(data);
        if (QVInspectorModule* m = owned->client->module)
            m->evalCancelation(owned->serial);
    });
}

void QVInspectorModule::setEvaluationQueue(EvaluationQueue* queue) { inspectorTestQueue() = queue; }
int QVInspectorModule::enqueueEvaluationJob(QVNBChannelEvaluationJob* job) { return inspectorCurrentQueue().enqueue(job); }
void QVInspectorModule::cancelEvaluationJobs() { inspectorCurrentQueue().cancelAll(); }
// The pause between two polls in evaluateChannels; setPollSleep can put a function in place of the
// one-millisecond sleep.
void QVInspectorModule::sleepBeforePoll()
{
    if (inspectorPollSleep())
        inspectorPollSleep()();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void QVInspectorModule::setComponentRegistry(const QVUIComponents* registry) { inspectorRegistryOverride() = registry; }
void QVInspectorModule::setPollSleep(std::function<void()> sleep) { inspectorPollSleep() = std::move(sleep); }

const std::vector<QVInspectorModule*>& QVInspectorModule::liveModules() { return inspectorModules(); }

bool QVInspectorModule::isAnyInspectorRebuilding()
{
    return std::any_of(inspectorModules().begin(), inspectorModules().end(), [](QVInspectorModule* m) { return m->isRebuilding(); });
}

// Each module skips its own next showSelectedObjects; the flag is used up there, one module at a
// time.
void QVInspectorModule::suppressOnceShowSelectedObjects()
{
    for (QVInspectorModule* m : inspectorModules())
        m->suppressOnceShowSelectedObjectsHere();
}

QVInspectorModule::QVInspectorModule()
    : QVProViewModule("QVInspector", QVLocalizedUTF8("Inspector Title")), _client(std::make_shared<EvaluationClient>())
{
    _client->module = this;
    inspectorModules().push_back(this);
    // The hooks go through the list of live modules and hold no module themselves, so setting them
    // again for a second inspector changes nothing and the destructor can leave them in place.
    auto& hooks = QVYtViewCtlrDelegate::inspectorHooks();
    hooks.isAnyInspectorRebuilding = &QVInspectorModule::isAnyInspectorRebuilding;
    hooks.suppressOnceShowSelectedObjects = [] { QVInspectorModule::suppressOnceShowSelectedObjects(); };
}

QVInspectorModule::~QVInspectorModule()
{
    // The order counts: the serial moves on first so that no late completion is applied, then the
    // groups go. The client is told last that the module is gone, since job data may keep it alive
    // beyond this point.
    cancelEvaluation();
    removeExistingControllers();
    _client->module = nullptr;
    std::erase(inspectorModules(), this);
}

std::string QVInspectorModule::title() const { return QVLocalizedUTF8("Inspector Title"); }

// --- Views -----------------------------------------------------------------------------------

namespace {
/// The module's view: lays its parts out again when its size changes.
class QVInspectorModuleView final : public ui::View {
public:
    using ui::View::View;
    // Set by makeView once the parts exist; a size change before that lays nothing out.
    std::function<void()> didResize;
    /// The look the kit's views inside draw with.
    const WGAppearance* appearance = nullptr;
    void frameDidChange(const ui::Rect&) override
    {
        if (didResize)
            didResize();
    }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        painter.setFillColor(ContextSpecificAdditions::qvInspectorBackgroundColor());
        painter.fillRect(bounds());
    }
};
} // namespace

std::shared_ptr<ui::View> QVInspectorModule::makeView()
{
    // Only a starting size; layoutViews places the parts again with each change of the frame.
    auto view = std::make_shared<QVInspectorModuleView>(ui::Rect(0, 0, 300, 600));
    _pContentView = view;
    view->appearance = &Widgetry::panelineAppearance();
    // Made before the header module is appended, because hostViewForSubmodule gives this box as
    // the header's host.
    _pPreviewBox = std::make_shared<QVModuleFillView>(JXColor::inspectorPreviewBackground());
    // The header, a module of its own below this one: the shown object's
    // picture, name and pin. Its view sits in the box (and goes in and out
    // of the window with this module's).
    _pPreviewModule = std::make_shared<QVInspectorPreviewModule>();
    appendSubmodule(_pPreviewModule);
    if (std::shared_ptr<ui::View> header = _pPreviewModule->view())
        _pPreviewBox->addSubview(header);
    _pPreviewModule->viewWasInstalled();
    _pPreviewModule->removeApplyButton();
    _pPreviewModule->setInspectorController(this);
    _pBorderedView = std::make_shared<QVBorderedView>();
    _pBorderedView->setBottomBorder(true);
    _pTabSegmentedControl = std::make_shared<QVInspectorSegmentedControl>(4);
    _pTabSegmentedControl->setUsesCell(true);
    _pTabSegmentedControl->setTrackingMode(WGSegmentedControl::kSelectOne);
    const char* const labels[] = {"Inspector Properties Tab", "Inspector Behaviors Tab", "Inspector Filters Tab",
                                  "Inspector Object Tab"};
    // Tag, segment index and tab number are the same, which showTab (selecting by tag) and
    // selectInspectorTab (reading the index) both rely on.
    for (int i = 0; i < 4; ++i) {
        _pTabSegmentedControl->segment(i).tag = i;
        _pTabSegmentedControl->setLabelForSegment(QVLocalizedUTF8(labels[i]), i);
    }
    _pTabSegmentedControl->setSelected(true, static_cast<int>(_currTabIndex));
    _pTabSegmentedControl->setAction([this](WGSegmentedControl& sender) { selectInspectorTab(&sender); });
    _pBorderedView->addSubview(_pTabSegmentedControl);
    // Marks the area of the tabs and holds none of them: showTab adds a tab's view to this view's
    // superview, beside it, and gives it this frame.
    _pDummyView = std::make_shared<ui::View>();
    view->addSubview(_pPreviewBox);
    view->addSubview(_pBorderedView);
    view->addSubview(_pDummyView);
    view->didResize = [this] { layoutViews(); };
    // Called by hand because the view got its first frame before didResize was set.
    layoutViews();
    return view;
}

void QVInspectorModule::layoutSubmodules() { layoutViews(); }

// The header goes into its box; other submodules go where the base class puts them.
ui::View& QVInspectorModule::hostViewForSubmodule(WGViewModule& submodule)
{
    if (&submodule == _pPreviewModule.get() && _pPreviewBox)
        return *_pPreviewBox;
    return QVProViewModule::hostViewForSubmodule(submodule);
}

const WGAppearance* QVInspectorModule::viewAppearance()
{
    auto* v = dynamic_cast<QVInspectorModuleView*>(view().get());
    return v ? v->appearance : nullptr;
}

void QVInspectorModule::layoutViews()
{
    // Nothing to lay out until makeView has run.
    if (!_pContentView)
        return;
    const ui::Rect b = _pContentView->bounds();
    const double previewHeight = QVInspectorPreviewModule::kHeight;
    _pPreviewBox->setFrame(ui::Rect(0, 0, b.width(), previewHeight));
    if (_pPreviewModule && _pPreviewModule->view())
        _pPreviewModule->view()->setFrame(ui::Rect(0, 0, b.width(), previewHeight));
    // One point higher than the control inside, which leaves room for the bottom border.
    _pBorderedView->setFrame(ui::Rect(0, previewHeight, b.width(), kTabBarHeight + 1));
    _pTabSegmentedControl->setFrame(ui::Rect(0, 0, _pBorderedView->bounds().width(), kTabBarHeight));
    // With a header of 100 points and a tab bar of 20, for instance, the tabs start at 121, and in
    // a view 600 high they get 479. In a view lower than 121 the height stops at 0 instead of
    // turning negative.
    const double top = previewHeight + kTabBarHeight + 1;
    _pDummyView->setFrame(ui::Rect(0, top, b.width(), std::max(0.0, b.height() - top)));
    // Only the current tab follows the size; another one gets its frame when showTab brings it up.
    // During a slide this puts the incoming view at its end place until the next step moves it
    // back.
    if (ui::View* shown = mainViewOf(currentTabController()))
        shown->setFrame(_pDummyView->frame());
}

std::shared_ptr<ui::View> QVInspectorModule::sharedMainViewOf(QVViewControllerGroup* group)
{
    if (!group)
        return nullptr;
    // An auto inspector pane is shown through its main view once it has one. Frames, slides and
    // removal must go through this choice too, or they would act on a different view from the one
    // on screen.
    if (auto* pane = dynamic_cast<QVAutoInspectorController*>(group))
        if (pane->_pMainView)
            return pane->_pMainView;
    return group->sharedView();
}

ui::View* QVInspectorModule::mainViewOf(QVViewControllerGroup* group) { return sharedMainViewOf(group).get(); }

void QVInspectorModule::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    if (&module != this)
        return;
    // Set before notify, which would otherwise just store the flags and return.
    _viewInstalled = true;
    // The flags missed while out of the window are not replayed: 0x30
    // stands for them.
    notify(0x30, false);
    // Cleared after the notify above, which has brought the tabs up to date as a whole.
    _missedNotifications = 0;
}

void QVInspectorModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    // The view leaves the window with its own module or with one above it, so both cases count.
    // Modules elsewhere pass straight on to the base class.
    if (&module == this || &module == supermodule() || &module == rootModule() || module.isAncestorOfModule(this)) {
        // Tabs are not kept while out of the window; moduleViewWasInstalled has them built again.
        // The evaluation is cancelled first because it refers to a group that is about to go.
        cancelEvaluation();
        removeExistingControllers();
        _viewInstalled = false;
    }
    QVProViewModule::moduleViewWillBeRemoved(module);
}

// --- What is shown ---------------------------------------------------------------------------

QVScene* QVInspectorModule::currentScene() const
{
    QVDocument* document = qv_currentQVDocument();
    return document ? document->getScene() : nullptr;
}

// Appends to the list, so callers pass an empty one. While locked, the locked ids give both the
// nodes and their order, and an id without a node in the scene is passed over; otherwise it is the
// selection.
void QVInspectorModule::getSceneNodeList(std::vector<QVSceneNode*>& list) const
{
    QVScene* scene = currentScene();
    if (!scene)
        return;
    if (isInspectorLocked()) {
        for (std::uint32_t id : _pLockedNodeIDs)
            if (QVSceneNode* node = scene->getNode(id))
                list.push_back(node);
        return;
    }
    for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it)
        if (*it)
            list.push_back(*it);
}

// The one object shown, or null when there is none or more than one: nothing selected gives null,
// one node gives that node, two give null.
QVSceneNode* QVInspectorModule::currentObject(QVScene* scene) const
{
    if (!scene)
        return nullptr;
    if (isInspectorLocked())
        return _pLockedNodeIDs.size() == 1 ? scene->getNode(_pLockedNodeIDs.front()) : nullptr;
    QVSceneNode* found = nullptr;
    for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it) {
        if (!*it)
            continue;
        // A second node settles it, so the rest of the selection need not be read.
        if (found)
            return nullptr;
        found = *it;
    }
    return found;
}

QVViewControllerGroup* QVInspectorModule::tabController(std::int64_t tab) const
{
    // Takes any number, in range or not. Null also stands for a tab that has not been built or had
    // no component to build it.
    return tab >= 0 && tab < 4 ? _groups[static_cast<std::size_t>(tab)].get() : nullptr;
}

QVViewControllerGroup* QVInspectorModule::currentTabController() const { return tabController(_currTabIndex); }

bool QVInspectorModule::isOneOfTheGroups(const QVViewControllerGroup* group) const
{
    // Compares addresses and reads nothing through the pointer, so it may be asked about a group
    // that has been freed.
    return group && std::any_of(_groups.begin(), _groups.end(), [&](const auto& g) { return g.get() == group; });
}

// --- Tabs ------------------------------------------------------------------------------------

void QVInspectorModule::updateTabEnableState()
{
    std::vector<QVSceneNode*> nodes;
    getSceneNodeList(nodes);
    // One node is enough to turn a tab off for all: a rig among three selected nodes disables the
    // properties tab. With no nodes the three stay on. The object tab is not touched here; showTab
    // falls back to it.
    bool properties = true, behaviors = true, effects = true;
    for (QVSceneNode* node : nodes) {
        if (properties && (dynamic_cast<QVRig*>(node) || dynamic_cast<QVRigWidget*>(node)))
            properties = false;
        if (behaviors && !node->canHaveBehaviors())
            behaviors = false;
        if (effects && !node->canHaveEffects())
            effects = false;
    }
    // The control is made in makeView, so the view is asked for just to have it.
    if (!_pTabSegmentedControl)
        view();
    _pTabSegmentedControl->setEnabled(properties, 0);
    _pTabSegmentedControl->setEnabled(behaviors, 1);
    _pTabSegmentedControl->setEnabled(effects, 2);
    _pTabSegmentedControl->setNeedsDisplay();
}

void QVInspectorModule::updateObjectTabTitle()
{
    std::vector<QVSceneNode*> nodes;
    getSceneNodeList(nodes);
    std::string label;
    if (!nodes.empty()) {
        const KWUUID& first = nodes.front()->getFactory() ? nodes.front()->getFactory()->getClassID() : KWUUID();
        // A first node without a factory fails its own test here, so the null id above does not
        // count as a match.
        const bool same = std::all_of(nodes.begin(), nodes.end(), [&](QVSceneNode* n) {
            return n->getFactory() && n->getFactory()->getClassID() == first;
        });
        if (same) {
            // Nodes of one class take the first one's description; a mix takes that of the factory
            // they have in common. An empty result falls through to the general label below.
            label = nodes.front()->description().toUTF8();
        } else if (QVFactory* common = inspectorCommonFactory(nodes)) {
            label = common->description().toUTF8();
        }
    }
    if (label.empty())
        label = QVLocalizedUTF8("Inspector Object Tab");
    if (!_pTabSegmentedControl)
        view();
    _pTabSegmentedControl->setLabelForSegment(label, 3);
}

void QVInspectorModule::removeExistingControllers()
{
    // Comes first: it stops the timer and lets go of the two sliding views before they are taken
    // out.
    endSlide();
    for (auto& group : _groups) {
        if (!group)
            continue;
        // Taken out of the window before the group is freed, since the view hierarchy could
        // otherwise go on showing a view whose controller is gone.
        if (ui::View* main = mainViewOf(group.get()))
            main->removeFromSuperview();
        group.reset();
    }
    // After the groups, because the object tab was created with a plain pointer to this delegate.
    _objectTabDelegate.reset();
}

void QVInspectorModule::rebuildTab(std::int64_t tab)
{
    static const char* const kAssertions[] = {
        "Rebuild properties tab without removing contents", "Rebuild behaviors tab without removing contents",
        "Rebuild effects tab without removing contents", "Rebuild object tab without removing contents"};
    auto& slot = _groups[static_cast<std::size_t>(tab)];
    // Callers empty the slot first. A filled one is reported, yet the tab is still built and the
    // old group replaced below.
    if (slot)
        rt::Log::error(std::string("QVInspectorModule: ") + kAssertions[tab]);
    std::vector<QVSceneNode*> nodes;
    getSceneNodeList(nodes);
    QVScene* scene = currentScene();
    std::unique_ptr<QVViewControllerGroup> built;
    switch (tab) {
    case kPropertiesTab:
        // Several nodes are edited together here, so the search starts at the factory they share.
        if (!nodes.empty())
            built = inspectorGroupAlongChain<QVPropertiesTabComponent>(
                inspectorCommonFactory(nodes), [&](QVPropertiesTabComponent& c) { return c.create(nodes); });
        break;
    case kBehaviorsTab:
        if (scene && !nodes.empty()) {
            QVSceneNode* current = currentObject(scene);
            // With several nodes there is no current object, and the search starts at the scene
            // node factory instead of a more specific common one.
            const QVFactory* start = current ? current->getFactory() : QVSceneNode_Factory::_instance;
            built = inspectorGroupAlongChain<QVBehaviorsTabComponent>(
                start, [&](QVBehaviorsTabComponent& c) { return c.create(nodes); });
        }
        break;
    case kEffectsTab:
        if (scene) {
            // Needs exactly one object. With several selected the slot stays empty and the tab
            // shows nothing.
            if (QVSceneNode* current = currentObject(scene))
                built = inspectorGroupAlongChain<QVEffectsTabComponent>(
                    current->getFactory(), [&](QVEffectsTabComponent& c) { return c.create(current); });
        }
        break;
    case kObjectTab:
        if (!nodes.empty()) {
            // The tab gets the plain pointer while it is created, and the module keeps the
            // delegate only if a tab came of it. Moving the unique_ptr does not change the address
            // the tab holds.
            auto delegate = std::make_unique<QVYtViewCtlrDelegate>(nodes.front()->getScene());
            built = inspectorGroupAlongChain<QVObjectTabComponent>(
                inspectorCommonFactory(nodes), [&](QVObjectTabComponent& c) { return c.create(nodes, delegate.get()); });
            if (built)
                _objectTabDelegate = std::move(delegate);
        }
        break;
    default:
        break;
    }
    if (slot) {
        if (ui::View* main = mainViewOf(slot.get()))
            main->removeFromSuperview();
    }
    slot = std::move(built);
    if (tab == kObjectTab)
        updateObjectTabTitle();
}

void QVInspectorModule::rebuildPropertiesTab() { rebuildTab(kPropertiesTab); }
void QVInspectorModule::rebuildBehaviorsTab() { rebuildTab(kBehaviorsTab); }
void QVInspectorModule::rebuildEffectsTab() { rebuildTab(kEffectsTab); }
void QVInspectorModule::rebuildObjectTab() { rebuildTab(kObjectTab); }

// Makes a tab the current one, building its controller if needed. Without force, asking for the
// tab already shown does nothing; a rebuild passes force, since the number may be the same while
// the controllers are gone.
void QVInspectorModule::showTab(std::int64_t requested, bool doAnim, bool force)
{
    if (requested < 0 || requested > 3)
        return;
    if (!_pTabSegmentedControl)
        view();
    // Kept even when the tab is disabled, so a later rebuild can go back to it. If tab 1 is asked
    // for while disabled, tab 3 is shown and 1 remembered; once a node that can have behaviours is
    // selected, the rebuild shows tab 1.
    _lastRequestedTabIndex = requested;
    const bool enabled = _pTabSegmentedControl->isEnabledForSegment(static_cast<int>(requested));
    const std::int64_t tab = enabled ? requested : kObjectTab;
    if (!force && tab == _currTabIndex)
        return;
    QVViewControllerGroup* old = currentTabController();
    const std::int64_t oldIndex = _currTabIndex;
    _currTabIndex = tab;
    // Remembers which of the two tabs about the node itself was used last;
    // switchToTabWithSelectedObjects returns there.
    if (enabled && (requested == kPropertiesTab || requested == kObjectTab))
        _sceneNodeTabIndex = requested;
    // A tab is built the first time it is shown after a rebuild. One that no component could make
    // is tried again each time.
    if (!tabController(tab)) {
        rebuildTab(tab);
        // A new controller has not yet had the selected effects or behaviours opened in it.
        if (tab == kBehaviorsTab || tab == kEffectsTab)
            showSelectedObjects();
    }
    QVViewControllerGroup* group = currentTabController();
    const ui::Rect frame = _pDummyView->frame();
    if (std::shared_ptr<ui::View> main = sharedMainViewOf(group)) {
        group->updateHideShowState();
        main->setFrame(frame);
        // The superview of the placeholder is the module's view. A tab parked off screen after a
        // slide is still in it and is not added twice.
        if (ui::View* holder = _pDummyView->superview(); holder && main->superview() != holder)
            holder->addSubview(main);
        // Tab goes from field to field of the tab.
        group->connectKeyViews();
    }
    // Held by shared pointers so that both views live through the steps below.
    std::shared_ptr<ui::View> oldMain = old && old != group ? sharedMainViewOf(old) : nullptr;
    std::shared_ptr<ui::View> newMain = sharedMainViewOf(group);
    // A slide still running jumps to its end first, so the new one starts from settled frames.
    endSlide();
    // A slide needs both views and a running main loop to drive the timer. In the other cases the
    // old view is simply taken out, with no parking off screen.
    if (doAnim && !force && oldMain && newMain && rt::MainLoop::main()) {
        // The new view comes in from one frame width to the right when the
        // new tab lies right of the old one (else from the left) and slides
        // to its place; the old one slides out the other way and stays
        // there, off screen, until it is shown again or the tabs are rebuilt.
        const double width = frame.width();
        _slide.incoming = newMain;
        _slide.outgoing = oldMain;
        _slide.from = oldIndex < tab ? width : -width;
        _slide.start = rt::MainLoop::main()->now();
        newMain->setFrame(ui::Rect(frame.minX() + _slide.from, frame.minY(), frame.width(), frame.height()));
        // The callback holds a plain this, so endSlide has to run before the module goes; the
        // destructor sees to it through removeExistingControllers.
        _slideTimer = rt::RunLoopTimer::create(1.0 / 60, true, [this](rt::RunLoopTimer&) { stepSlide(); });
        rt::MainLoop::main()->addTimer(_slideTimer, rt::kDefaultMode | rt::kModalPanelMode);
    } else if (oldMain) {
        oldMain->removeFromSuperview();
    }
    // 0x20 makes updateTabs wait briefly for the evaluation, so the tab can come up with fresh
    // values.
    updateTabs(0x20);
    // Selects the tab really shown, which differs from the requested one when that was disabled.
    _pTabSegmentedControl->selectSegmentWithTag(static_cast<int>(tab));
}

void QVInspectorModule::stepSlide()
{
    rt::MainLoop* loop = rt::MainLoop::main();
    // With a width of 300, going from tab 2 to tab 0 gives a from of -300: halfway, at t = 0.5,
    // the new view stands at -150 and the old one at 150 from its place. Without a main loop t is
    // 1 and the slide ends at once.
    const double t = loop ? std::clamp((loop->now() - _slide.start) / kTabSlideDuration, 0.0, 1.0) : 1.0;
    const ui::Rect frame = _pDummyView ? _pDummyView->frame() : ui::Rect();
    if (auto in = _slide.incoming.lock())
        in->setFrame(ui::Rect(frame.minX() + _slide.from * (1 - t), frame.minY(), frame.width(), frame.height()));
    if (auto out = _slide.outgoing.lock())
        out->setFrame(ui::Rect(frame.minX() - _slide.from * t, frame.minY(), frame.width(), frame.height()));
    if (t >= 1)
        endSlide();
}

void QVInspectorModule::endSlide()
{
    // The timer doubles as the sign that a slide is running, so calling this at any time is
    // harmless.
    if (!_slideTimer)
        return;
    // Both views where the slide ends.
    std::shared_ptr<rt::RunLoopTimer> timer = std::move(_slideTimer);
    timer->invalidate();
    const ui::Rect frame = _pDummyView ? _pDummyView->frame() : ui::Rect();
    if (auto in = _slide.incoming.lock())
        in->setFrame(frame);
    // Left in its superview one frame width away, where showTab finds it again.
    if (auto out = _slide.outgoing.lock())
        out->setFrame(ui::Rect(frame.minX() - _slide.from, frame.minY(), frame.width(), frame.height()));
    _slide = {};
}

void QVInspectorModule::selectInspectorTab(void* sender)
{
    // The pointer must have been a WGSegmentedControl pointer when it was turned into void, as in
    // the action set by makeView; the cast cannot check it. A null sender gives -1 and changes
    // nothing.
    auto* control = static_cast<WGSegmentedControl*>(sender);
    const int selected = control ? control->selectedSegment() : -1;
    if (selected >= 0 && selected < 4)
        showTab(selected, true, false);
}

void QVInspectorModule::showPropertiesTab()
{
    // Not the same as leaving the test to showTab: here the last requested tab stays as it was
    // when this tab is already up. The three methods below work the same way, so showObjectTab on
    // a fallback object tab keeps the tab first asked for.
    if (_currTabIndex != kPropertiesTab)
        showTab(kPropertiesTab, false, false);
}
void QVInspectorModule::showBehaviorsTab()
{
    if (_currTabIndex != kBehaviorsTab)
        showTab(kBehaviorsTab, false, false);
}
void QVInspectorModule::showEffectsTab()
{
    if (_currTabIndex != kEffectsTab)
        showTab(kEffectsTab, false, false);
}
void QVInspectorModule::showObjectTab()
{
    if (_currTabIndex != kObjectTab)
        showTab(kObjectTab, false, false);
}

void QVInspectorModule::rebuildTabsAndRestoreScrollOffset(bool restore)
{
    // Seen from outside through isAnyInspectorRebuilding while the steps below run.
    _isRebuilding = true;
    QVProfiler::start("rebuildInspectorTab");
    // Marks jobs made for the old groups as outdated, beside the serial that cancelEvaluation
    // moves on.
    ++_rebuildCount;
    cancelEvaluation();
    // The window ends any text editing first, wherever in the window it is
    // (a row of this inspector, a name typed in the layers list): the text
    // goes in as Return would take it, and a row's value reaches its channel
    // before the row goes away. A view that has the keyboard without
    // editing text keeps it.
    if (ui::Window* w = _pDummyView ? _pDummyView->window() : nullptr)
        if (auto* editing = dynamic_cast<WGTextField*>(w->firstResponder()); editing && editing->isEditing())
            w->makeFirstResponder(w);
    // Read before the controllers go. A group that is not an auto inspector pane counts as 0,
    // which is not applied afterwards.
    double offset = 0;
    if (restore)
        if (auto* pane = dynamic_cast<QVAutoInspectorController*>(currentTabController()))
            offset = pane->scrollOffset();
    removeExistingControllers();
    // Before showTab, which reads the enabled segments to decide whether the requested tab can be
    // shown.
    updateTabEnableState();
    showTab(_lastRequestedTabIndex, false, true);
    highlightChannelInController(currentTabController());
    updateObjectTabTitle();
    if (_pPreviewModule) {
        std::vector<QVSceneNode*> nodes;
        getSceneNodeList(nodes);
        // A picture is given for a single render node only. Null with false means nothing to
        // picture; null with true means several objects.
        _pPreviewModule->setPreviewNode(nodes.size() == 1 ? dynamic_cast<QVRenderNode*>(nodes.front()) : nullptr,
                                        nodes.size() > 1);
        _pPreviewModule->updateInspectorLock();
    }
    // After the highlight, so a kept offset other than 0 has the last word on where the pane
    // stands.
    if (offset != 0)
        if (auto* pane = dynamic_cast<QVAutoInspectorController*>(currentTabController()))
            pane->scrollToOffset(offset);
    QVProfiler::stop("rebuildInspectorTab");
    _isRebuilding = false;
}

// --- Notifications ---------------------------------------------------------------------------

void QVInspectorModule::notify(std::uint32_t flags, bool force)
{
    // Out of the window the flags are just gathered. Force goes past this, as unlockInspector
    // needs.
    if (!force && !_viewInstalled) {
        _missedNotifications |= flags;
        return;
    }
    // Comes before the object list is read, since a lock that has ended changes which nodes are
    // listed.
    if (flags & 0x10)
        validateLockedInspector();
    // 0x80000, 0x20 and 0x10 together: the flags that can change which objects are shown or how
    // their tabs are built.
    if (flags & 0x80030) {
        const bool changed = updateObjectIDList();
        const bool locked = isInspectorLocked();
        // Rebuilds when the recorded objects differ, on 0x80000, or on 0x20 while not locked. A
        // locked inspector thus ignores 0x20 as long as its own objects are unchanged.
        if (changed || (flags & 0x80000) || ((flags & 0x20) && !locked)) {
            // The scroll offset is kept only for the same objects: 0x80000 alone with nothing
            // changed keeps it, while a newly selected object starts without it.
            rebuildTabsAndRestoreScrollOffset(!changed);
            if (QVViewControllerGroup* group = currentTabController())
                group->updateEnableState();
        } else if (flags & 0x10) {
            updateTabs(flags);
        }
        if ((flags & 0x20) && !isInspectorLocked()) {
            // The preview header took the current object in the rebuild.
            switchToTabWithSelectedObjects();
            if (!isInspectorLocked())
                showSelectedObjects();
        }
    } else {
        updateTabs(flags);
    }
    // Time, changes made and channel resets: the header's picture follows.
    if ((flags & 0x800a) && _pPreviewModule)
        if (QVScene* scene = currentScene()) {
            _pPreviewModule->updatePreview(scene->getCurrentTime());
            if (flags & 0x8)
                _pPreviewModule->updateText(scene->areMultipleObjectsSelected());
        }
    // Enabling can change without any value changing, so this flag is served on its own.
    if (flags & 0x80)
        if (QVViewControllerGroup* group = currentTabController())
            group->updateEnableState();
    // Last, so that switchToTabWithSelectedObjects above still compares with the value of the
    // previous notify and can tell which nodes are new since then.
    _lastSeenNextUniqueID = QVPeekIDGenerator();
}

void QVInspectorModule::updateTabs(std::uint32_t flags)
{
    QVViewControllerGroup* group = currentTabController();
    if (!group)
        return;
    QVProfiler::start("updateInspectorTabs");
    group->notify(flags);
    QVScene* scene = currentScene();
    // 0x182f holds 0x1000, 0x800, 0x20 and the four lowest bits: these need channels evaluated,
    // and 0x20 also waits. 0x8000 without them just updates the rows, and 0x10 alone goes no
    // further than the group's own notify.
    if ((flags & 0x182f) && scene)
        evaluateChannels(scene, scene->getCurrentTime(), group, (flags & 0x20) != 0);
    else if (flags & 0x8000)
        group->update();
    // The evaluation may have ended in a rebuild that dropped the group.
    if (QVViewControllerGroup* still = currentTabController(); still == group)
        group->updateEnableState();
    QVProfiler::stop("updateInspectorTabs");
}

// --- Evaluation ------------------------------------------------------------------------------

void QVInspectorModule::updateGroupAfterEvaluation(QVViewControllerGroup* group)
{
    ++_evaluationUpdates;
    group->update();
}

// Queues a job for the selected nodes' channels and has the group updated when it is done. With
// wait, it polls for a short while so the update can happen before returning; without, the update
// comes through evalCompletion.
void QVInspectorModule::evaluateChannels(QVScene* scene, const CMTime& time, QVViewControllerGroup* group, bool wait)
{
    if (!scene || !group)
        return;
    NBRef<QVNBChannelEvaluationJob> job(new QVNBChannelEvaluationJob(_client.get(), time));
    auto data = std::make_unique<JobData>();
    data->client = _client;
    data->group = group;
    data->rebuild = _rebuildCount;
    data->serial = _evaluationSerial;
    // Every selected node, masks and descendants, even while locked.
    for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it)
        if (*it && (*it)->getRootChannel())
            job->channels.push_back((*it)->getRootChannel());
    // After the channels are listed and before the job is queued, while this thread still has the
    // job to itself.
    job->takeStructure();
    // Kept for the refusal and the polling below, as release gives ownership to the job's
    // callbacks.
    JobData* raw = data.get();
    job->userData = data.release();
    // Set before the job is queued: a queue that reports at once, with no main loop, would clear
    // it inside enqueue, and setting it afterwards would leave it on for good.
    _evaluationPending = true;
    if (inspectorCurrentQueue().enqueue(job.get()) != 0) {
        // Refused: no report comes; the data is ours again.
        job->userData = nullptr;
        delete raw;
        _evaluationPending = false;
        // The rows are still updated, from what the channels hold without this evaluation.
        updateGroupAfterEvaluation(group);
        return;
    }
    if (!wait)
        return;
    // The data lives until the main loop frees it, which cannot happen
    // while this loop runs on the main thread.
    for (int i = 0; i < 10; ++i) {
        sleepBeforePoll();
        if (raw->complete.load(std::memory_order_acquire)) {
            updateGroupAfterEvaluation(group);
            return;
        }
    }
}

void QVInspectorModule::cancelEvaluation()
{
    // Completions already handed to the main loop are dropped by serial.
    ++_evaluationSerial;
    // The queue is only asked when a job of this module may still be there, since the request goes
    // to the whole queue.
    if (_evaluationPending)
        inspectorCurrentQueue().cancelAll();
    // Cleared here because evalCancelation will arrive with the old serial and leave the flag
    // alone.
    _evaluationPending = false;
}

void QVInspectorModule::evalCompletion(QVViewControllerGroup* group, std::uint64_t rebuild, std::uint64_t serial)
{
    // A job queued at serial 4 and cancelled finds 5 here. It must not clear the pending flag
    // either, which may belong to a newer job.
    if (serial != _evaluationSerial)
        return;
    _evaluationPending = false;
    // The tabs were rebuilt after the job was made, so its group is no longer the one shown.
    if (rebuild != _rebuildCount)
        return;
    QVDocument* document = qv_currentQVDocument();
    if (!currentScene() || !isOneOfTheGroups(group) || !document)
        return;
    // With a 0x80000 notification waiting, notify will rebuild the tabs anyway. Updating rows now
    // could touch channels of objects that have changed since the tab was built.
    if (document->isNotificationPending(0x80000) || !validateObjectIDList() || document->isNotificationPending(0x200000))
        return;
    updateGroupAfterEvaluation(group);
}

void QVInspectorModule::evalCancelation(std::uint64_t serial)
{
    if (serial == _evaluationSerial)
        _evaluationPending = false;
}

// --- Record of the shown objects -------------------------------------------------------------

bool QVInspectorModule::validateObjectListsAndUpdate(bool update)
{
    // Compares the objects now shown with the record and returns true when they differ. With
    // update the record is replaced; without it the first difference ends the search.
    std::vector<QVSceneNode*> nodes;
    getSceneNodeList(nodes);
    std::vector<std::uint32_t> ids;
    std::vector<const void*> objects;
    std::map<std::uint32_t, std::uint32_t> magic;
    bool mismatch = false;
    std::size_t matches = 0;
    const auto visit = [&](const QVFactoryBase* object, const QVSceneNode* owner) {
        const std::uint32_t id = object->getInstanceID();
        const std::uint32_t revision = inspectorRevisionOf(owner);
        const auto known = _pObjectIDToMagic.find(id);
        // The id, the address and the revision must all be known. An object made anew at another
        // address, or a node with a new copy generation, therefore counts as changed although its
        // id is the same. Order plays no part.
        const bool match = std::find(_pObjectIDs.begin(), _pObjectIDs.end(), id) != _pObjectIDs.end() &&
                           std::find(_pObjects.begin(), _pObjects.end(), object) != _pObjects.end() &&
                           known != _pObjectIDToMagic.end() && known->second == revision;
        if (match)
            ++matches;
        else
            mismatch = true;
        ids.push_back(id);
        objects.push_back(object);
        magic[id] = revision;
        // False ends the walk. When updating it stays true, because the new record needs the
        // complete list.
        return match || update;
    };
    for (QVSceneNode* node : nodes) {
        if (!visit(node, node))
            return true;
        for (QVBehavior* b : node->getBehaviors())
            if (b && !visit(b, node))
                return true;
        for (QVEffect* e : node->getEffects())
            if (e && !visit(e, node))
                return true;
    }
    // The count catches what has gone: with A, B and C recorded and A and B left, nothing
    // mismatches, but 2 matches against 3 ids still mean a change.
    const bool changed = mismatch || matches != _pObjectIDs.size();
    if (update && changed) {
        _pObjectIDs = std::move(ids);
        _pObjects = std::move(objects);
        _pObjectIDToMagic = std::move(magic);
    }
    return changed;
}

// --- Selection follow-up ---------------------------------------------------------------------

void QVInspectorModule::switchToTabWithSelectedObjects()
{
    std::vector<QVSceneNode*> nodes;
    getSceneNodeList(nodes);
    if (nodes.empty())
        return;
    if (nodes.size() == 1) {
        QVSceneNode* node = nodes.front();
        const bool filters = std::any_of(node->getEffects().begin(), node->getEffects().end(),
                                         [](QVEffect* e) { return e && QVObject::isSelectedObject(e); });
        const bool behaviors = std::any_of(node->getBehaviors().begin(), node->getBehaviors().end(),
                                           [](QVBehavior* b) { return b && QVObject::isSelectedObject(b); });
        // Selected effects and behaviours decide the tab only when one kind is selected alone.
        // With both or neither, the tab for the node itself is chosen below.
        if (filters && !behaviors) {
            showTab(kEffectsTab, false, false);
            return;
        }
        if (behaviors && !filters) {
            showTab(kBehaviorsTab, false, false);
            return;
        }
    }
    showTab(_sceneNodeTabIndex, false, false);
    // Ids count upwards here: if the next id was 41 at the end of the last notify, a node with id
    // 41 or more has been made since and gets a tab picked for it.
    const bool fresh = std::any_of(nodes.begin(), nodes.end(),
                                   [&](QVSceneNode* n) { return n->getInstanceID() >= _lastSeenNextUniqueID; });
    if (!fresh)
        return;
    QVFactory* common = inspectorCommonFactory(nodes);
    if (!common)
        return;
    const QVUIComponent* found = inspectorComponentAlongChain<QVObjectTabComponent>(common);
    // The generic object tab is row 88's component.
    const QVUIComponentRow& generic = QVCoreUIComponentRows()[87];
    // A new object whose class has an object tab of its own starts there; one with only the
    // generic tab, or none, starts with its properties.
    if (found && found->getClassID() != generic.classID)
        showTab(kObjectTab, false, false);
    else
        showTab(kPropertiesTab, false, false);
}

void QVInspectorModule::showSelectedObjects()
{
    // Used up by the first call, even one that would have had nothing to show.
    if (_isShowSelectedObjectsSuppressedOnce) {
        _isShowSelectedObjectsSuppressedOnce = false;
        return;
    }
    std::vector<QVSceneNode*> nodes;
    getSceneNodeList(nodes);
    if (nodes.size() != 1)
        return;
    QVSceneNode* node = nodes.front();
    QVChannelBase* last = nullptr;
    QVViewControllerGroup* group = currentTabController();
    if (_currTabIndex == kEffectsTab) {
        for (QVEffect* e : node->getEffects())
            if (e && QVObject::isSelectedObject(e)) {
                // Each selected one is opened, and the last of them is scrolled to after the loop,
                // once the folders have their open heights.
                last = e->getRootChannel();
                expandForChan(group, last);
            }
    } else if (_currTabIndex == kBehaviorsTab) {
        for (QVBehavior* b : node->getBehaviors())
            if (b && QVObject::isSelectedObject(b)) {
                last = b->getRootChannel();
                expandForChan(group, last);
            }
    }
    if (last)
        if (auto* pane = dynamic_cast<QVAutoInspectorController*>(currentTabController()))
            pane->scrollToChannel(last);
}

// --- Locking ---------------------------------------------------------------------------------

void QVInspectorModule::lockInspector()
{
    // The list is complete before the first id is stored, since getSceneNodeList reads the locked
    // ids once there is a lock. Ids are kept instead of pointers so that a deleted node can be
    // noticed through the scene.
    std::vector<QVSceneNode*> nodes;
    getSceneNodeList(nodes);
    for (QVSceneNode* node : nodes)
        _pLockedNodeIDs.push_back(node->getInstanceID());
    if (_pPreviewModule) {
        // The header shows the object the inspector is now pinned on.
        QVScene* scene = currentScene();
        // The ids are stored by now, so currentObject answers for the lock.
        _pPreviewModule->setPreviewNode(scene ? dynamic_cast<QVRenderNode*>(currentObject(scene)) : nullptr,
                                        scene && scene->areMultipleObjectsSelected());
        _pPreviewModule->updateInspectorLock();
    }
}

void QVInspectorModule::unlockInspector()
{
    _pLockedNodeIDs.clear();
    // An empty record makes any selected object count as changed, so the rebuild does not restore
    // the scroll offset of the locked object.
    _pObjectIDs.clear();
    _pObjects.clear();
    _pObjectIDToMagic.clear();
    // Forced, so that the tabs turn to the selection even while the view is out of the window.
    notify(0x20, true);
}

void QVInspectorModule::validateLockedInspector()
{
    if (!isInspectorLocked())
        return;
    QVScene* scene = currentScene();
    // One missing node ends the whole lock: locked on three with one deleted, the inspector
    // follows the selection again instead of staying on the other two.
    const bool gone = !scene || std::any_of(_pLockedNodeIDs.begin(), _pLockedNodeIDs.end(),
                                            [&](std::uint32_t id) { return !scene->getNode(id); });
    if (gone) {
        _pLockedNodeIDs.clear();
        if (_pPreviewModule)
            _pPreviewModule->updateInspectorLock();
    }
}

std::string QVInspectorModule::lockedTitle() const
{
    std::vector<QVSceneNode*> nodes;
    getSceneNodeList(nodes);
    if (nodes.size() == 1)
        return nodes.front()->getName().toUTF8();
    return QVLocalizedUTF8(nodes.empty() ? "Inspector Empty" : "Inspector Multiple Selection");
}

// --- Reveal ----------------------------------------------------------------------------------

void QVInspectorModule::showObject(QVObjectManipulator* object)
{
    // Objects of other kinds are ignored.
    if (auto* behavior = dynamic_cast<QVBehavior*>(object))
        showBehavior(behavior);
    else if (auto* effect = dynamic_cast<QVEffect*>(object))
        showEffect(effect);
    else if (auto* node = dynamic_cast<QVSceneNode*>(object))
        showSceneNode(node);
}

void QVInspectorModule::showInspector()
{
    // The container may be two levels up or directly above; the farther place is tried first, and
    // with neither nothing happens.
    if (auto* container = dynamic_cast<QVLibraryInspectorContainerModule*>(supermodule() ? supermodule()->supermodule() : nullptr))
        container->showInspectorModule();
    else if (auto* direct = dynamic_cast<QVLibraryInspectorContainerModule*>(supermodule()))
        direct->showInspectorModule();
}

void QVInspectorModule::showLibrary()
{
    if (auto* container = dynamic_cast<QVLibraryInspectorContainerModule*>(supermodule() ? supermodule()->supermodule() : nullptr))
        container->showLibraryModule();
    else if (auto* direct = dynamic_cast<QVLibraryInspectorContainerModule*>(supermodule()))
        direct->showLibraryModule();
}

void QVInspectorModule::showSceneNode(QVSceneNode*)
{
    // The node is not used: the tab shows what is selected or locked, so the caller has to select
    // it.
    showInspector();
    showTab(kPropertiesTab, false, false);
}

void QVInspectorModule::showBehavior(QVBehavior* behavior)
{
    showInspector();
    showTab(kBehaviorsTab, false, false);
    // After showTab, which builds the pane. If the tab was disabled and never built, the lookup
    // gives null and nothing is scrolled.
    if (auto* pane = dynamic_cast<QVAutoInspectorController*>(tabController(kBehaviorsTab)))
        if (behavior && behavior->getRootChannel())
            pane->scrollToChannel(behavior->getRootChannel());
}

void QVInspectorModule::showEffect(QVEffect* effect)
{
    showInspector();
    showTab(kEffectsTab, false, false);
    if (auto* pane = dynamic_cast<QVAutoInspectorController*>(tabController(kEffectsTab)))
        if (effect && effect->getRootChannel())
            pane->scrollToChannel(effect->getRootChannel());
}

void QVInspectorModule::showChannel(QVChannelBase* channel)
{
    if (!channel)
        return;
    // Stored relative to the scene's root channel before any tab is switched, so that the next
    // rebuild can find the channel again and highlight it.
    if (QVScene* scene = currentScene())
        _pHighlightChanRef = std::make_unique<QVChannelRef>(channel, scene->getRootChannel());
    QVObjectManipulator* owner = channel->getObjectManipulator();
    if (auto* behavior = dynamic_cast<QVBehavior*>(owner)) {
        QVSceneNode* node = behavior->getSceneNode();
        const QVFactory* factory = node ? node->getFactory() : nullptr;
        if (!factory || !factory->isKindOfClass(kParticleEmitterFactoryID))
            showBehavior(behavior);
    } else if (auto* effect = dynamic_cast<QVEffect*>(owner)) {
        showEffect(effect);
    } else if (auto* node = dynamic_cast<QVSceneNode*>(owner)) {
        bool inProperties = false;
        // Walks from the channel up through its parents. Meeting the node's properties folder, or
        // being it, means the properties tab; reaching the top without it means the object tab.
        for (const QVChannelBase* at = channel; at && !inProperties; at = at->getParent())
            inProperties = at == &node->getPropertiesFolder();
        if (inProperties)
            showPropertiesTab();
        else
            showObjectTab();
    }
}

QVChannelBase* QVInspectorModule::rememberedHighlightChannel() const
{
    QVScene* scene = currentScene();
    return _pHighlightChanRef && scene ? _pHighlightChanRef->getChannel(scene->getRootChannel()) : nullptr;
}

void QVInspectorModule::highlightChannelInController(QVViewControllerGroup* group)
{
    if (!_pHighlightChanRef)
        return;
    // Looked up before the reference is dropped. The reference serves one attempt, even when the
    // channel is gone or there is no group.
    QVChannelBase* channel = rememberedHighlightChannel();
    _pHighlightChanRef.reset();
    if (!group || !channel)
        return;
    // The row is highlighted and brought into view.
    if (group->highlightChannel(channel))
        if (auto* pane = dynamic_cast<QVAutoInspectorController*>(group))
            pane->scrollToChannel(channel);
}

// --- Window delegate -------------------------------------------------------------------------

ui::Rect QVInspectorModule::windowWillUseStandardFrame(const ui::Rect& current, const ui::Rect& defaultFrame) const
{
    // Zooming keeps the left edge, sets a fixed width and takes the full height of the default
    // frame.
    return ui::Rect(current.minX(), defaultFrame.minY(), kZoomWidth, defaultFrame.height());
}

rt::UndoManager* QVInspectorModule::windowWillReturnUndoManager() const
{
    QVDocument* document = qv_currentQVDocument();
    return document ? document->getUndoManager() : nullptr;
}
