/*
 * Runs two modal sheets, one that bakes the selected nodes and one that picks an auto-saved
 * version of a project. Both load lazily: loadNib registers the builders, lets the matching one
 * create the views and wire the buttons, then wraps the content in a window. The caller blocks in
 * the modal run; a button or the closing window calls endModal, whose code comes back as the run's
 * result, 1 for acceptance and 0 otherwise. The bake does its work inside the button's action,
 * while the chooser only stops the run and leaves the path to be read afterwards.
 */
#include <Talvex/UI/QVBakeSheetController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVModalWindowRun.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <kernwell/KWString.h>

#include <ctime>
#include <string>
#include <vector>

namespace {

const char* const bsKBakeNib = "QVBakeSheetController";
const char* const bsKRestoreNib = "QVRestoreProject";

std::string bsText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

// Fills the first "%@" only and returns text without one unchanged: "v %@" with "14:05" gives "v
// 14:05".
std::string bsReplace(std::string text, const std::string& argument)
{
    if (const std::size_t at = text.find("%@"); at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

std::shared_ptr<WGButton> bsButton(const char* key, const ui::Rect& frame)
{
    auto button = std::make_shared<WGButton>(frame);
    button->setTitle(bsText(key));
    return button;
}

int bsRunModal(ui::Window* window, bool& running) { return QVRunModalSheet(window, running); }

// Answers null when there is no application object. Only the width and height of the content's
// frame count, so the 420 by 110 bake view gets a frame of that size at 240, 200.
std::unique_ptr<ui::Window> bsWindow(const std::shared_ptr<ui::View>& content, const char* titleKey,
                                     std::function<void()> willClose)
{
    ui::Application* app = ui::Application::shared();
    if (!app)
        return nullptr;
    const ui::Rect frame = content->frame();
    auto window = std::make_unique<ui::Window>(*app, ui::Rect(240, 200, frame.width(), frame.height()),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
    window->setTitle(bsText(titleKey));
    window->setContentView(content);
    window->setBackgroundColor(WGColor::windowBackgroundColor());
    window->willClose = std::move(willClose);
    return window;
}

} // namespace

// Both loadNib methods call this before loading, so the contains checks keep repeated calls from
// registering a builder twice.
void QVRegisterBakeAndRestoreNibs()
{
    if (!ui::NibRegistry::contains(bsKBakeNib))
        ui::NibRegistry::registerBuilder<QVBakeSheetController>(bsKBakeNib, [](QVBakeSheetController& owner) {
            auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 420, 110));
            auto text = std::make_shared<WGTextField>(ui::Rect(16, 16, 388, 40));
            text->setStringValue(bsText("Bake Sheet Message"));
            text->setEditable(false);
            content->addSubview(text);
            owner._cancelButton = bsButton("Bake Sheet Cancel", ui::Rect(224, 70, 84, 24));
            owner._okButton = bsButton("Bake Sheet OK", ui::Rect(320, 70, 84, 24));
            content->addSubview(owner._cancelButton);
            content->addSubview(owner._okButton);
            QVBakeSheetController* self = &owner;
            owner._okButton->setAction([self](WGButton&) { self->okBake(); });
            owner._cancelButton->setAction([self](WGButton&) { self->cancelBake(); });
            owner._contentView = content;
        });
    if (!ui::NibRegistry::contains(bsKRestoreNib))
        ui::NibRegistry::registerBuilder<QVRestoreProjectController>(
            bsKRestoreNib, [](QVRestoreProjectController& owner) {
                auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 380, 120));
                owner._pProjectNameLabel = std::make_shared<WGTextField>(ui::Rect(16, 14, 348, 20));
                owner._pProjectNameLabel->setEditable(false);
                content->addSubview(owner._pProjectNameLabel);
                owner._pDatePopUp = std::make_shared<WGPopUpButton>(ui::Rect(16, 42, 348, 22));
                content->addSubview(owner._pDatePopUp);
                owner._cancelButton = bsButton("Restore Project Cancel", ui::Rect(184, 82, 84, 24));
                owner._restoreButton = bsButton("Restore Project Restore", ui::Rect(280, 82, 84, 24));
                content->addSubview(owner._cancelButton);
                content->addSubview(owner._restoreButton);
                QVRestoreProjectController* self = &owner;
                owner._restoreButton->setAction([self](WGButton&) { self->restore(); });
                owner._cancelButton->setAction([self](WGButton&) { self->cancel(); });
                owner._contentView = content;
            });
}

// --- QVBakeSheetController -------------------------------------------------------------------

QVBakeSheetController::QVBakeSheetController() = default;

// The close callback holds this controller's address, so it is cleared before the window is taken
// off screen; otherwise a close during teardown could call back into an object being destroyed.
QVBakeSheetController::~QVBakeSheetController()
{
    if (_window) {
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

bool QVBakeSheetController::loadNib()
{
    // The attempt is made once. _loaded is set before the outcome is known, so a failed load is
    // remembered through the emptied content view and later calls answer false without trying or
    // logging again.
    if (_loaded)
        return _contentView != nullptr;
    _loaded = true;
    QVRegisterBakeAndRestoreNibs();
    if (!ui::NibRegistry::load(bsKBakeNib, *this) || !_contentView) {
        rt::Log::error("Unable to load nib QVBakeSheetController");
        _contentView.reset();
        return false;
    }
    _window = bsWindow(_contentView, "Bake Sheet Title", [this] { windowWillClose(); });
    windowDidLoad();
    return true;
}

ui::View* QVBakeSheetController::contentView()
{
    loadNib();
    return _contentView.get();
}

ui::Window* QVBakeSheetController::window()
{
    loadNib();
    return _window.get();
}

// The document is stored even when the run is refused. Code 1 comes from okBake alone, so
// cancelling and closing both answer false.
bool QVBakeSheetController::doBake(QVDocument* document)
{
    _pDoc = document;
    if (!_pDoc || !_pDoc->getObjCDocument() || !loadNib())
        return false;
    const int code = bsRunModal(_window.get(), _running);
    return code == 1;
}

void QVBakeSheetController::okBake()
{
    QVScene* scene = _pDoc ? _pDoc->getScene() : nullptr;
    if (scene) {
        if (QVRenderManager* renders = scene->getRenderManager())
            renders->abort(true);
        // One undo step for the whole walk: each node's bake records its own
        // step, which the group gathers.
        std::vector<QVSceneNode*> selected;
        // The selection is copied before anything is baked, so a bake that alters it can't disturb
        // the iteration.
        for (auto it = scene->begin_sel(); it != scene->end_sel(); ++it)
            selected.push_back(*it);
        _pDoc->beginUndoGroup(QVLocalizedString("Undo Bake"));
        for (QVSceneNode* node : selected)
            node->bake();
        _pDoc->endUndoGroup();
    }
    // This runs even when the document has no scene. Processing the queue here delivers the posted
    // notification before the modal run is stopped, instead of leaving it pending.
    if (_pDoc) {
        _pDoc->postNotification(0x28);
        if (QVNotificationManager* notifications = _pDoc->getNotificationManager())
            notifications->processNotifications();
    }
    endModal(1);
}

void QVBakeSheetController::cancelBake() { endModal(0); }
void QVBakeSheetController::windowWillClose() { endModal(0); }

// Outside a run this does nothing, so a button action called directly, or a late close, can't stop
// a modal loop that belongs to someone else. _running is handed to bsRunModal by reference and is
// only read here.
void QVBakeSheetController::endModal(int code)
{
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

// --- QVRestoreProjectController --------------------------------------------------------------

QVRestoreProjectController::QVRestoreProjectController() = default;

QVRestoreProjectController::~QVRestoreProjectController()
{
    if (_pPanel) {
        _pPanel->willClose = nullptr;
        _pPanel->orderOut();
    }
}

std::optional<std::string> QVRestoreProjectController::pickRestoreFrom(const QVAutosaveEntries& history,
                                                                       const std::string& projectName,
                                                                       ui::Window* sheetWindow)
{
    QVRestoreProjectController controller;
    return controller.openWithPairs(history, projectName, sheetWindow);
}

void QVRestoreProjectController::installAsRestorePicker()
{
    // The nested optional separates two outcomes: an empty outer value means there was no window
    // or main loop for a chooser, while an engaged outer value holding an empty inner one means
    // the chooser was tried and gave no path.
    QVAutosaveVault::setRestorePicker(
        [](const QVAutosaveEntries& history,
           const std::string& projectName) -> std::optional<std::optional<std::string>> {
            ui::Application* app = ui::Application::shared();
            ui::Window* window = app ? (app->mainWindow() ? app->mainWindow() : app->keyWindow()) : nullptr;
            if (!window || !rt::MainLoop::main())
                return std::nullopt;
            return pickRestoreFrom(history, projectName, window);
        });
}

bool QVRestoreProjectController::loadNib()
{
    if (_loaded)
        return _contentView != nullptr;
    _loaded = true;
    QVRegisterBakeAndRestoreNibs();
    if (!ui::NibRegistry::load(bsKRestoreNib, *this) || !_contentView) {
        rt::Log::error("Unable to load restore project panel nib");
        _contentView.reset();
        return false;
    }
    // Closing the panel counts as cancelling.
    _pPanel = bsWindow(_contentView, "Restore Project Title", [this] { cancel(); });
    return true;
}

ui::View* QVRestoreProjectController::contentView()
{
    loadNib();
    return _contentView.get();
}

ui::Window* QVRestoreProjectController::window()
{
    loadNib();
    return _pPanel.get();
}

std::string QVRestoreProjectController::relativeDateString(double secondsSince1970, double now)
{
    const std::time_t when = static_cast<std::time_t>(secondsSince1970);
    const std::time_t today = static_cast<std::time_t>(now);
    std::tm w{}, t{};
    localtime_r(&when, &w);
    localtime_r(&today, &t);
    char time[16];
    std::strftime(time, sizeof time, "%H:%M", &w);
    // Days apart, counted on the local calendar.
    std::tm wd = w, td = t;
    // Both times move to noon of their own day, so only the calendar date counts: 23:50 seen at
    // 00:10 is 20 minutes old, yet the noons lie 24 hours apart and give 1. Rounding absorbs a
    // clock change, as 23 hours is 0.96 of a day and still becomes 1.
    wd.tm_hour = td.tm_hour = 12;
    wd.tm_min = td.tm_min = wd.tm_sec = td.tm_sec = 0;
    const long days = std::lround(std::difftime(std::mktime(&td), std::mktime(&wd)) / 86400.0);
    if (days == 0)
        return bsReplace(bsText("Restore Project Today"), time);
    if (days == 1)
        return bsReplace(bsText("Restore Project Yesterday"), time);
    // Anything two or more days old lands here, and so does a time on a later day than now, whose
    // count is negative.
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &w);
    return std::string(date) + " " + time;
}

bool QVRestoreProjectController::fill(const QVAutosaveEntries& history, const std::string& projectName)
{
    if (!loadNib())
        return false;
    _pProjectNameLabel->setStringValue(bsReplace(bsText("Restore Project Name"), projectName));
    _pDatePopUp->removeAllItems();
    _paths.clear();
    // One reading of the clock serves all entries, so the labels agree even if midnight passes
    // while the list is filled.
    const double now = static_cast<double>(std::time(nullptr));
    // The history is read from its end, so its last entry becomes item 0. Label and path are added
    // in the same turn, which keeps item index and _paths index equal; openWithPairs relies on
    // that.
    for (auto entry = history.rbegin(); entry != history.rend(); ++entry) {
        _pDatePopUp->addMenuItem(std::make_shared<ui::MenuItem>(relativeDateString(entry->date, now), ""));
        _paths.push_back(entry->path);
    }
    if (!_paths.empty())
        _pDatePopUp->selectItemAtIndex(0);
    return true;
}

std::optional<std::string> QVRestoreProjectController::openWithPairs(const QVAutosaveEntries& history,
                                                                     const std::string& projectName,
                                                                     ui::Window*)
{
    if (!fill(history, projectName))
        return std::nullopt;
    const int code = bsRunModal(_pPanel.get(), _running);
    if (code != 1)
        return std::nullopt;
    // An empty history offers nothing to pick, so even the restore button yields no path: no index
    // is both at least 0 and below a size of 0.
    const int selected = _pDatePopUp->indexOfSelectedItem();
    if (selected < 0 || selected >= static_cast<int>(_paths.size()))
        return std::nullopt;
    return _paths[static_cast<std::size_t>(selected)];
}

// Stops the run without touching the choice; openWithPairs reads the pop-up after the run returns.
void QVRestoreProjectController::restore() { endModal(1); }
void QVRestoreProjectController::cancel() { endModal(0); }

void QVRestoreProjectController::endModal(int code)
{
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}
