/*
 * Runs the edit-mode window of a rig widget, from start to stop or cancel. Starting tells the
 * widget, builds a controller, shows its panel and stores the controller in a registry keyed by
 * widget, which holds the lasting reference. Stop and cancel differ only in what they tell the
 * widget; both then go through cleanup, which closes the panel, removes the entry and defers the
 * controller's release. The registry has no lock, so calls belong on one thread.
 */
#include <Talvex/UI/QVRigEditWindowCtlr.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVRigWidget.h>

#include <runtime/MainLoop.h>

#include <ui/Application.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGButton.h>

#include <unordered_map>
#include <utility>

namespace {

using RigEditWindowRegistry = std::unordered_map<const QVRigWidget*, std::shared_ptr<QVRigEditWindowCtlr>>;

RigEditWindowRegistry& rigEditWindows()
{
    // Allocated once and not deleted, so the map and controllers still in it are not destroyed
    // during static destruction at exit.
    static RigEditWindowRegistry* registry = [] {
        auto* r = new RigEditWindowRegistry;
        r->reserve(4);
        return r;
    }();
    return *registry;
}

// The result tells the caller whether a controller existed to carry out the cancel; false means
// the widget was not told anything here.
bool rigEditWindowCancel(QVRigWidget* widget)
{
    if (!QVRigEditWindowCtlr::controllerForWidget(widget))
        return false;
    QVRigEditWindowCtlr::cancelEditingModeForWidget(widget);
    return true;
}

} // namespace

void QVRigEditWindowCtlr::registerNib()
{
    if (ui::NibRegistry::contains(kNibName))
        return;
    ui::NibRegistry::registerBuilder<QVRigEditWindowCtlr>(kNibName, [](QVRigEditWindowCtlr& owner) {
        // With no application the outlets stay null, which is why window() tests _window after the
        // load as well as the load's result.
        ui::Application* app = ui::Application::shared();
        if (!app)
            return;
        owner._window = std::make_shared<ui::Panel>(
            *app, ui::Rect(120, 120, 260, 64), ui::kTitledWindowMask | ui::kClosableWindowMask | ui::kUtilityWindowMask);
        owner._window->setTitle(QVLocalizedString("Rig Edit Mode Window Title").toUTF8());
        ui::View* content = owner._window->contentView();
        owner._pButton = std::make_shared<WGButton>(ui::Rect(12, 20, 90, 24));
        owner._pButton->setButtonType(WGButton::Type::toggle);
        owner._pButton->setTitle(QVLocalizedString("Rig Edit Mode Window Button").toUTF8());
        // The toggle and the stop button do the same thing: both end edit mode through
        // stopEditMode().
        owner._pButton->setAction([&owner](WGButton&) { owner.stopEditMode(); });
        content->addSubview(owner._pButton);
        owner._pStopButton = std::make_shared<WGButton>(ui::Rect(108, 20, 66, 24));
        owner._pStopButton->setTitle(QVLocalizedString("Rig Edit Mode Window Stop").toUTF8());
        owner._pStopButton->setAction([&owner](WGButton&) { owner.stopEditMode(); });
        content->addSubview(owner._pStopButton);
        owner._pCancelButton = std::make_shared<WGButton>(ui::Rect(180, 20, 66, 24));
        owner._pCancelButton->setTitle(QVLocalizedString("Rig Edit Mode Window Cancel").toUTF8());
        owner._pCancelButton->setAction([&owner](WGButton&) { owner.cancel(); });
        content->addSubview(owner._pCancelButton);
    });
}

QVRigEditWindowCtlr::QVRigEditWindowCtlr(QVRigWidget* widget) : _pWidget(widget) {}

QVRigEditWindowCtlr::~QVRigEditWindowCtlr() = default;

QVRigEditWindowCtlr* QVRigEditWindowCtlr::controllerForWidget(const QVRigWidget* widget)
{
    const auto it = rigEditWindows().find(widget);
    return it == rigEditWindows().end() ? nullptr : it->second.get();
}

std::size_t QVRigEditWindowCtlr::numberOfRegisteredControllers()
{
    return rigEditWindows().size();
}

ui::Panel* QVRigEditWindowCtlr::window()
{
    // The load is tried once per controller: after a failure later calls return null without
    // trying again.
    if (!_window && !_loadTried) {
        _loadTried = true;
        registerNib();
        if (ui::NibRegistry::load(kNibName, *this) && _window)
            windowDidLoad();
    }
    return _window.get();
}

void QVRigEditWindowCtlr::windowDidLoad()
{
    // The toggle starts on, to show that edit mode is running.
    if (_pButton)
        _pButton->setState(WGButton::kOnState);
}

void QVRigEditWindowCtlr::startEditModeForWidget(QVRigWidget* widget)
{
    if (!widget)
        return;
    // A second start (the inspector's button, the aspect list's customise)
    // would register a second controller and orphan the first window: the
    // window there is brought to the front instead.
    if (QVRigEditWindowCtlr* open = controllerForWidget(widget)) {
        if (ui::Panel* w = open->window())
            w->makeKeyAndOrderFront();
        return;
    }
    QVRigWidget::setEditModeWindowCanceller(&rigEditWindowCancel);
    widget->willStartEditMode();
    auto controller = std::make_shared<QVRigEditWindowCtlr>(widget);
    // A strong capture would form a cycle, controller to window to closure to controller, and
    // neither would be freed.
    if (ui::Panel* w = controller->window()) {
        // The window's delegate: held weakly, and kept alive for the call.
        w->willClose = [weak = std::weak_ptr<QVRigEditWindowCtlr>(controller)] {
            if (std::shared_ptr<QVRigEditWindowCtlr> owner = weak.lock(); owner && !owner->_delegateCleared)
                owner->windowWillClose();
        };
        w->setFloating(true);
        w->makeKeyAndOrderFront();
    }
    // Without this entry the controller would be destroyed when the local pointer goes out of
    // scope. It is registered even if no window could be loaded, so cancelling by widget still
    // works.
    rigEditWindows().emplace(widget, std::move(controller));
}

void QVRigEditWindowCtlr::cancelEditingModeForWidget(QVRigWidget* widget)
{
    if (QVRigEditWindowCtlr* controller = controllerForWidget(widget))
        controller->cancel();
}

void QVRigEditWindowCtlr::windowWillClose()
{
    cancel();
}

void QVRigEditWindowCtlr::stopEditMode()
{
    // cleanup() clears _pWidget, so a later stop or cancel does not notify the widget again.
    if (_pWidget)
        _pWidget->willEndEditMode();
    cleanup();
}

void QVRigEditWindowCtlr::cancel()
{
    if (_pWidget)
        _pWidget->willCancelEditMode();
    cleanup();
}

void QVRigEditWindowCtlr::cleanup()
{
    // The close below must not cancel a second time.
    _delegateCleared = true;
    // Holds a reference so that erasing the registry entry below does not destroy this object
    // while its method runs.
    std::shared_ptr<QVRigEditWindowCtlr> keep;
    const auto it = rigEditWindows().find(_pWidget);
    // A controller that was never registered, such as one constructed directly, must not remove
    // another controller's entry for the same widget.
    if (it != rigEditWindows().end() && it->second.get() == this)
        keep = it->second;
    if (_window)
        _window->close();
    // The entry goes after the close, so controllerForWidget() still finds this controller while
    // the window closes. The erase needs _pWidget as its key, hence the reset comes last.
    if (keep)
        rigEditWindows().erase(_pWidget);
    _pWidget = nullptr;
    // The button that called us is still on the stack: the controller goes
    // at the end of the event.
    if (keep)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->post([keep]() mutable { keep.reset(); });
}
