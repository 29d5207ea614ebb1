/*
 * Keeps one floating HUD panel in step with what is selected in the current document. Document
 * changes arrive in notify(), which picks either the options HUD of the current tool or a HUD for
 * the selected effects, behaviors or nodes, and the registry of UI components supplies the
 * matching controller. The controller's view is wrapped in a borderless panel, placed from the
 * user defaults and faded in, while the panel it replaces fades out, so one current and one fading
 * entry can exist side by side. Place and visibility live in the defaults, and a panel's place is
 * written before its successor reads it. Cycling and the HUD menu change only the selection and
 * leave the rebuild to the notification that follows.
 */
#include <Talvex/UI/QVHUDManager.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVLayer.h>
#include <Talvex/CompositorObject/QVProjectNode.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneIterator.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVHUDController.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVUIComponentRegistration.h>
#include <Talvex/UI/QVUIComponentTable.h>
#include <Talvex/Viewer/Tools/QVEditTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <paneline/QVUIComponents.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <widgetry/WGMenu.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>
#include <runtime/PropertyList.h>
#include <runtime/UserDefaults.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// A function-local static, so the pointer is ready whenever it is first asked for, whatever order
// other statics are built in. The manager's constructor and destructor write through the returned
// reference.
QVHUDManager*& sharedManager()
{
    static QVHUDManager* manager = nullptr;
    return manager;
}

/// The class identifier of the empty HUDs (the manager finds them by it).
const KWUUID kEmptyHUDClassID{0x16B5862Eu, 0x1E2F11D8u, 0x959B000Au, 0x95B0025Au};
const KWUUID kEmptyMultiHUDClassID{0xD9404D59u, 0x4BD811D8u, 0xA048000Au, 0x95B0025Au};

// The root channel's ID when there is one, otherwise the instance ID. The manager keeps these IDs
// instead of pointers and looks them up again in the scene through objectForID(), so it holds no
// pointer to a shown object between notifications.
std::uint32_t hudObjectID(QVObjectManipulator* object)
{
    return object->getRootChannel() ? object->getRootChannel()->getID() : object->getInstanceID();
}

// The first window controller that has a canvas wins. Null means no document, no document object
// behind it, or no window with a canvas, and callers must check for it.
QVCanvasModule* canvasOf(QVDocument* document)
{
    QVObjCDocument* objc = document ? document->getObjCDocument() : nullptr;
    if (!objc)
        return nullptr;
    for (QVProjectWindowController* controller : QVProjectWindowController::controllersOfDocument(objc))
        if (QVCanvasModule* canvas = controller->mainCanvasModule())
            return canvas;
    return nullptr;
}

// Many decisions below depend on this: without a window the tool options are not looked up, and a
// missing HUD is not built on its own account.
bool hasWindow(QVDocument* document)
{
    QVObjCDocument* objc = document ? document->getObjCDocument() : nullptr;
    return objc && !QVProjectWindowController::controllersOfDocument(objc).empty();
}

/// Whether a sheet is up on one of the document's windows.
bool windowHasSheet(QVDocument* document)
{
    QVObjCDocument* objc = document ? document->getObjCDocument() : nullptr;
    if (!objc)
        return false;
    for (QVProjectWindowController* controller : QVProjectWindowController::controllersOfDocument(objc))
        if (ui::Window* w = controller->window(); w && w->attachedSheet())
            return true;
    return false;
}

/// The panel's content: it holds the HUD's views, and a right click on it
/// that no row takes pops the HUD menu up there; the menu's items come back
/// to it.
class QVHUDContainerView final : public ui::View {
public:
    QVHUDContainerView(QVHUDManager& manager, const ui::Rect& frame) : ui::View(frame), _manager(manager) {}
    void rightMouseDown(const ui::Event& e) override { _manager.doHUDMenu(e, this); }
    bool respondsToCommand(const std::string& name) const override { return name == "showHUDForObject:"; }
    bool perform(const std::string& name, void* sender) override
    {
        // Other commands go to the base class. This one reports true even with a null sender, so
        // it counts as handled. The cast from void* requires the sender to have been passed as a
        // ui::MenuItem pointer.
        if (name != "showHUDForObject:")
            return ui::View::perform(name, sender);
        if (auto* item = static_cast<ui::MenuItem*>(sender))
            _manager.showHUDForObject(*item);
        return true;
    }

private:
    QVHUDManager& _manager;
};

/// The selected scene nodes in the depth-first walk.
std::vector<QVSceneNode*> selectedElements(QVScene* scene)
{
    std::vector<QVSceneNode*> nodes;
    if (scene)
        for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it)
            if (*it)
                nodes.push_back(*it);
    return nodes;
}

// Null for an empty list, so the factory search is not entered with nothing to compare.
QVFactory* commonFactoryOf(const std::vector<QVObjectManipulator*>& objects)
{
    if (objects.empty())
        return nullptr;
    // A vector of derived pointers does not convert to a vector of base pointers, so the range
    // constructor converts element by element.
    std::vector<QVFactoryBase*> bases(objects.begin(), objects.end());
    return QVFactories::getInstance().findCommonFactory(bases);
}

// Passes ownership from the general UI object to the controller type. If the object is no
// controller, the argument still owns it, destroys it on return, and the caller gets null.
std::unique_ptr<QVHUDController> asController(std::unique_ptr<QVUIObject> made)
{
    auto* controller = dynamic_cast<QVHUDController*>(made.get());
    if (!controller)
        return nullptr;
    // Released only after the cast has succeeded, so there is exactly one owner at the end on
    // either path.
    made.release();
    return std::unique_ptr<QVHUDController>(controller);
}

} // namespace

// --- QVPanelWrapper --------------------------------------------------------------------------

// The panel is borderless and draws its own title bar (WGHUDTitleBar):
// close button, title, HUD menu and inspector buttons, which a window
// manager's title bar cannot hold.
QVPanelWrapper::QVPanelWrapper(ui::Application& app, const ui::Rect& contentRect)
    : WGWindow(app, contentRect, ui::kBorderlessWindowMask)
{
    setFloating(true);
}

QVPanelWrapper::~QVPanelWrapper() = default;

void QVPanelWrapper::makeHUDKeyWindow()
{
    // A panel that can become key in the usual way needs no help. Otherwise the application is
    // told directly to make it key, and the window that was key is kept for restoreKeyWindow().
    if (canBecomeKeyWindow())
        return;
    ui::Window* key = application().keyWindow();
    // With no key window, or with this panel already key, nothing is remembered and nothing
    // changes, so the later restore has no effect either.
    _oldKeyWindow = key == this ? nullptr : key;
    if (_oldKeyWindow)
        application().makeKey(this);
}

void QVPanelWrapper::restoreKeyWindow()
{
    ui::Window* old = _oldKeyWindow;
    // Cleared before the key window changes, so a second call, or one made from within makeKey(),
    // finds nothing to restore.
    _oldKeyWindow = nullptr;
    if (old)
        application().makeKey(old);
}

bool QVPanelWrapper::acceptsEvent(const ui::Event& e) const
{
    // Refusals apply only during the fade-out. Event types 1 to 7, 10 and 11 are then turned away,
    // while 8, 9, 12 and above still get through, so a panel on its way out takes no part in the
    // refused kinds of input.
    if (!_isFadingOut)
        return true;
    const int type = static_cast<int>(e.type);
    return !((type >= 1 && type <= 7) || type == 10 || type == 11);
}

void QVPanelWrapper::setHUDContentView(std::shared_ptr<ui::View> view)
{
    if (view)
        setContentAppearance(&Widgetry::PLEXAHUDAppearance());
    setContentViewUnderTitleBar(std::move(view));
}

// --- HUDListEntry ----------------------------------------------------------------------------

HUDListEntry::HUDListEntry(std::unique_ptr<QVPanelWrapper> window, std::unique_ptr<QVHUDController> controller,
                           std::unique_ptr<QVHUDController> transformController)
    : _pController(std::move(controller)), _pTransformController(std::move(transformController)),
      _pWindow(std::move(window))
{
}

// Takes the entry apart in a fixed order: the views leave the window, then the controllers go,
// then the window is ordered out and destroyed. Detaching first means no controller is destroyed
// while its view still hangs in the panel.
HUDListEntry::~HUDListEntry()
{
    if (_pWindow && _pController) {
        ui::View* view = _pController->view().get();
        if (view && _pWindow->contentView() == view) {
            // When the controller's view is itself the content view, a blank view of the same size
            // takes its place, so the window keeps a content view. Panels made by
            // initHUDWithController() hold the view inside a container instead.
            _pWindow->setContentView(std::make_shared<ui::View>(view->frame()));
        } else if (view) {
            view->removeFromSuperview();
        }
    }
    if (_pWindow && _pTransformController)
        if (ui::View* view = _pTransformController->view().get())
            view->removeFromSuperview();
    _pController.reset();
    _pTransformController.reset();
    if (_pWindow)
        _pWindow->orderOut();
    _pWindow.reset();
}

// --- QVHUDManager ----------------------------------------------------------------------------

QVHUDManager* QVHUDManager::instance() { return sharedManager(); }

// Registers the values to start from. The position 0.2 and 0.3 has no effect while the
// position-set flag is NO, because placePanel() then uses the pointer; saveWindowFrame() turns the
// flag on together with real values.
void QVHUDManager::initialize(rt::UserDefaults& defaults)
{
    rt::PropertyList::Dictionary registered;
    registered[kDefaultHUDPositions] = rt::PropertyList(rt::PropertyList::Dictionary{});
    registered[kDefaultHUDXPosition] = rt::PropertyList("0.2");
    registered[kDefaultHUDYPosition] = rt::PropertyList("0.3");
    registered[kDefaultHUDPositionSet] = rt::PropertyList("NO");
    registered[kDefaultIsHUDDisplayed] = rt::PropertyList("YES");
    registered[kDefaultHUDScreen] = rt::PropertyList("0");
    defaults.registerDefaults(registered);
}

QVHUDManager::QVHUDManager(ui::Application& app, rt::UserDefaults* defaults)
    : _app(app), _defaults(defaults ? *defaults : rt::UserDefaults::standard())
{
    initialize(_defaults);
    // These four functions are the manager's view of the outside world: screens, pointer, time and
    // sheets. The clock is the steady one, so a change of the system time cannot make a fade jump.
    _env.screens = [this] { return _app.backend().screens(); };
    _env.pointerLocation = [this] { return _app.backend().pointerLocation(); };
    _env.clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    _env.hasAttachedSheet = [](QVDocument* document) { return windowHasSheet(document); };
    _documentWillDieToken = rt::NotificationCenter::defaultCenter().addObserver(
        "QVDocumentWillDie", nullptr, [this](const rt::Notification& note) {
            // The observer is registered for a null sender and so compares the dying document
            // itself. Both panels go at once without a fade, and observe() comes last because it
            // still has to reach the document's notification manager to sign off.
            if (note.object && note.object == _pDocument) {
                stopFadeTimer();
                orderEntryOut(_pFadeOutHUDEntry);
                orderEntryOut(_pHUDEntry);
                observe(nullptr, 0);
            }
        });
    // The application's screens and its end.
    _screenChangedToken = rt::NotificationCenter::defaultCenter().addObserver(
        ui::Application::kScreenParametersDidChange, &_app, [this](const rt::Notification&) { screenChanged(); });
    _willTerminateToken = rt::NotificationCenter::defaultCenter().addObserver(
        ui::Application::kWillTerminate, &_app, [this](const rt::Notification&) { willTerminate(); });
    // The latest manager built becomes the shared one. The destructor clears the pointer only if
    // it still names the manager being destroyed.
    sharedManager() = this;
}

QVHUDManager::~QVHUDManager()
{
    // The three callbacks capture this, so they are removed before anything they use is torn down.
    rt::NotificationCenter::defaultCenter().removeObserver(_documentWillDieToken);
    rt::NotificationCenter::defaultCenter().removeObserver(_screenChangedToken);
    rt::NotificationCenter::defaultCenter().removeObserver(_willTerminateToken);
    observe(nullptr, 0);
    if (_pFadeOutHUDEntry)
        orderEntryOut(_pFadeOutHUDEntry);
    else if (_pHUDEntry)
        orderEntryOut(_pHUDEntry);
    _pHUDEntry.reset();
    _pFadeOutHUDEntry.reset();
    stopFadeTimer();
    stopFadeInTimer();
    if (sharedManager() == this)
        sharedManager() = nullptr;
}

// Replaces only the functions that are given. An empty one leaves the present function in place,
// so the calls elsewhere in the manager need no check for an empty function.
void QVHUDManager::setEnvironment(Environment environment)
{
    if (environment.screens)
        _env.screens = std::move(environment.screens);
    if (environment.pointerLocation)
        _env.pointerLocation = std::move(environment.pointerLocation);
    if (environment.clock)
        _env.clock = std::move(environment.clock);
    if (environment.hasAttachedSheet)
        _env.hasAttachedSheet = std::move(environment.hasAttachedSheet);
}

// A registry set on the manager takes precedence over the shared one. Searches for a HUD go
// through here so that notify(), the scene HUD and the menu agree on the components.
const QVUIComponents& QVHUDManager::registry() const
{
    return _registry ? *_registry : QVUIComponents::getInstance();
}

void QVHUDManager::observe(QVDocument* document, long priority)
{
    // Adding and removing must use the same base-class pointer, since the address of a base can
    // differ from that of the whole object.
    auto* self = static_cast<QVNotificationManager::QVInterfaceObserver*>(this);
    if (_pDocument && _pDocument->getNotificationManager())
        _pDocument->getNotificationManager()->removeObjCObserver(self);
    // Changed only after leaving the old document, because the removal above needs the old
    // pointer. Passing null just signs off.
    _pDocument = document;
    if (_pDocument && _pDocument->getNotificationManager())
        _pDocument->getNotificationManager()->addObjCObserver(self, priority);
}

// --- Visibility ------------------------------------------------------------------------------

QVScene* QVHUDManager::scene() const { return _pDocument ? _pDocument->getScene() : nullptr; }

// A scene counts as empty when it holds nothing but layers and project nodes. A missing scene
// counts as empty too, so a true result does not mean that there is a scene.
bool QVHUDManager::isSceneEffectivelyEmpty() const
{
    QVScene* s = scene();
    if (!s)
        return true;
    // The project's own node is no element of the layer tree.
    for (auto it = s->begin(); it != s->end(); ++it)
        if (*it && !dynamic_cast<QVLayer*>(*it) && !dynamic_cast<QVProjectNode*>(*it))
            return false;
    return true;
}

// The answer is the user's preference, except that an empty scene also needs the document's
// consent. With the preference on and no document, or a document without a scene, the answer is
// true. With the preference off it is false whatever the scene holds.
bool QVHUDManager::isHUDDisplayed() const
{
    const bool wanted = _defaults.boolForKey(kDefaultIsHUDDisplayed);
    if (wanted && isSceneEffectivelyEmpty())
        return _pDocument ? (scene() ? _pDocument->hudAllowedOnEmptyScene() : true) : true;
    return wanted;
}

void QVHUDManager::setIsHUDDisplayed(bool displayed)
{
    // Asking for the HUD on an empty scene has to set the document's flag as well, otherwise
    // isHUDDisplayed() would still say no after the preference was stored. Hiding leaves that flag
    // as it is.
    if (displayed && _pDocument && isSceneEffectivelyEmpty())
        _pDocument->setHudAllowedOnEmptyScene(true);
    _defaults.setBool(kDefaultIsHUDDisplayed, displayed);
}

void QVHUDManager::toggleHUD(void*)
{
    // Read before the change, because the setter alters the result. On an empty scene with the
    // preference on but the document's flag off, this reads false, so the toggle sets the flag and
    // shows the HUD.
    const bool displayed = isHUDDisplayed();
    setIsHUDDisplayed(!displayed);
    if (displayed)
        removeHUD();
    else
        notify(0x50);
}

void QVHUDManager::suppressHUD()
{
    // Calls nest, and only the first removes the panel. While the count is above zero notify()
    // builds nothing, so each call needs its matching unsuppressHUD().
    if (++_suppressCount == 1 && isHUDDisplayed())
        removeHUD();
}

void QVHUDManager::unsuppressHUD()
{
    // Only the call that brings the count back to zero rebuilds. With two suppressions in force,
    // the first release takes the count from 2 to 1 and shows nothing.
    if (--_suppressCount == 0 && isHUDDisplayed())
        notify(0x50);
}

bool QVHUDManager::validateMenuItem(ui::MenuItem& item) const
{
    // The title names what the command will do next, so it is the opposite of the present state.
    if (item.command() == "toggleHUD:")
        item.setTitle(QVLocalizedUTF8(isHUDDisplayed() ? "Window Menu Hide HUD" : "Window Menu Show HUD"));
    return true;
}

QVHUDController* QVHUDManager::currentController() const
{
    return _pHUDEntry ? _pHUDEntry->controller() : nullptr;
}

QVHUDController* QVHUDManager::currentTransformController() const
{
    return _pHUDEntry ? _pHUDEntry->transformController() : nullptr;
}

QVPanelWrapper* QVHUDManager::currentPanel() const { return _pHUDEntry ? _pHUDEntry->window() : nullptr; }

QVPanelWrapper* QVHUDManager::fadingPanel() const
{
    return _pFadeOutHUDEntry ? _pFadeOutHUDEntry->window() : nullptr;
}

// --- Choosing the HUD ------------------------------------------------------------------------

void QVHUDManager::notify(std::uint32_t flags)
{
    // Comes first so that no later step works with a controller whose objects no longer exist.
    // These panels are ordered out at once, since a fade would keep such a controller alive for a
    // while longer.
    if (flags & 0x10) {
        if (_pFadeOutHUDEntry && !_pFadeOutHUDEntry->controller()->representedObjectsExist()) {
            stopFadeTimer();
            orderEntryOut(_pFadeOutHUDEntry);
        }
        if (_pHUDEntry && !_pHUDEntry->controller()->representedObjectsExist())
            orderEntryOut(_pHUDEntry);
    }
    if (!isHUDDisplayed()) {
        if (_pHUDEntry) {
            // There is room for one fading entry, so an earlier one must leave before the current
            // panel can take its slot.
            orderOutFadingAtOnce();
            _pFadeOutHUDEntry = std::move(_pHUDEntry);
            fadeOutHUD();
        }
        _pObjectIDs.clear();
        return;
    }
    // Placed after the removals above, so panels can still disappear while the HUD is suppressed
    // but none is built.
    if (_suppressCount > 0)
        return;
    if ((flags & 0x40) && hasWindow(_pDocument)) {
        QVCanvasModule* canvas = canvasOf(_pDocument);
        QVTool* tool = canvas ? canvas->getCurrentTool() : nullptr;
        // With no tool, or a one-shot tool, the notification ends here and the present panel
        // stays, even if other rebuild flags came with it.
        if (!tool || tool->isOneShotTool())
            return;
        QVToolOptionsHUDComponent* found = nullptr;
        for (QVUIComponent* entry : registry().components())
            if (auto* options = dynamic_cast<QVToolOptionsHUDComponent*>(entry);
                options && !options->getOwnerID().isNull() && options->getOwnerID() == tool->getClassID()) {
                found = options;
                break;
            }
        if (found) {
            // If the same component is already on screen, its controller is just handed the tool,
            // which avoids a needless fade. The cast also fails when there is no current
            // controller, and then a new panel is built.
            auto* shown = dynamic_cast<QVToolOptionsHUDCtlr*>(currentController());
            if (found == _pCurrOptionsHUDComponent && shown)
                shown->setOSC(tool);
            else
                displayHUDForToolOptionsComponent(found, tool);
            _pCurrOptionsHUDComponent = found;
        } else {
            _pCurrOptionsHUDComponent = nullptr;
        }
    }
    // While a tool's options are current they outrank the selection, so a change of selection
    // alone (0x20) does not replace them. A 0x40 for a tool without options, or removeHUD(),
    // clears the component.
    if (_pCurrOptionsHUDComponent)
        return;
    // Flags 0x20, 0x40 and 0x8000000 each force a rebuild. Without them, a missing panel is still
    // built if the document has a window with no sheet on it, which also covers a panel just
    // dropped under 0x10.
    const bool rebuild = (flags & (0x20 | 0x40 | 0x8000000)) != 0 ||
                         (hasWindow(_pDocument) && !_pHUDEntry && !_env.hasAttachedSheet(_pDocument));
    if (rebuild)
        displayHUDForScene(scene());
}

void QVHUDManager::orderOutFadingAtOnce()
{
    if (_pFadeOutHUDEntry) {
        stopFadeTimer();
        orderEntryOut(_pFadeOutHUDEntry);
    }
}

// Replaces the current panel with one for the scene's selection. The old panel starts to fade
// before the choice is made, so it goes even when the scene is null or no controller is found.
void QVHUDManager::displayHUDForScene(QVScene* s)
{
    orderOutFadingAtOnce();
    if (_pHUDEntry) {
        _pFadeOutHUDEntry = std::move(_pHUDEntry);
        // Also stores the old panel's place, which loadWindowFrame() reads further down, so the
        // new panel appears where the old one was.
        fadeOutHUD();
    }
    _pObjectIDs.clear();
    if (!s)
        return;

    const std::vector<QVSceneNode*> elements = selectedElements(s);
    std::vector<QVObjectManipulator*> effects, behaviors;
    // Selected effects and behaviors take precedence over the nodes carrying them. Two selected
    // nodes with one selected effect between them give a list of just that effect; a selected
    // effect plus a selected behavior give the empty multi HUD and no object IDs.
    for (QVSceneNode* node : elements) {
        for (QVEffect* e : node->getEffects())
            if (e && QVObject::isSelectedObject(e))
                effects.push_back(e);
        for (QVBehavior* b : node->getBehaviors())
            if (b && QVObject::isSelectedObject(b))
                behaviors.push_back(b);
    }
    std::vector<QVObjectManipulator*> list;
    bool emptyMulti = false;
    if (!effects.empty() && !behaviors.empty())
        emptyMulti = true;
    else if (!effects.empty())
        list = effects;
    else if (!behaviors.empty())
        list = behaviors;
    else
        list.assign(elements.begin(), elements.end());
    // Must be filled before the panel is made, because buildHUDMenu() uses these IDs to decide
    // which item is checked.
    for (QVObjectManipulator* object : list)
        _pObjectIDs.push_back(hudObjectID(object));

    const QVUIComponents& components = registry();
    std::unique_ptr<QVHUDController> controller;
    if (emptyMulti) {
        if (auto* c = components.findByClassID<QVHUDComponent>(kEmptyMultiHUDClassID))
            controller = asController(c->create({}));
        if (!controller)
            controller = std::make_unique<QVEmptyMultiHUDController>();
    } else {
        controller = controllerForObjects(list, components);
        // Null here means that the objects share no factory. The old panel is then left to fade
        // and nothing replaces it.
        if (!controller)
            return;
        // An empty controller gets no transform strip: clearing the list makes the condition below
        // fail. The IDs recorded above stay.
        if (controller->isEmpty() && !list.empty())
            list.clear();
    }

    std::unique_ptr<QVHUDController> transform;
    // The strip is for plain node selections, and only while an edit tool with the named on-screen
    // control is active on the canvas.
    if (!list.empty() && effects.empty() && behaviors.empty()) {
        QVCanvasModule* canvas = canvasOf(_pDocument);
        QVTool* tool = canvas ? canvas->getCurrentTool() : nullptr;
        // The cast succeeds only for a non-null tool, and a tool comes only from a canvas, so the
        // canvas can be used on the next line without a check.
        if (dynamic_cast<QVEditTool*>(tool) &&
            canvas->getCurrentOSCClass() == QVOSCComponentClassID("QVTransform3DOSC_UIComponent")) {
            const KWUUID transformNodeID = QVUIOwnerTypeID("QVTransformNode");
            std::vector<QVObjectManipulator*> all(elements.begin(), elements.end());
            QVFactory* common = commonFactoryOf(all);
            const bool allMaskShapes = std::all_of(elements.begin(), elements.end(), [](QVSceneNode* n) {
                return dynamic_cast<QVRotoshape*>(n) && n->isMask();
            });
            // The strip is left out only when every selected node is a mask rotoshape; one mask
            // next to an ordinary node still gets it. Because the list is not empty, all_of cannot
            // be true here for want of elements.
            if (common && common->isKindOfClass(transformNodeID) && !allMaskShapes)
                if (auto* hud = components.findByOwnerID<QVHUDComponent>(transformNodeID)) {
                    std::vector<QVFactoryBase*> objects(all.begin(), all.end());
                    transform = asController(hud->create(objects));
                }
        }
    }

    _pHUDEntry = initHUDWithController(std::move(controller), std::move(transform));
    // The panel is placed while hidden and shown with an alpha of 0, so it is never seen in the
    // wrong spot. The controller hears of the installation once its view is in a shown window, and
    // the fade starts last.
    loadWindowFrame(*_pHUDEntry);
    _pHUDEntry->window()->show();
    _pHUDEntry->controller()->moduleViewWasInstalled(*_pHUDEntry->controller());
    fadeInHUD();
}

// The tool must be passed as a QVTool pointer, since the void pointer is cast straight back to
// that type before the step to its base.
void QVHUDManager::displayHUDForToolOptionsComponent(QVToolOptionsHUDComponent* component, void* tool)
{
    orderOutFadingAtOnce();
    if (_pHUDEntry) {
        _pFadeOutHUDEntry = std::move(_pHUDEntry);
        fadeOutHUD();
    }
    // A tool's HUD represents no scene objects, so the IDs stay empty and the cycling commands
    // find nothing to move on from.
    _pObjectIDs.clear();
    std::unique_ptr<QVHUDController> controller =
        asController(component->create(static_cast<QVUIObject*>(static_cast<QVTool*>(tool))));
    if (!controller)
        return;
    _pHUDEntry = initHUDWithController(std::move(controller), nullptr);
    loadWindowFrame(*_pHUDEntry);
    _pHUDEntry->window()->show();
    _pHUDEntry->controller()->moduleViewWasInstalled(*_pHUDEntry->controller());
    fadeInHUD();
}

// Returns null only when the objects have no common factory. In the other cases a fallback
// controller stands in, down to one built directly without the registry, so a missing or failing
// component still gives a panel.
std::unique_ptr<QVHUDController> QVHUDManager::controllerForObjects(const std::vector<QVObjectManipulator*>& objects,
                                                                   const QVUIComponents& components)
{
    auto makeEmptyMulti = [&]() -> std::unique_ptr<QVHUDController> {
        if (auto* c = components.findByClassID<QVHUDComponent>(kEmptyMultiHUDClassID))
            if (auto made = asController(c->create({})))
                return made;
        return std::make_unique<QVEmptyMultiHUDController>();
    };
    if (objects.empty()) {
        if (auto* empty = components.findByClassID<QVHUDComponent>(kEmptyHUDClassID))
            if (auto made = asController(empty->create({})))
                return made;
        return makeEmptyMulti();
    }
    QVFactory* common = commonFactoryOf(objects);
    if (!common)
        return nullptr;
    QVHUDComponent* chosen = nullptr;
    // The order of the factory chain outranks the order of the registry. For a chain A, B, a
    // component owned by A wins even if one owned by B is registered earlier; registry order only
    // decides between components of the same level.
    for (const QVFactory* level : QVUIComponents::factoryChain(common)) {
        for (QVUIComponent* entry : components.components())
            if (auto* hud = dynamic_cast<QVHUDComponent*>(entry);
                hud && !hud->getOwnerID().isNull() && hud->getOwnerID() == level->getClassID() &&
                QVUIComponentIsBuilt(*hud)) {
                chosen = hud;
                break;
            }
        if (chosen)
            break;
    }
    if (!chosen)
        return makeEmptyMulti();
    std::vector<QVFactoryBase*> list(objects.begin(), objects.end());
    // A component may fail to create its object or make something that is no controller, and the
    // empty multi HUD covers both.
    if (auto made = asController(chosen->create(list)))
        return made;
    return makeEmptyMulti();
}

// --- The panel -------------------------------------------------------------------------------

std::unique_ptr<HUDListEntry> QVHUDManager::initHUDWithController(std::unique_ptr<QVHUDController> controller,
                                                                  std::unique_ptr<QVHUDController> transformController)
{
    std::shared_ptr<ui::View> objectView = controller->view();
    ui::Rect f = objectView ? objectView->frame() : ui::Rect();
    // The width leaves 10 points on either side of the object view, and the height has 14 points
    // to spare.
    double W = f.width() + 20;
    double H = f.height() + 14;
    f.origin = {f.origin.x + 10, f.origin.y + 12};
    std::shared_ptr<ui::View> transformView = transformController ? transformController->view() : nullptr;
    ui::Rect t = transformView ? transformView->frame() : ui::Rect();
    // The views' y grows downward here: the object view is above the
    // transform strip, whose top sits 12 points above the panel's bottom.
    if (transformView) {
        H += t.height();
        // The narrower of the two views is centered on the wider one. With an object view 300 wide
        // and a strip 260 wide, D is -40 and c is 20, so the strip starts at 30 in a panel 320
        // wide and leaves 30 on its right.
        const double D = t.width() - (f.width());
        // Half the difference, rounded to whole points with halves going up; the tiny addend keeps
        // a value just short of a half from dropping. A difference of 41 gives 21.
        const double c = std::floor(std::fabs(D) / 2 + 0.5 + 1e-7);
        if (D < 0) {
            t.origin.x = t.origin.x + 10 + c;
        } else {
            // Here the strip is the wider one and sets the panel's width. An object view 200 wide
            // with a strip 260 wide moves 30 further right, to 40, in a panel 280 wide.
            f.origin.x = f.origin.x + c;
            t.origin.x = t.origin.x + 10;
            W = t.width() + 20;
        }
    }
    // Flipped layout: the object view from the top margin, the strip under it.
    f.origin.y = (objectView ? objectView->frame().minY() : 0) + QVHUDManager::topMargin();
    // For an object view 100 high and a strip 40 high, H is 154 and the strip's top is 102, so it
    // ends at 142, 12 points above the bottom.
    if (transformView)
        t.origin.y = H - 12 - t.height();
    if (objectView)
        objectView->setFrame(f);
    if (transformView)
        transformView->setFrame(t);
    // Called only after the frames are set, so the controller sees its view at the final place and
    // size.
    controller->updateViewFinalFrame();
    auto container = std::make_shared<QVHUDContainerView>(*this, ui::Rect(0, 0, W, H));
    if (objectView)
        container->addSubview(objectView);
    if (transformView)
        container->addSubview(transformView);

    auto panel = std::make_unique<QVPanelWrapper>(_app, ui::Rect(0, 0, W, H));
    panel->setTitleVisibility(WGWindow::TitleVisibility::visible);
    panel->setUseHUDStyle(true);
    panel->setDisplayInspectorButton(true);
    panel->setHUDContentView(container);
    panel->setTitle(controller->title());
    // Both actions capture the manager, not the entry, so they act on whatever is current when
    // they run.
    panel->shouldClose = [this] { return windowShouldClose(); };
    panel->inspectorButtonAction = [this] { showInspector(); };
    // Starts fully transparent; fadeInHUD() ignores a panel whose alpha is anything but 0.
    panel->setAlphaValue(0);
    auto entry = std::make_unique<HUDListEntry>(std::move(panel), std::move(controller), std::move(transformController));
    // The title bar's menu, only with two objects or more to choose from.
    if (objectList().size() >= 2) {
        std::shared_ptr<ui::Menu> menu = buildHUDMenu();
        // The target is a bare pointer to the container, which the panel was given as its content,
        // so the menu and its target belong to the same panel.
        for (const auto& item : menu->items())
            item->setTarget(container.get());
        entry->window()->setHUDMenu(std::move(menu));
    }
    return entry;
}

// Ends an entry without a fade. The reference is to the manager's own slot, so the slot is null
// afterwards, and an empty slot is accepted.
void QVHUDManager::orderEntryOut(std::unique_ptr<HUDListEntry>& entry)
{
    if (!entry)
        return;
    // The frame is read and the controller told while the window still exists. The reset then runs
    // the entry's destructor, which takes the views and controllers apart.
    saveWindowFrame(*entry);
    entry->controller()->moduleViewWillBeRemoved(*entry->controller());
    entry->window()->orderOut();
    entry.reset();
}

// Works out the panel's origin with y counted upward. Without a stored position the panel's top
// left corner goes to the pointer; with one it goes to the stored corner. The result is then
// pulled toward the screen if the panel does not fit.
ui::Point QVHUDManager::placePanel(const ui::Rect& screen, const ui::Size& panel, bool positionSet, float x, float y,
                                   ui::Point pointer)
{
    // Stored places count up from the bottom: the corner given is the top
    // left, the origin the bottom left.
    double left = pointer.x, top = pointer.y;
    if (positionSet) {
        // Values up to 3 are multiples of the screen's size, and larger ones are plain points. On
        // a 1280 by 800 screen, 0.2 and 0.3 give left 256 and top 240. Multiples above 1 do occur:
        // a panel at x 2400 on a 1920 wide screen that starts at 1920 is stored as 1.25.
        if (x <= 3 && y <= 3) {
            left = static_cast<int>(std::floor(static_cast<double>(x) * screen.width() + 0.5 + 1e-7));
            top = static_cast<int>(std::floor(static_cast<double>(y) * screen.height() + 0.5 + 1e-7));
        } else {
            left = x;
            top = y;
        }
    }
    // The stored corner is the top one, so the height is subtracted: top 240 with a height of 200
    // gives an origin y of 40. Panels of different heights thus keep the same top edge.
    ui::Rect frame(left, top - panel.height, panel.width, panel.height);
    const ui::Rect inside = screen.intersection(frame);
    if (!(inside == frame)) {
        // Measured before the left edge is corrected, so the right overhang is that of the
        // requested place. On a screen 1280 wide, a panel 300 wide at 1100 reaches 1400 and moves
        // left by 120 to 980.
        const double unadjustedMaxX = frame.maxX();
        if (frame.minX() < screen.minX())
            frame.origin.x = screen.minX();
        if (unadjustedMaxX > screen.maxX())
            frame.origin.x -= unadjustedMaxX - screen.maxX();
        // The vertical place changes only if the panel still misses the screen entirely. With a
        // height of 200 on a screen starting at 0, a top of 100 leaves it half below the edge and
        // untouched, whereas a top of -50 moves its origin up to 0.
        if (!frame.intersects(screen)) {
            const double unadjustedMaxY = frame.maxY();
            if (frame.minY() < screen.minY())
                frame.origin.y = screen.minY();
            if (unadjustedMaxY > screen.maxY())
                frame.origin.y -= unadjustedMaxY - screen.maxY();
        }
    }
    return frame.origin;
}

// A stored index can outlive its screen, so one out of range falls back to the first screen, and
// with no screens at all a nominal 1280 by 800 is used.
ui::Rect QVHUDManager::screenFrameAt(std::int64_t index) const
{
    const std::vector<ui::Screen> screens = _env.screens();
    if (index >= 0 && static_cast<std::size_t>(index) < screens.size())
        return screens[static_cast<std::size_t>(index)].frame;
    if (!screens.empty())
        return screens.front().frame;
    return ui::Rect(0, 0, 1280, 800);
}

std::int64_t QVHUDManager::screenIndexOf(const ui::Rect& frame) const
{
    const std::vector<ui::Screen> screens = _env.screens();
    std::int64_t best = 0;
    double bestArea = 0;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const ui::Rect common = screens[i].frame.intersection(frame);
        const double area = common.isEmpty() ? 0 : common.width() * common.height();
        // Strictly greater, so equal overlaps keep the lower index, and a panel touching no screen
        // is assigned to index 0.
        if (area > bestArea) {
            bestArea = area;
            best = static_cast<std::int64_t>(i);
        }
    }
    return best;
}

double QVHUDManager::mainScreenHeight() const
{
    const std::vector<ui::Screen> screens = _env.screens();
    // The height about which screen coordinates are flipped. Loading and saving must use the same
    // value or a panel would drift each time; 800 matches the fallback of screenFrameAt().
    return screens.empty() ? 800.0 : screens.front().frame.maxY();
}

void QVHUDManager::loadWindowFrame(const HUDListEntry& entry)
{
    // The stored place is read in the stored form (y up from the main
    // screen's bottom); the panel is placed in the screens' own form.
    QVPanelWrapper* panel = entry.window();
    const double height = mainScreenHeight();
    const ui::Rect screen = ui::flipScreenRect(screenFrameAt(_defaults.integerForKey(kDefaultHUDScreen)), height);
    // Everything handed to placePanel() is in the upward form, the pointer included, and only the
    // finished frame is flipped back.
    const ui::Point origin =
        placePanel(screen, panel->frame().size, _defaults.boolForKey(kDefaultHUDPositionSet),
                   _defaults.floatForKey(kDefaultHUDXPosition), _defaults.floatForKey(kDefaultHUDYPosition),
                   ui::flipScreenPoint(_env.pointerLocation(), height));
    ui::Rect frame = panel->frame();
    frame.origin = origin;
    panel->setFrame(ui::flipScreenRect(frame, height));
}

void QVHUDManager::saveWindowFrame(const HUDListEntry& entry)
{
    const ui::Rect shown = entry.window()->frame();
    const std::int64_t index = screenIndexOf(shown);
    const ui::Rect screen = screenFrameAt(index);
    // Guards the divisions below; the place stored earlier is then left alone.
    if (screen.width() <= 0 || screen.height() <= 0)
        return;
    // Stored as the panel's left and top edges, counted up from the bottom.
    const ui::Rect frame = ui::flipScreenRect(shown, mainScreenHeight());
    // The reverse of placePanel(): on a 1280 by 800 screen, a left edge of 256 and a top edge 240
    // above the bottom are stored as 0.2 and 0.3. The screen's own origin is not subtracted, and
    // loading does not add it.
    _defaults.setFloat(kDefaultHUDXPosition, static_cast<float>(frame.minX() / screen.width()));
    _defaults.setFloat(kDefaultHUDYPosition, static_cast<float>(frame.maxY() / screen.height()));
    _defaults.setBool(kDefaultHUDPositionSet, true);
    _defaults.setInteger(kDefaultHUDScreen, index);
}

// --- Fading ----------------------------------------------------------------------------------

double QVHUDManager::getSeconds()
{
    // Reading also restarts the measurement, so it may be called only once per fade step; a second
    // call would return almost nothing.
    const double now = _env.clock();
    const double e = now - _lastFadeOutTime;
    _lastFadeOutTime = now;
    return e;
}

void QVHUDManager::stopFadeTimer()
{
    if (_pFadeOutTimer)
        _pFadeOutTimer->invalidate();
    // The pointer must be cleared as well as invalidated, because fadeOutHUD() takes a timer that
    // is set as one that is running.
    _pFadeOutTimer.reset();
}

void QVHUDManager::fadeInHUD()
{
    QVPanelWrapper* panel = currentPanel();
    if (!panel || panel->alphaValue() != 0)
        return;
    // The system's default animation: to full opacity in a quarter second,
    // a step on each tick of the fade's timer.
    rt::MainLoop* loop = rt::MainLoop::main();
    if (!loop) {
        // Without a main loop no tick would ever come, so the panel becomes opaque at once.
        panel->setAlphaValue(1);
        return;
    }
    // Set even if a timer is already running from the panel before, so the new panel's first step
    // does not include time that passed earlier.
    _lastFadeInTime = _env.clock();
    if (_pFadeInTimer)
        return;
    _pFadeInTimer = rt::RunLoopTimer::create(static_cast<double>(kFadeInterval), true,
                                             [this](rt::RunLoopTimer&) { fadeInCB(); });
    // The modal mode is included so that the fade keeps moving while a modal panel runs; the
    // fade-out does the same.
    loop->addTimer(_pFadeInTimer, rt::kDefaultMode | rt::kModalPanelMode);
}

void QVHUDManager::fadeInCB()
{
    // The timer is not tied to a panel: each tick serves whichever one is current, and stops when
    // there is none, for instance once the panel has moved to the fading slot.
    QVPanelWrapper* panel = currentPanel();
    if (!panel) {
        stopFadeInTimer();
        return;
    }
    const double now = _env.clock();
    // A replaced clock may run backward, and a negative step would dim the panel.
    const double e = std::max(0.0, now - _lastFadeInTime);
    _lastFadeInTime = now;
    // A gain of 4 per second means that a tick after 0.05 seconds adds 0.2. The limits keep the
    // alpha at 1 after a long pause.
    const double alpha = std::min(1.0, panel->alphaValue() + std::min(1.0, 4 * e));
    panel->setAlphaValue(alpha);
    if (alpha >= 1)
        stopFadeInTimer();
}

void QVHUDManager::stopFadeInTimer()
{
    if (_pFadeInTimer)
        _pFadeInTimer->invalidate();
    _pFadeInTimer.reset();
}

void QVHUDManager::fadeOutHUD()
{
    if (!_pFadeOutHUDEntry) {
        stopFadeTimer();
        return;
    }
    // Saved at the start of the fade and not just at its end, because a replacement panel is
    // placed right after this call.
    saveWindowFrame(*_pFadeOutHUDEntry);
    // From here on the panel refuses the event types listed in acceptsEvent().
    _pFadeOutHUDEntry->window()->setIsHUDFadingOut(true);
    if (_pFadeOutTimer)
        return;
    _lastFadeOutTime = _env.clock();
    _pFadeOutTimer = rt::RunLoopTimer::create(static_cast<double>(kFadeInterval), true,
                                              [this](rt::RunLoopTimer&) { fadeOutCB(); });
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->addTimer(_pFadeOutTimer, rt::kDefaultMode | rt::kModalPanelMode);
}

void QVHUDManager::fadeOutCB()
{
    if (!_pFadeOutHUDEntry) {
        stopFadeTimer();
        return;
    }
    const double e = getSeconds();
    QVPanelWrapper* panel = _pFadeOutHUDEntry->window();
    // Counts down from whatever alpha the panel has, so one caught halfway through its fade-in
    // starts from there and is gone sooner.
    const float alpha = static_cast<float>(panel->alphaValue()) - std::min(1.0f, static_cast<float>(4 * e));
    if (alpha <= 0) {
        // The entry is destroyed here, and the panel pointer with it, so nothing after this may
        // touch the panel.
        orderEntryOut(_pFadeOutHUDEntry);
        stopFadeTimer();
    } else {
        panel->setAlphaValue(alpha);
    }
}

void QVHUDManager::removeHUD()
{
    orderOutFadingAtOnce();
    if (_pHUDEntry) {
        _pFadeOutHUDEntry = std::move(_pHUDEntry);
        fadeOutHUD();
    }
    _pObjectIDs.clear();
    // Without this, notify() would keep stopping at the remembered component and not build a HUD
    // for the selection.
    _pCurrOptionsHUDComponent = nullptr;
}

// --- Cycling and the HUD menu ----------------------------------------------------------------

QVObjectManipulator* QVHUDManager::objectForID(std::uint32_t id) const
{
    // Null when there is no scene or when the scene has no object for the ID, so callers check the
    // result.
    QVScene* s = scene();
    return s ? s->getObject(id) : nullptr;
}

bool QVHUDManager::objectHasHUD(QVObjectManipulator* object) const
{
    if (!object)
        return false;
    // A root channel with flag 0x2 set rules the object out before any component is searched for.
    if (QVChannelBase* root = object->getRootChannel(); root && (root->getFlags() & 0x2))
        return false;
    for (const QVFactory* level : QVUIComponents::factoryChain(object->getFactory()))
        for (QVUIComponent* entry : registry().components())
            if (auto* hud = dynamic_cast<QVHUDComponent*>(entry);
                hud && !hud->getOwnerID().isNull() && hud->getOwnerID() == level->getClassID())
                return true;
    return false;
}

std::vector<QVObjectManipulator*> QVHUDManager::objectList() const
{
    std::vector<QVObjectManipulator*> list;
    list.reserve(25);
    const std::vector<QVSceneNode*> elements = selectedElements(scene());
    // The list exists only for a single selected node; with none or several it is empty, which
    // also leaves the panel without a title bar menu. Its order of node, behaviors, effects is the
    // order of cycling and of the menu's tags.
    if (elements.size() != 1)
        return list;
    QVSceneNode* node = elements.front();
    if (objectHasHUD(node))
        list.push_back(node);
    for (QVBehavior* b : node->getBehaviors())
        if (b && objectHasHUD(b))
            list.push_back(b);
    for (QVEffect* e : node->getEffects())
        if (e && objectHasHUD(e))
            list.push_back(e);
    return list;
}

bool QVHUDManager::isHUDDisplayedForObject(QVObjectManipulator* object) const
{
    // Compares the looked-up objects and not the IDs. A stale ID gives null, which cannot match
    // because a null argument has already been refused.
    return object && std::any_of(_pObjectIDs.begin(), _pObjectIDs.end(),
                                 [&](std::uint32_t id) { return objectForID(id) == object; });
}

void QVHUDManager::selectOnly(QVObjectManipulator* object)
{
    QVScene* s = scene();
    if (!s || !object)
        return;
    s->selectObject(object, false, false);
    // 0x20 is one of the flags on which notify() rebuilds. Nothing is displayed from here
    // directly, so without this post the panel would keep showing the former object.
    _pDocument->postNotification(0x20);
}

void QVHUDManager::cycleHUDsForward()
{
    // With the HUD hidden, the first use only brings it back and the selection stays as it is.
    if (!isHUDDisplayed()) {
        toggleHUD(nullptr);
        return;
    }
    if (_pObjectIDs.size() != 1)
        return;
    QVObjectManipulator* shown = objectForID(_pObjectIDs.front());
    const std::vector<QVObjectManipulator*> list = objectList();
    const auto at = std::find(list.begin(), list.end(), shown);
    // A shown object that has gone, or is no longer in the list, gives no place to step from, so
    // nothing happens.
    if (!shown || at == list.end())
        return;
    const std::size_t i = static_cast<std::size_t>(at - list.begin());
    // Wraps at the end: with three entries, index 2 leads to (2 + 1) % 3, which is 0. The list is
    // not empty here, since the shown object was found in it.
    selectOnly(list[(i + 1) % list.size()]);
}

void QVHUDManager::cycleHUDsBackward()
{
    if (!isHUDDisplayed()) {
        toggleHUD(nullptr);
        return;
    }
    if (_pObjectIDs.size() != 1)
        return;
    QVObjectManipulator* shown = objectForID(_pObjectIDs.front());
    const std::vector<QVObjectManipulator*> list = objectList();
    const auto at = std::find(list.begin(), list.end(), shown);
    if (!shown || at == list.end())
        return;
    const std::size_t i = static_cast<std::size_t>(at - list.begin());
    // The first entry is handled apart because the index is unsigned and 0 - 1 would become a huge
    // number. With three entries, index 0 leads to 2.
    selectOnly(list[i == 0 ? list.size() - 1 : i - 1]);
}

std::shared_ptr<ui::Menu> QVHUDManager::buildHUDMenu() const
{
    const std::vector<QVObjectManipulator*> list = objectList();
    auto menu = std::make_shared<WGMenu>("");
    for (std::size_t i = 0; i < list.size(); ++i) {
        QVChannelBase* root = list[i]->getRootChannel();
        auto item = std::make_shared<ui::MenuItem>(root ? root->getName().toUTF8() : list[i]->getName().toUTF8(),
                                                   "showHUDForObject:", "");
        // The tag is the index into objectList(), which showHUDForObject() builds again to find
        // the object, so both must rely on the same order.
        item->setTag(static_cast<long>(i));
        item->setState(isHUDDisplayedForObject(list[i]) ? ui::ControlState::on : ui::ControlState::off);
        menu->addItem(item);
    }
    return menu;
}

void QVHUDManager::doHUDMenu(const ui::Event& e, ui::View* view)
{
    // Built for any count, in the application's menu look, and popped up as
    // the context menu of the event in the view; its items come back to the
    // view (showHUDForObject:).
    _lastPoppedUpMenu = buildHUDMenu();
    for (const auto& item : _lastPoppedUpMenu->items())
        item->setTarget(view);
    // Without a view, or with one in no window, the menu is built and kept but not shown.
    if (ui::Window* w = view ? view->window() : nullptr)
        w->application().backend().popUpContextMenu(_lastPoppedUpMenu, *w, e.locationInWindow);
}

void QVHUDManager::showInspector()
{
    QVHUDController* controller = currentController();
    QVDocument* document = controller ? controller->document() : nullptr;
    QVObjCDocument* objc = document ? document->getObjCDocument() : nullptr;
    if (!objc)
        return;
    for (QVProjectWindowController* windowController : QVProjectWindowController::controllersOfDocument(objc)) {
        windowController->showLibraryInspector();
        if (QVInspectorModule* inspector = windowController->mainInspectorModule())
            inspector->showInspector();
        // Only the document's first window is used; the loop merely takes care of an empty list.
        return;
    }
}

void QVHUDManager::showHUDForObject(const ui::MenuItem& item)
{
    const std::vector<QVObjectManipulator*> list = objectList();
    // The list is built afresh and may be shorter than when the menu was made, hence the check of
    // the tag at both ends.
    if (item.tag() >= 0 && static_cast<std::size_t>(item.tag()) < list.size())
        selectOnly(list[static_cast<std::size_t>(item.tag())]);
}

void QVHUDManager::makeHUDKeyWindow()
{
    if (QVPanelWrapper* panel = currentPanel())
        panel->makeHUDKeyWindow();
}

void QVHUDManager::restoreKeyWindow()
{
    if (QVPanelWrapper* panel = currentPanel())
        panel->restoreKeyWindow();
}

// --- Events ----------------------------------------------------------------------------------

void QVHUDManager::documentChanged(QVDocument* document)
{
    if (document == _pDocument)
        return;
    // Moves the registration first, so notify() below already works on the new document.
    observe(document, 0);
    if (document && hasWindow(document) && !_env.hasAttachedSheet(document)) {
        // 0x70 joins 0x10, 0x20 and 0x40: stale panels are dropped, the tool is examined, and the
        // HUD is rebuilt for the selection.
        notify(0x70);
        return;
    }
    // A document that is null, has no window or has a sheet up gets no HUD, and the old panels
    // leave without a fade.
    stopFadeTimer();
    orderEntryOut(_pFadeOutHUDEntry);
    orderEntryOut(_pHUDEntry);
}

void QVHUDManager::screenChanged()
{
    if (_pHUDEntry) {
        // Saving first ties the panel to the screen it now overlaps most, and loading then fits it
        // to that screen's present frame. A fading panel is left where it is.
        saveWindowFrame(*_pHUDEntry);
        loadWindowFrame(*_pHUDEntry);
    }
}

// Removing the HUD stores the panel's place, and since this suppression is not released here, the
// count stays up and no later notification brings a panel back.
void QVHUDManager::willTerminate() { suppressHUD(); }

bool QVHUDManager::windowShouldClose()
{
    toggleHUD(nullptr);
    // The window must not close itself: the toggle has already handed the panel to the fade, which
    // orders it out and destroys it at the end.
    return false;
}
