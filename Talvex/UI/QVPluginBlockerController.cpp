/*
 * Shows the blocked plug-ins in a dialog, either as a modal window or as a sheet on another
 * window. window() loads a layout once through the nib registry, whose builder fills in the
 * controller's panel, table and button; the controller then serves the table its rows as data
 * source. The OK button leads to okNotify, which ends the sheet or the modal loop depending on
 * _isPresentedAsSheet. A sheet opened by showBlockPluginDialog belongs to liveSheets until
 * onEndSheet lets it go, while the modal controller lives on the caller's stack.
 */
#include <Talvex/UI/QVPluginBlockerController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVModalWindowRun.h>

#include <runtime/Bundle.h>
#include <runtime/MainLoop.h>

#include <ui/Application.h>
#include <ui/Event.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGTableView.h>
#include <widgetry/WGTextField.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <utility>

namespace {

/// The dialog's window: Return presses its OK button.
class BlockerPanel : public ui::Panel {
public:
    BlockerPanel(ui::Application& app, const ui::Rect& frame) : ui::Panel(app, frame, ui::kTitledWindowMask) {}
    std::function<void()> onReturn;
    void keyDown(const ui::Event& e) override
    {
        // Without a handler Return goes to the panel's own handling, like the other keys.
        if (e.charactersIgnoringModifiers == std::string(1, char(ui::kReturnCharacter)) && onReturn) {
            onReturn();
            return;
        }
        ui::Panel::keyDown(e);
    }
    bool canBecomeKeyWindow() const override { return true; }
};

// The dialogs shown as sheets by showBlockPluginDialog: each keeps itself
// here until its sheet ends.
std::vector<std::unique_ptr<QVPluginBlockerController>>& liveSheets()
{
    // Holding pointers keeps each controller's address fixed as the vector grows; the layout's
    // callbacks and the table's data source refer to that address.
    static std::vector<std::unique_ptr<QVPluginBlockerController>> sheets;
    return sheets;
}

// Builds one of the two layouts: ours is wider, the host editing
// application's shorter; both hold the message, the table and OK.
void buildLayout(QVPluginBlockerController& owner, bool host)
{
    // Without an application nothing is built, window() stays null and the show methods return
    // early.
    ui::Application* app = ui::Application::shared();
    if (!app)
        return;
    const double width = host ? 440 : 520;
    const double height = host ? 240 : 300;
    auto panel = std::make_shared<BlockerPanel>(*app, ui::Rect(200, 200, width, height));
    panel->setTitle(QVLocalizedUTF8("Blocked Plug-ins Title"));
    ui::View* content = panel->contentView();
    auto message = std::make_shared<WGTextField>(ui::Rect(16, 12, width - 32, 36));
    message->setEditable(false);
    message->setWraps(true);
    message->setStringValue(QVLocalizedUTF8("Blocked Plug-ins Message"));
    content->addSubview(message);
    // In the 440 by 240 layout the table is 408 wide and ends at y 190, ten above the button at
    // 200.
    owner._pBlockedPluginsTableView = std::make_shared<WGTableView>(ui::Rect(16, 54, width - 32, height - 104));
    const double third = (width - 32) / 3;
    for (const char* column : QVPluginBlockerController::kColumnIdentifiers)
        owner._pBlockedPluginsTableView->addTableColumn({column, third});
    owner._pBlockedPluginsTableView->setDataSource(&owner);
    content->addSubview(owner._pBlockedPluginsTableView);
    owner._pOkButton = std::make_shared<WGButton>(ui::Rect(width - 104, height - 40, 88, 26));
    owner._pOkButton->setTitle(QVLocalizedUTF8("Blocked Plug-ins OK"));
    // Holds the controller by reference, so the button must not be pressed after the controller is
    // gone.
    owner._pOkButton->setAction([&owner](WGButton&) { owner.okNotify(); });
    content->addSubview(owner._pOkButton);
    panel->onReturn = [&owner] {
        if (owner._pOkButton)
            owner._pOkButton->performClick();
    };
    owner._window = panel;
}

} // namespace

QVPluginBlockerController::QVPluginBlockerController() = default;

QVPluginBlockerController::~QVPluginBlockerController()
{
    // The table is shared and may outlive this controller, so it must not keep a pointer to it.
    if (_pBlockedPluginsTableView)
        _pBlockedPluginsTableView->setDataSource(nullptr);
    // Asks the window for its parent, because okNotify may already have cleared _sheetParent.
    if (_window && _window->sheetParent())
        _window->sheetParent()->endSheet(*_window);
    if (_window && _window->isVisible())
        _window->orderOut();
}

const char* QVPluginBlockerController::nibNameForBundleIdentifier(const std::string& bundleIdentifier)
{
    for (const char* host : kHostEditorBundleIdentifiers)
        if (bundleIdentifier == host)
            return kHostEditorNibName;
    return kNibName;
}

const char* QVPluginBlockerController::nibName(const std::string& bundleIdentifier)
{
    static std::once_flag once;
    static const char* name = nullptr;
    // The first call settles the name for the whole process: later calls get it back whatever
    // identifier they pass.
    std::call_once(once, [&] { name = nibNameForBundleIdentifier(bundleIdentifier); });
    return name;
}

const char* QVPluginBlockerController::nibName()
{
    std::shared_ptr<rt::Bundle> main = rt::Bundle::mainBundle();
    return nibName(main ? main->identifier() : std::string());
}

void QVPluginBlockerController::registerNibs()
{
    // A builder already registered under the name is kept, which also makes repeated calls
    // harmless.
    if (!ui::NibRegistry::contains(kNibName))
        ui::NibRegistry::registerBuilder<QVPluginBlockerController>(
            kNibName, [](QVPluginBlockerController& owner) { buildLayout(owner, false); });
    if (!ui::NibRegistry::contains(kHostEditorNibName))
        ui::NibRegistry::registerBuilder<QVPluginBlockerController>(
            kHostEditorNibName, [](QVPluginBlockerController& owner) { buildLayout(owner, true); });
}

ui::Panel* QVPluginBlockerController::window()
{
    // A failed load is not tried again. The flag is set before loading, so a call to window() from
    // within the builder cannot start a second load.
    if (!_window && !_loadTried) {
        _loadTried = true;
        registerNibs();
        ui::NibRegistry::load(nibName(), *this);
    }
    return _window.get();
}

void QVPluginBlockerController::setBlockedPlugs(const std::map<std::string, QVBlockedPlugIn>& plugs)
{
    // Rows follow the map's key order; the keys themselves are dropped.
    _blockedPlugs.clear();
    for (const auto& entry : plugs)
        _blockedPlugs.push_back(entry.second);
    if (_pBlockedPluginsTableView)
        _pBlockedPluginsTableView->reloadData();
}

std::optional<std::string> QVPluginBlockerController::objectValue(int column, std::size_t row) const
{
    if (row >= _blockedPlugs.size())
        return std::nullopt;
    const QVBlockedPlugIn& plug = _blockedPlugs[row];
    switch (column) {
    case 0:
        return plug.plugName;
    case 1:
        return plug.plugVersion;
    case 2:
        return plug.bundleName;
    default:
        return std::nullopt;
    }
}

int QVPluginBlockerController::numberOfRowsInTableView(WGTableView&)
{
    return static_cast<int>(_blockedPlugs.size());
}

std::string QVPluginBlockerController::objectValueForTableColumn(WGTableView& table, const std::string& column,
                                                                 int row)
{
    if (row < 0)
        return std::string();
    const std::vector<WGTableView::Column>& columns = table.tableColumns();
    // The column's position in the table selects the field in objectValue, so the columns must
    // stay in the order of kColumnIdentifiers: name, version, bundle.
    const auto at = std::find_if(columns.begin(), columns.end(),
                                 [&column](const WGTableView::Column& c) { return c.identifier == column; });
    if (at == columns.end())
        return std::string();
    return objectValue(static_cast<int>(at - columns.begin()), static_cast<std::size_t>(row)).value_or(std::string());
}

void QVPluginBlockerController::showDialog()
{
    _isPresentedAsSheet = false;
    _shown = true;
    ui::Panel* w = window();
    if (!w || !rt::MainLoop::main())
        return;
    w->makeFirstResponder(nullptr);
    // okNotify reads the same _running to decide whether there is a modal loop to stop.
    QVRunModalWindow(w, _running);
}

void QVPluginBlockerController::showDialogInWindow(ui::Window* parent)
{
    _isPresentedAsSheet = true;
    _shown = true;
    ui::Panel* w = parent ? window() : nullptr;
    if (!w)
        return;
    if (!parent->beginSheet(*w, [this](int) { onEndSheet(); }))
        return;
    // Set only once a sheet has begun; showBlockPluginDialog tells success from failure by it.
    _sheetParent = parent;
    w->makeFirstResponder(nullptr);
}

void QVPluginBlockerController::okNotify()
{
    _shown = false;
    if (_window)
        _window->orderOut();
    if (_isPresentedAsSheet) {
        // Cleared before endSheet is called, so a second press of OK finds no parent and does not
        // end the sheet twice.
        if (ui::Window* parent = std::exchange(_sheetParent, nullptr); parent && _window)
            parent->endSheet(*_window);
        return;
    }
    if (_running)
        if (rt::MainLoop* loop = rt::MainLoop::main())
            loop->stopModal(0);
}

void QVPluginBlockerController::onEndSheet()
{
    _sheetParent = nullptr;
    auto& sheets = liveSheets();
    const auto at = std::find_if(sheets.begin(), sheets.end(),
                                 [this](const std::unique_ptr<QVPluginBlockerController>& c) { return c.get() == this; });
    // A controller shown directly through showDialogInWindow is not in the list and stays with its
    // owner.
    if (at == sheets.end())
        return;
    // Let go once the OK button's action that ended the sheet has returned.
    std::shared_ptr<QVPluginBlockerController> gone(std::move(*at));
    // The slot is empty by now; erasing a filled one would destroy this controller inside its own
    // method.
    sheets.erase(at);
    if (rt::MainLoop* loop = rt::MainLoop::main()) {
        // The task does nothing itself: its capture keeps the controller alive until the loop is
        // done with it.
        loop->post([gone] {});
    } else {
        // With no loop to defer to, the controller is kept until the program exits rather than
        // destroyed within this call.
        static std::vector<std::shared_ptr<QVPluginBlockerController>> kept;
        kept.push_back(std::move(gone));
    }
}

void QVPluginBlockerController::showBlockPluginDialog(const std::map<std::string, QVBlockedPlugIn>& plugs)
{
    QVPluginBlockerController controller;
    // Loaded before the rows are set, so that setBlockedPlugs finds the table and reloads it.
    controller.window();
    controller.setBlockedPlugs(plugs);
    controller.showDialog();
}

QVPluginBlockerController* QVPluginBlockerController::showBlockPluginDialog(
    const std::map<std::string, QVBlockedPlugIn>& plugs, ui::Window& window)
{
    auto controller = std::make_unique<QVPluginBlockerController>();
    QVPluginBlockerController* shown = controller.get();
    // Listed before it is shown, since onEndSheet releases only controllers it finds in the list.
    liveSheets().push_back(std::move(controller));
    shown->window();
    shown->setBlockedPlugs(plugs);
    shown->showDialogInWindow(&window);
    if (!shown->_sheetParent) {
        // No sheet began (no interface, or the window has one already).
        shown->onEndSheet();
        // The controller is already on its way out, so its pointer must not reach the caller.
        return nullptr;
    }
    // Not owned by the caller, and valid only until the sheet has ended and the controller is
    // released.
    return shown;
}

std::size_t QVPluginBlockerController::sheetCount()
{
    // Controllers that onEndSheet took out of the list no longer count, even while their release
    // is pending.
    return liveSheets().size();
}
