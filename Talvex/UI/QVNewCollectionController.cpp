/*
 * Runs the small modal panels that name a new collection or theme and make it on Create, and draws
 * the browser's add and remove segments. The base panel owns the controls and the window, sends
 * field edits to validateName and clicks to create or cancel, and turns the code given to endModal
 * into the result of the run. The derived panels offer a free name at the start and keep what they
 * made for the caller to fetch afterwards.
 */
#include <Talvex/UI/QVNewCollectionController.h>

#include <Talvex/Application/QVFilenameRules.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVModalWindowRun.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGTextField.h>

#include <runtime/Interaction.h>
#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <ui/Application.h>
#include <ui/Painter.h>
#include <ui/View.h>
#include <ui/Window.h>

namespace {

constexpr double kTBNPWidth = 380;
constexpr double kTBNPHeight = 120;

std::string tbnpText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

// One hook serves all panels of the process; as a function-local static it is ready at its first
// use, whatever the order of static initialisation.
std::function<void(QVTBNamePanel&)>& tbnpRunHook()
{
    static std::function<void(QVTBNamePanel&)> hook;
    return hook;
}

} // namespace

// --- The shared panel ----------------------------------------------------------------------------

QVTBNamePanel::QVTBNamePanel(TMManager& manager, const char* titleKey) : _manager(manager)
{
    _view = std::make_shared<ui::View>(ui::Rect(0, 0, kTBNPWidth, kTBNPHeight));
    auto label = std::make_shared<WGTextField>(ui::Rect(16, 18, 80, 20));
    label->setStringValue(tbnpText("Project Browser Name Label"));
    label->setEditable(false);
    _view->addSubview(label);
    _nameTextField = std::make_shared<WGTextField>(ui::Rect(100, 16, kTBNPWidth - 116, 22));
    _view->addSubview(_nameTextField);
    _messageTextField = std::make_shared<WGTextField>(ui::Rect(100, 44, kTBNPWidth - 116, 20));
    _messageTextField->setEditable(false);
    _view->addSubview(_messageTextField);
    _cancelButton = std::make_shared<WGButton>(ui::Rect(kTBNPWidth - 196, kTBNPHeight - 40, 84, 24));
    _cancelButton->setTitle(tbnpText("Project Browser Cancel Button"));
    _createButton = std::make_shared<WGButton>(ui::Rect(kTBNPWidth - 100, kTBNPHeight - 40, 84, 24));
    _createButton->setTitle(tbnpText("Project Browser Create Button"));
    _view->addSubview(_cancelButton);
    _view->addSubview(_createButton);
    QVTBNamePanel* self = this;
    // The derived create and validateName are reached because these lambdas run later; a virtual
    // call made directly in this constructor would not get to the derived class.
    _createButton->setAction([self](WGButton&) { self->create(); });
    _cancelButton->setAction([self](WGButton&) { self->cancel(); });
    // Every change of the name checks it again.
    _nameTextField->setAction([self](WGTextField&) { self->validateName(); });
    // Without an application the panel has its controls but no window, so code that uses _window
    // must allow for null.
    if (ui::Application* app = ui::Application::shared()) {
        _window = std::make_unique<ui::Window>(*app, ui::Rect(300, 240, kTBNPWidth, kTBNPHeight),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setTitle(tbnpText(titleKey));
        _window->setContentView(_view);
        _window->willClose = [self] { self->endModal(0); };
    }
}

QVTBNamePanel::~QVTBNamePanel()
{
    if (_window) {
        // Cleared first so that taking the window off the screen can't call endModal on a panel
        // that is being destroyed.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

void QVTBNamePanel::setRunHook(std::function<void(QVTBNamePanel&)> hook) { tbnpRunHook() = std::move(hook); }

int QVTBNamePanel::openModalSheetForWindow(ui::Window* window)
{
    (void)window; // the sheet goes on the key window, which is the browser
    _code = 0;
    validateName();
    rt::MainLoop* loop = rt::MainLoop::main();
    if (loop == nullptr)
        return 0;
    // The hook is posted, not called, since QVRunModalSheet below holds this method until the
    // panel ends. The lambda keeps its own copy, so replacing the hook meanwhile does not affect
    // this run.
    if (const auto& hook = tbnpRunHook()) {
        QVTBNamePanel* self = this;
        loop->post([self, hook] { hook(*self); }, rt::kCommonModes);
    }
    const int code = QVRunModalSheet(_window.get(), _running);
    return code == 1 ? 1 : 0;
}

void QVTBNamePanel::endModal(int code)
{
    _code = code;
    // Outside a run the code is only recorded, so stopModal is not sent to a loop that this panel
    // has not started.
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

void QVTBNamePanel::cancel() { endModal(0); }

void QVTBNamePanel::setMessage(const std::string& text)
{
    if (_messageTextField->stringValue() != text)
        _messageTextField->setStringValue(text);
}

void QVTBNamePanel::setCreateEnabled(bool enabled)
{
    if (_createButton->isEnabled() != enabled)
        _createButton->setEnabled(enabled);
}

// --- Collections ---------------------------------------------------------------------------------------

QVNewCollectionController::QVNewCollectionController(TMManager& manager, TMCollectionHeader* destination)
    : QVTBNamePanel(manager, "Project Browser New Collection Title"), _destination(destination)
{
    _nameTextField->setStringValue(
        QVFileManagerAdditions::displayName(_manager.generateUniqueCollectionName(_destination)));
    _messageTextField->setStringValue("");
    _createButton->setEnabled(true);
    QVNewCollectionController* self = this;
    _listObserver = rt::NotificationCenter::defaultCenter().addObserver(
        TMManagerCollectionListDidChangeNotification, nullptr, [self](const rt::Notification&) {
            // If the notification comes while create() is at work, the name just made would count
            // as taken, so the check is skipped.
            if (!self->_creatingCollection)
                self->validateName();
        });
}

QVNewCollectionController::~QVNewCollectionController()
{
    rt::NotificationCenter::defaultCenter().removeObserver(_listObserver);
}

void QVNewCollectionController::validateName()
{
    const std::string name = _nameTextField->stringValue();
    const bool unique = _manager.isUniqueCollectionName(name, _destination);
    // An empty name gets no message, since nothing has been typed that could be taken, while
    // Create still follows the manager's answer.
    setMessage(unique || name.empty() ? std::string() : tbnpText("This name is already taken."));
    setCreateEnabled(unique);
}

// The file name test comes before the button test, so a bad name brings up the alert even while
// Create is off, and the panel stays open for another try. Once past both tests the panel ends
// either way: with 1 and the collection, or with a beep and 0, as when there is no destination.
void QVNewCollectionController::create()
{
    const std::string name = _nameTextField->stringValue();
    // The name becomes a folder: ".", ".." and names with "/" or ":" are refused.
    if (!isValidFilename(name)) {
        rt::Interaction::current().beep();
        rt::Alert alert;
        alert.style = rt::Alert::Style::critical;
        std::string message = tbnpText("Can't write file format Title");
        // Only the first %@ is replaced: "Save %@" with the name "a/b" would become "Save a/b". A
        // text without the mark is left as it is.
        if (const std::size_t at = message.find("%@"); at != std::string::npos)
            message.replace(at, 2, name);
        alert.message = message;
        alert.informativeText = tbnpText("Can't write file format");
        rt::Interaction::current().beginSheet(alert, _window.get(), nullptr);
        return;
    }
    if (!_createButton->isEnabled())
        return;
    _creatingCollection = true;
    _newCollection = _destination != nullptr ? _manager.newCollectionWithName(name, _destination) : nullptr;
    _creatingCollection = false;
    if (!_newCollection)
        rt::Interaction::current().beep();
    endModal(_newCollection ? 1 : 0);
}

// --- Themes -------------------------------------------------------------------------------------------

QVNewThemeController::QVNewThemeController(TMManager& manager)
    : QVTBNamePanel(manager, "Project Browser New Theme Title")
{
    _nameTextField->setStringValue(_manager.generateUniqueThemeName());
    _messageTextField->setStringValue("");
    _createButton->setEnabled(true);
}

QVNewThemeController::~QVNewThemeController() = default;

void QVNewThemeController::validateName()
{
    const std::string name = _nameTextField->stringValue();
    // An empty name turns Create off without asking the manager.
    if (name.empty()) {
        setCreateEnabled(false);
        return;
    }
    const bool unique = _manager.isUniqueThemeName(name);
    setMessage(unique ? std::string() : tbnpText("This name is already taken."));
    setCreateEnabled(unique);
}

void QVNewThemeController::create()
{
    // The button's state holds the last verdict of validateName, so a direct call after a taken
    // name was found makes nothing.
    if (!_createButton->isEnabled())
        return;
    _creatingTheme = true;
    _newTheme = std::make_shared<TMTheme>(_nameTextField->stringValue(), false);
    _creatingTheme = false;
    endModal(1);
}

// --- The add and remove segments ---------------------------------------------------------------------

std::string QVTBSegmentedCell::imageName() const
{
    const char* set = _action == "createNewCollection:" ? "Add" : "Remove";
    // Disabled is tested first and so wins over highlighted. For "createNewCollection:", enabled
    // and highlighted, the name is "M_TemplateBrowser_Add_Pressed"; any other action takes the
    // Remove set.
    const char* state = !_enabled ? "Disabled" : _highlighted ? "Pressed" : "Normal";
    return std::string("M_TemplateBrowser_") + set + "_" + state;
}

void QVTBSegmentedCell::drawWithFrame(ui::Painter& painter, const ui::Rect& frame) const
{
    const ui::Image image = KWImageForResource(imageName());
    if (!image.isNull()) {
        painter.drawImage(image, frame);
        return;
    }
    // Without the picture: a plus or a minus in the segment.
    painter.setStrokeColor(_enabled ? ui::Color::bytes(220, 220, 220) : ui::Color::bytes(110, 110, 110));
    painter.setLineWidth(2);
    // The strokes reach 5 units each way from the centre: in a 24 by 20 frame at the origin the
    // bar runs from (7, 10) to (17, 10), and the plus adds one from (12, 5) to (12, 15).
    const double cx = frame.minX() + frame.width() / 2, cy = frame.minY() + frame.height() / 2;
    painter.strokeLine(ui::Point{cx - 5, cy}, ui::Point{cx + 5, cy});
    if (_action == "createNewCollection:")
        painter.strokeLine(ui::Point{cx, cy - 5}, ui::Point{cx, cy + 5});
}
