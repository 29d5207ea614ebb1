/*
 * Builds the small floating panels that edit the selected objects, and keeps them in step with the
 * document. The base controller remembers its objects at construction and later checks them
 * against the scene before trusting them; it also resizes the panel when rows come and go. The
 * auto-built kinds create rows from a root channel chosen by getRootChan, then refresh them
 * through evaluation jobs whose answers come back over the main loop. A shared client object links
 * job and controller, so either may go first. Notifications drive the refresh: notify evaluates
 * channels, and the answer ends in updateRows.
 */
#include <Talvex/UI/QVHUDController.h>
#include <runtime/NotificationCenter.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/RenderEngine/QVNBChannelEvaluationJob.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVViewCtlrRoot.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelRef.h>
#include <paramlink/QVFactoryBase.h>

#include <nimbrel/core/NBRef.h>
#include <runtime/MainLoop.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace {

// The scene is taken from the object's scene node when it has one, and that answer stands even if
// it is null. Without a node, the object's own getScene is used, and the cast gives null when the
// result is not a QVScene.
QVScene* hudSceneOf(QVObjectManipulator* object)
{
    if (!object)
        return nullptr;
    QVSceneNode* node = object->getSceneNode();
    return node ? node->getScene() : dynamic_cast<QVScene*>(object->getScene());
}

/// Keeps its one subview centred horizontally as it is resized.
class QVHUDCenteringView final : public ui::View {
public:
    using ui::View::View;
    // A panel 301 wide around a 240 wide view gives 61 / 2 = 30.5, floored to x = 30, so the view
    // starts on a whole point. Its y and size are left alone. A holder narrower than the view
    // gives a negative x, so both sides are cut about equally.
    void frameDidChange(const ui::Rect&) override
    {
        for (const auto& sub : subviews()) {
            const ui::Rect f = sub->frame();
            sub->setFrame(ui::Rect(std::floor((bounds().width() - f.width()) / 2), f.minY(), f.width(), f.height()));
        }
    }
};

} // namespace

// --- QVHUDController -------------------------------------------------------------------------

QVHUDController::QVHUDController(const std::vector<QVObjectManipulator*>& objects) : QVProViewModule("QVHUD")
{
    // The first object alone decides the document. If it is null or has no scene, _pDocument stays
    // null, scene() returns null, and a non-empty list then counts as no longer existing.
    if (!objects.empty())
        if (QVScene* scene = hudSceneOf(objects.front()))
            _pDocument = scene->getDocument();
    // The HUD has no window controller: it hears its objects' document.
    if (_pDocument)
        setNSDocument(_pDocument->getObjCDocument());
    for (QVObjectManipulator* object : objects) {
        // Nulls are dropped here, so code that walks _pObjects need not test for them.
        if (!object)
            continue;
        // The three lists grow together and share one index: representedObjectsExist uses an
        // object's place in _pObjects to find its revision number.
        _pObjects.push_back(object);
        // The identifier must be one that QVScene::getObject can look up later. The root channel's
        // is preferred, and the instance's serves objects without a root channel.
        _pObjectIDs.push_back(object->getRootChannel() ? object->getRootChannel()->getID() : object->getInstanceID());
        _pMagicNumbers.push_back(revisionNumberOf(object));
    }
}

// The observer callbacks capture this, so they have to be removed before the controller is gone.
QVHUDController::~QVHUDController() { stopObservingMinimise(); }

void QVHUDController::moduleViewWasInstalled(WGViewModule& module)
{
    QVProViewModule::moduleViewWasInstalled(module);
    // Other modules' views are ignored, and a token that is already set means the window is being
    // followed, so a repeated install does not search again.
    if (&module != this || _miniaturizeToken)
        return;
    ui::Window* documentWindow = nullptr;
    // The assignment inside the condition is intended: the search ends at the first controller
    // that has a window. If none has one, documentWindow ends up null and nothing is observed.
    if (QVObjCDocument* objc = _pDocument ? _pDocument->getObjCDocument() : nullptr)
        for (QVProjectWindowController* controller : QVProjectWindowController::controllersOfDocument(objc))
            if ((documentWindow = controller->window()))
                break;
    observeMinimiseOf(documentWindow);
}

void QVHUDController::observeMinimiseOf(ui::Window* documentWindow)
{
    // Earlier registrations go first; otherwise their tokens would be overwritten and those
    // observers could no longer be removed.
    stopObservingMinimise();
    // Without a document window there is nothing to follow (a null object
    // would hear every window's minimising).
    if (!documentWindow)
        return;
    rt::NotificationCenter& centre = rt::NotificationCenter::defaultCenter();
    _miniaturizeToken = centre.addObserver("ui::WindowDidMiniaturize", documentWindow,
                                           [this](const rt::Notification&) { windowMinimized(); });
    _deminiaturizeToken = centre.addObserver("ui::WindowDidDeminiaturize", documentWindow,
                                             [this](const rt::Notification&) { windowDeminimized(); });
}

void QVHUDController::moduleViewWillBeRemoved(WGViewModule& module)
{
    if (&module == this)
        stopObservingMinimise();
    QVProViewModule::moduleViewWillBeRemoved(module);
}

void QVHUDController::stopObservingMinimise()
{
    rt::NotificationCenter& centre = rt::NotificationCenter::defaultCenter();
    if (_miniaturizeToken)
        centre.removeObserver(_miniaturizeToken);
    if (_deminiaturizeToken)
        centre.removeObserver(_deminiaturizeToken);
    // Zero stands for "not registered". Clearing both tokens lets moduleViewWasInstalled register
    // again and makes a second call here do nothing.
    _miniaturizeToken = _deminiaturizeToken = 0;
}

void QVHUDController::windowMinimized()
{
    // The panel is reached through the view, so nothing happens while the view is unmade or in no
    // window.
    if (ui::Window* panel = view() ? view()->window() : nullptr)
        panel->orderOut();
}

void QVHUDController::windowDeminimized()
{
    if (ui::Window* panel = view() ? view()->window() : nullptr)
        panel->show();
}

// Comparing neighbours is enough, since equality carries along the list: factories A, A, B fail at
// the third object. A null fails any list of two or more, but a list of one passes without being
// looked at.
bool QVHUDController::allObjectsAreSameType(const std::vector<QVObjectManipulator*>& objects)
{
    for (std::size_t i = 1; i < objects.size(); ++i)
        if (!objects[i] || !objects[i - 1] || objects[i]->getFactory() != objects[i - 1]->getFactory())
            return false;
    return true;
}

std::uint32_t QVHUDController::revisionNumberOf(const QVObjectManipulator* object)
{
    // The cast is there only to call getSceneNode; the object is not changed.
    auto* manipulator = const_cast<QVObjectManipulator*>(object);
    const QVSceneNode* node = manipulator ? manipulator->getSceneNode() : nullptr;
    // The copy generation is cut to 32 bits both when stored and when compared, so the two values
    // stay comparable.
    return node ? static_cast<std::uint32_t>(node->getCopyGeneration()) : 0;
}

QVScene* QVHUDController::scene() const { return _pDocument ? _pDocument->getScene() : nullptr; }

bool QVHUDController::representedObjectsExist() const
{
    // A HUD made for no objects has nothing to lose, so it passes even without a scene.
    if (_pObjects.empty())
        return true;
    QVScene* s = scene();
    if (!s)
        return false;
    for (std::uint32_t id : _pObjectIDs) {
        QVObjectManipulator* found = s->getObject(id);
        // The stored pointers are only compared, not followed, because their objects may be gone
        // by now. Just the object the scene returned is dereferenced. An identifier that now leads
        // to a different object counts as replaced.
        const auto at = std::find(_pObjects.begin(), _pObjects.end(), found);
        if (!found || at == _pObjects.end())
            return false;
        // The place of the found object picks its number, so the check does not depend on the
        // order of the identifiers. A changed number means the node was replaced although pointer
        // and identifier still match.
        if (revisionNumberOf(found) != _pMagicNumbers[static_cast<std::size_t>(at - _pObjects.begin())])
            return false;
    }
    return true;
}

std::string QVHUDController::title() const
{
    if (_pObjects.size() > 1)
        return QVLocalizedUTF8("HUD Multiple Selection");
    if (_pObjects.empty())
        return "";
    QVObjectManipulator* object = _pObjects.front();
    std::string kind;
    // A node is named by its own description. Anything else, such as an effect or behaviour, is
    // introduced by the name of the node it belongs to, and kind stays empty when there is none.
    if (dynamic_cast<QVSceneNode*>(object)) {
        kind = object->description().toUTF8();
    } else if (QVSceneNode* owner = object->getSceneNode()) {
        kind = owner->getName().toUTF8();
    }
    // "HUD Title Format" holds two %@ in turn: the kind, then the name.
    std::string format = QVLocalizedUTF8("HUD Title Format");
    const std::string name = object->getName().toUTF8();
    // Each pass fills the first placeholder left. With a format "%@: %@", kind "Group" and name
    // "Logo", the passes give "Group: %@" and then "Group: Logo". A format with one placeholder
    // shows the kind alone.
    for (const std::string* part : std::initializer_list<const std::string*>{&kind, &name}) {
        const std::size_t at = format.find("%@");
        if (at == std::string::npos)
            break;
        format.replace(at, 2, *part);
    }
    return format;
}

// Must run before the rows change: didUpdateHideShowState measures the height difference against
// the frame kept here.
void QVHUDController::willUpdateHideShowState()
{
    if (_viewLoaded && hasView())
        _prevViewFrame = view()->frame();
}

void QVHUDController::didUpdateHideShowState()
{
    if (!_viewLoaded || !hasView())
        return;
    ui::View& v = *view();
    const ui::Rect now = v.frame();
    // The origin from before the change is combined with the size after it, so the view stays put
    // even if the update moved it.
    v.setFrame(ui::Rect(_prevViewFrame.minX(), _prevViewFrame.minY(), now.width(), now.height()));
    const double d = now.height() - _prevViewFrame.height();
    // Without a real change in height, the holders and the window are left untouched.
    if (std::abs(d) < 1e-7)
        return;
    if (ui::Window* window = v.window()) {
        // The views that hold this one, up to the panel's content view, grow
        // with it (they do not follow their subviews by themselves), and what
        // lies below it in each moves down by as much: otherwise the rows
        // shown again would lie past the panel's bottom edge, out of sight.
        const ui::View* child = &v;
        // This edge is the old one, in the first holder's coordinates. If the view grows from 100
        // to 130, d is 30: a sibling starting at 100 moves to 130, while one starting at 40 stays.
        double childBottom = _prevViewFrame.maxY();
        for (ui::View* holder = v.superview(); holder; holder = holder->superview()) {
            for (const std::shared_ptr<ui::View>& sibling : holder->subviews()) {
                if (sibling.get() == child || sibling->frame().minY() < childBottom - 1e-7)
                    continue;
                const ui::Rect s = sibling->frame();
                sibling->setFrame(ui::Rect(s.minX(), s.minY() + d, s.width(), s.height()));
            }
            const ui::Rect h = holder->frame();
            // The holder's bottom edge is read before it grows, because its own siblings, handled
            // in the next round, still stand at their old places.
            childBottom = h.maxY();
            holder->setFrame(ui::Rect(h.minX(), h.minY(), h.width(), h.height() + d));
            child = holder;
            // The content view is the last to be resized here; the window itself follows below.
            if (holder == window->contentView())
                break;
        }
        // The panel grows or shrinks downward: its top edge stays.
        const ui::Rect f = window->frame();
        window->setFrame(ui::Rect(f.minX(), f.minY(), f.width(), f.height() + d));
    }
}

void QVHUDController::aboutToChangeChannel(QVChannelBase* channel)
{
    if (channel) {
        // Into the open undo record (the capture names the step), and the
        // object that owns it is dirty.
        channel->willBeModified(1);
        if (QVObjectManipulator* owner = channel->getObjectManipulator())
            owner->dirty();
    }
    // Running renders are stopped even when channel is null, as they would be working from values
    // about to change.
    if (QVScene* s = scene())
        if (QVRenderManager* manager = s->getRenderManager())
            manager->abort(false);
}

std::shared_ptr<ui::View> QVHUDController::loadView() { return std::make_shared<ui::View>(ui::Rect(0, 0, 240, 20)); }

std::shared_ptr<ui::View> QVHUDController::makeView()
{
    std::shared_ptr<ui::View> loaded = loadView();
    // A subclass may return null, as the tool options do through contentView by default. An empty
    // view then stands in, so the panel has something to hold.
    if (!loaded)
        loaded = std::make_shared<ui::View>(ui::Rect(0, 0, 240, 20));
    // Set only after loadView has returned, so the hide and show brackets do nothing while the
    // view is still being built.
    _viewLoaded = true;
    if (!_enclose)
        return loaded;
    auto centering = std::make_shared<QVHUDCenteringView>(loaded->frame());
    // The centring view has taken over the loaded view's frame, so the inner origin goes to zero;
    // otherwise the offset would count twice.
    loaded->setFrame(ui::Rect(0, 0, loaded->frame().width(), loaded->frame().height()));
    centering->addSubview(loaded);
    _innerView = loaded;
    return centering;
}

// Only sets a flag that makeView reads, so a call after the view is made has no effect on it.
void QVHUDController::encloseInCenteringView() { _enclose = true; }

// --- QVAutoHUDController ---------------------------------------------------------------------

/// The job's client: the controller while it lives; freed on the main loop
/// with the job's user data.
struct QVAutoHUDController::Client final : QVNBUserJobClient {
    // Set to null by the controller's destructor; the work posted to the main loop tests it before
    // calling back.
    QVAutoHUDController* controller = nullptr;
    // Set when a job finishes but not when it is cancelled, so a caller waiting on a cancelled job
    // uses up its polls.
    std::atomic<bool> complete{false};
    void userJobFinished(QVNBUserJob* job) override { report(job, true); }
    void userJobCanceled(QVNBUserJob* job) override { report(job, false); }

    // Both outcomes end here, on whichever thread reports them. The job's user data holds a
    // heap-allocated shared pointer that keeps the client alive, and clearing it first means a
    // second report finds nothing to free or post.
    void report(QVNBUserJob* job, bool finished)
    {
        auto* keep = static_cast<std::shared_ptr<Client>*>(job->userData);
        job->userData = nullptr;
        if (!keep)
            return;
        // The release here pairs with the acquire in evaluateChannels' polling loop.
        if (finished)
            complete.store(true, std::memory_order_release);
        auto work = [keep, finished]() {
            // Takes ownership when the work runs, so the reference is freed after the callback,
            // also when the controller is already gone.
            std::unique_ptr<std::shared_ptr<Client>> owned(keep);
            if (QVAutoHUDController* c = (*owned)->controller)
                finished ? c->evalCompletion() : c->evalCancelation();
        };
        if (rt::MainLoop* loop = rt::MainLoop::main()) {
            loop->post(work);
        } else {
            // No main loop to hand the answer to: the job's thread never
            // touches the rows. A caller waiting for the answer updates them
            // (see evaluateChannels); otherwise the next evaluation does.
            // The reference may be the client's last: it goes after the flag.
            unseen.store(true, std::memory_order_release);
            delete keep;
        }
    }
    /// An answer that came without a main loop and has not been shown.
    std::atomic<bool> unseen{false};
};

QVAutoHUDController::QVAutoHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVHUDController(objects), _client(std::make_shared<Client>())
{
    _client->controller = this;
}

QVAutoHUDController::~QVAutoHUDController()
{
    // Jobs still under way hold their own references, so the client can outlive the controller.
    // This turns their late answers into nothing.
    _client->controller = nullptr;
}

// With no folder the base builds no rows; each kind of HUD supplies its own.
QVChannelBase* QVAutoHUDController::getRootChan(QVObjectManipulator*) { return nullptr; }

void QVAutoHUDController::buildUIWithObjectList(const std::vector<QVObjectManipulator*>& objects, QVViewCtlrRoot& root,
                                                YNBuildContext& context)
{
    if (objects.empty())
        return;
    if (QVChannelBase* folder = getRootChan(objects.front()))
        root.augmentUIWithFolder(folder, &context);
    // Only the first object's folder makes rows; the others are tied to those rows so that an edit
    // can reach them. The first one missing or refused ends the loop, so the objects after it are
    // not tied either.
    for (std::size_t i = 1; i < objects.size(); ++i) {
        QVChannelBase* folder = getRootChan(objects[i]);
        if (!folder || !root.addAssociatedChannel(folder))
            break;
    }
}

// The order matters: the delegate is made before the rows that use it, and the rows before their
// widths are measured. The members are declared so that the root controller is destroyed before
// the context and delegate it was given.
std::shared_ptr<ui::View> QVAutoHUDController::loadView()
{
    _context = std::make_unique<YNBuildContext>(true, KWString("org.plexa.Talvex"));
    _context->setShouldDisplayAnimIndicator(false);
    QVScene* s = scene();
    _pViewCtlrDelegate = std::make_unique<QVYtViewCtlrDelegate>(s);
    _pViewCtlrDelegate->setIsHUD(true);
    _context->setDelegate(_pViewCtlrDelegate.get());
    // Every row's edit tells the HUD before a channel changes.
    _pViewCtlrDelegate->setWillChangeChannelHandler([this](QVChannelBase* c) { aboutToChangeChannel(c); });
    _pViewController = makeRootController(_context.get());
    _pViewController->setDelegate(_pViewCtlrDelegate.get());
    buildUIWithObjectList(_pObjects, *_pViewController, *_context);
    _pViewController->didBuildUI();

    ui::View* root = _pViewController->view();
    const double w = root ? root->frame().width() : 0;
    // A provisional split in two columns that add up to a whole width: 301 gives 150 and 151. The
    // small addend keeps a half lying just under a whole number from being floored a point short.
    _pViewController->resizeColumnsLabelWidth(std::floor(w / 2 + 1e-7), std::ceil(w / 2));
    // The label column is as wide as the widest label needs, the default at
    // least.
    _labelWidth = std::max(kLabelWidth, _pViewController->suggestedMinLabelWidth());
    // With suggested widths of 110 and 150, the columns become 110 and 188, and the root view is
    // made 298 wide.
    _paramWidth = std::max(kParamWidth, _pViewController->suggestedMinParamWidth());
    if (root) {
        const ui::Rect f = root->frame();
        root->setFrame(ui::Rect(f.minX(), f.minY(), _labelWidth + _paramWidth, f.height()));
    }
    _pViewController->resizeColumnsLabelWidth(_labelWidth, _paramWidth);
    // The rows hear the document through this controller (notify).
    _forwardToRows = true;
    // The 0x20 bit makes this evaluation wait, so the rows can have values before the panel
    // appears. notify does not pass exactly 0x28 on to the rows, so they get 0x8 directly on the
    // next line.
    notify(0x28);
    _pViewController->notify(0x8);
    return _pViewController->sharedView();
}

std::unique_ptr<QVViewCtlrRoot> QVAutoHUDController::makeRootController(YNBuildContext* context)
{
    // The root stands for the first object's root channel: the further
    // objects' root channels associated with it then reach every row below.
    auto root = std::make_unique<QVViewCtlrRoot>(nullptr, context);
    if (!_pObjects.empty())
        root->resetAssociatedChannel(getRootChan(_pObjects.front()));
    return root;
}

void QVAutoHUDController::updateViewFinalFrame()
{
    if (_pViewController)
        _pViewController->updateHideShowState();
}

void QVAutoHUDController::updateRows()
{
    // Counted even when there are no rows yet.
    ++_evaluationUpdates;
    if (_pViewController)
        _pViewController->update();
}

void QVAutoHUDController::notify(std::uint32_t flags)
{
    // With bit 0x10 set, objects that are gone or replaced end the whole pass, before rows or
    // evaluation could touch them.
    if ((flags & 0x10) && !representedObjectsExist())
        return;
    if (!_pViewController)
        return;
    if (_forwardToRows && flags != 0x28)
        _pViewController->notify(flags);
    // The mask covers bits 0x1, 0x2, 0x4, 0x8 and 0x20. A lone 0x10 therefore reaches the rows
    // without starting an evaluation.
    if (flags & 0x2f) {
        if (QVScene* s = scene())
            evaluateChannels(s, s->getCurrentTime(), (flags & 0x20) != 0);
        _pViewController->updateEnableState();
    }
    if (flags & 0x8080)
        _pViewController->updateEnableState();
}

void QVAutoHUDController::evaluateChannels(QVScene* s, const CMTime& time, bool wait)
{
    if (!s)
        return;
    // Shows an earlier answer that arrived without a main loop; the exchange clears the flag, so
    // it is shown once.
    if (_client->unseen.exchange(false, std::memory_order_acq_rel))
        updateRows();
    NBRef<QVNBChannelEvaluationJob> job(new QVNBChannelEvaluationJob(_client.get(), time));
    // The channels come from the scene's current selection, not from _pObjects.
    for (auto it = s->begin_sel(); it != s->end_sel(); ++it)
        if (*it && (*it)->getRootChannel())
            job->channels.push_back((*it)->getRootChannel());
    job->takeStructure();
    // Cleared before the job is queued; otherwise an earlier job's answer would end the wait below
    // at once.
    _client->complete.store(false, std::memory_order_relaxed);
    // The job's reference to its client, handed back on the main loop.
    auto* keep = new std::shared_ptr<Client>(_client);
    job->userData = keep;
    // Nonzero means the job was not taken, so the reference is taken back and freed here, and the
    // rows are updated with the values there are.
    if (QVInspectorModule::enqueueEvaluationJob(job.get()) != 0) {
        job->userData = nullptr;
        delete keep;
        updateRows();
        return;
    }
    if (!wait)
        return;
    // At most ten polls. If they run out, the method returns without an update, and a later answer
    // still reaches the rows through report.
    for (int i = 0; i < 10; ++i) {
        QVInspectorModule::sleepBeforePoll();
        if (_client->complete.load(std::memory_order_acquire)) {
            // The answer is shown right here, so the next evaluation need not show it again.
            _client->unseen.store(false, std::memory_order_relaxed);
            updateRows();
            return;
        }
    }
}

void QVAutoHUDController::evalCompletion()
{
    // Time has passed since the job was queued, so the objects are checked again before the rows
    // read them.
    if (representedObjectsExist())
        updateRows();
}

// A cancelled evaluation still redraws the rows, since the channels may have changed even though
// the job did not finish.
void QVAutoHUDController::evalCancelation()
{
    if (representedObjectsExist())
        updateRows();
}

// --- The auto-built kinds --------------------------------------------------------------------

QVChannelBase* QVAutoSceneNodeHUDController::getRootChan(QVObjectManipulator* object)
{
    // Objects of another type, and null, give no folder and so no rows.
    auto* node = dynamic_cast<QVSceneNode*>(object);
    return node ? node->getRootChannel() : nullptr;
}

QVChannelBase* QVAutoEffectHUDController::getRootChan(QVObjectManipulator* object)
{
    auto* effect = dynamic_cast<QVEffect*>(object);
    return effect ? effect->getRootChannel() : nullptr;
}

std::shared_ptr<ui::View> QVAutoEffectHUDController::loadView()
{
    // The rows must exist before they can be hidden, so the base builds them first.
    std::shared_ptr<ui::View> v = QVAutoHUDController::loadView();
    if (_pViewController)
        _pViewController->updateHideShowState();
    return v;
}

QVAutoBehaviorHUDController::QVAutoBehaviorHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVAutoHUDController(objects)
{
    // Keeps the behaviours in list order and skips everything else. The first one answers for all
    // when the HUD decides what to hide or rebuild.
    for (QVObjectManipulator* object : objects)
        if (auto* behavior = dynamic_cast<QVBehavior*>(object))
            _pBehaviorList.push_back(behavior);
}

QVChannelBase* QVAutoBehaviorHUDController::getRootChan(QVObjectManipulator* object)
{
    auto* behavior = dynamic_cast<QVBehavior*>(object);
    return behavior ? behavior->getRootChannel() : nullptr;
}

std::shared_ptr<ui::View> QVAutoBehaviorHUDController::loadView()
{
    QVBehavior* first = _pBehaviorList.empty() ? nullptr : _pBehaviorList.front();
    const bool hidesOrShows = first && first->hideShowChannelsInHUD();
    std::shared_ptr<ui::View> v = QVAutoHUDController::loadView();
    // The hidden flags are brought up to date before the root controller applies them to the rows.
    if (first)
        first->updateHiddenFlags(_pBehaviorList);
    if (_pViewController) {
        _pViewController->updateEnableState();
        if (hidesOrShows)
            _pViewController->updateHideShowState();
    }
    return v;
}

void QVAutoBehaviorHUDController::notify(std::uint32_t flags)
{
    // The base goes first, so the values are evaluated before rows are shown or hidden. Only bits
    // 0x4 and 0x8 lead on to the check of changed channels.
    QVAutoHUDController::notify(flags);
    if (!(flags & 0xc) || _pBehaviorList.empty() || !_pViewController)
        return;
    QVBehavior* first = _pBehaviorList.front();
    QVSceneNode* node = first->getSceneNode();
    QVScene* s = node ? node->getScene() : nullptr;
    QVDocument* document = s ? s->getDocument() : nullptr;
    if (!s || !document)
        return;
    // The manager's list of the pass; a document without a manager keeps its
    // own list of the channels its edits changed.
    QVNotificationManager* manager = document->getNotificationManager();
    const std::vector<QVChannelRef> modified =
        manager ? manager->getModifiedChannels() : document->getLastModifiedChannels();
    for (const QVChannelRef& ref : modified) {
        // The reference is resolved from the scene's root channel; one that leads nowhere is
        // skipped.
        QVChannelBase* channel = ref.getChannel(s->getRootChannel());
        if (!channel || !first->isRebuildUIChannel(channel))
            continue;
        first->updateHiddenFlags(_pBehaviorList);
        _pViewController->updateEnableState();
        if (first->hideShowChannelsInHUD()) {
            // The bracket records the frame before the rows change and then resizes the panel by
            // the difference.
            willUpdateHideShowState();
            _pViewController->updateHideShowState();
            didUpdateHideShowState();
        }
        didUpdateHiddenFlags();
        // One rebuild covers the whole behaviour list, so three changed channels that each ask for
        // it still cause one.
        break;
    }
}

// --- Fixed HUDs ------------------------------------------------------------------------------

QVEmptyHUDController::QVEmptyHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVHUDController(objects)
{
}

std::shared_ptr<ui::View> QVEmptyHUDController::loadView()
{
    return std::make_shared<ui::View>(ui::Rect(0, 0, 240, 20));
}

std::string QVEmptyHUDController::title() const { return QVLocalizedUTF8("Empty HUD Nothing Selected"); }
std::string QVEmptyMultiHUDController::title() const { return QVLocalizedUTF8("Empty HUD Multiple Selected"); }

// The tool is ignored and the object list is empty, so there is no document or scene, and
// representedObjectsExist answers yes.
QVToolOptionsHUDCtlr::QVToolOptionsHUDCtlr(void*) : QVHUDController({}) {}

QVToolOptionsHUDCtlr::QVToolOptionsHUDCtlr(const std::vector<QVObjectManipulator*>& objects) : QVHUDController(objects)
{
}
