/*
 * Asks, in a modal window, whether a shape behaviour's drop may go on, and answers 1 or 0. The
 * installed question makes a new controller for each drop and runs doAdd, which loads the content
 * and window once and then enters the modal run. The buttons and the closing of the window all
 * lead to endModal, which hands the main loop the code.
 */
#include <Talvex/UI/QVAddShapeBehaviorSheetController.h>

#include <Talvex/UI/detail/QVMessageSheetNib.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVModalWindowRun.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGColor.h>
#include <widgetry/WGTextField.h>

#include <ui/Application.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <kernwell/KWString.h>

#include <string>

namespace {

const char* const asbKNib = "QVAddShapeBehaviorSheetController";

void asbRegisterNib()
{
    // The registry outlives each sheet, so the builder is registered by the first one and found
    // here by the later ones.
    if (ui::NibRegistry::contains(asbKNib))
        return;
    ui::NibRegistry::registerBuilder<QVAddShapeBehaviorSheetController>(
        asbKNib, [](QVAddShapeBehaviorSheetController& owner) {
            QVBuildMessageSheetContent(owner, "Add Shape Behavior Sheet Message", "Add Shape Behavior Sheet Cancel",
                                       "Add Shape Behavior Sheet Add", &QVAddShapeBehaviorSheetController::okAdd,
                                       &QVAddShapeBehaviorSheetController::cancelAdd);
        });
}

} // namespace

QVAddShapeBehaviorSheetController::QVAddShapeBehaviorSheetController() = default;

QVAddShapeBehaviorSheetController::~QVAddShapeBehaviorSheetController()
{
    if (_window) {
        // The callback holds a plain this pointer, so it is cleared before the window goes away
        // and cannot reach a controller being destroyed.
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

void QVAddShapeBehaviorSheetController::install()
{
    QVShapeBehavior::setGeometricShapeDropQuestion([](QVDocument* document) {
        // The sheet lives on the stack for the length of the question; doAdd returns only after
        // the modal run, so the callbacks into it stay valid meanwhile.
        QVAddShapeBehaviorSheetController sheet;
        return sheet.doAdd(document);
    });
}

bool QVAddShapeBehaviorSheetController::loadNib()
{
    if (_loaded)
        return _contentView != nullptr;
    // Set before the load is tried, so a failed load is not repeated: later calls find no content
    // view and answer false.
    _loaded = true;
    asbRegisterNib();
    if (!ui::NibRegistry::load(asbKNib, *this) || !_contentView) {
        rt::Log::error(std::string("Unable to load nib ") + asbKNib);
        _contentView.reset();
        return false;
    }
    // Without a shared application the content is still loaded and the answer is true, but
    // window() then gives null.
    if (ui::Application* app = ui::Application::shared()) {
        const ui::Rect frame = _contentView->frame();
        _window = std::make_unique<ui::Window>(*app, ui::Rect(240, 200, frame.width(), frame.height()),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setTitle(QVLocalizedUTF8("Add Shape Behavior Sheet Title"));
        _window->setContentView(_contentView);
    }
    windowDidLoad();
    return true;
}

void QVAddShapeBehaviorSheetController::windowDidLoad()
{
    // The controller is its window's delegate: closing it cancels.
    if (_window)
        _window->willClose = [this] { windowWillClose(); };
}

ui::View* QVAddShapeBehaviorSheetController::contentView()
{
    loadNib();
    return _contentView.get();
}

ui::Window* QVAddShapeBehaviorSheetController::window()
{
    loadNib();
    return _window.get();
}

int QVAddShapeBehaviorSheetController::doAdd(QVDocument* document)
{
    _pDoc = document;
    if (!loadNib())
        return 0;
    if (_window)
        _window->setBackgroundColor(WGColor::windowBackgroundColor());
    if (!_pDoc || !_pDoc->getObjCDocument())
        return 0;
    return QVRunModalWindow(_window.get(), _running);
}

void QVAddShapeBehaviorSheetController::endModal(int code)
{
    // Outside a modal run there is nothing to stop, so a late click or close leaves the main loop
    // alone.
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

void QVAddShapeBehaviorSheetController::okAdd() { endModal(1); }
void QVAddShapeBehaviorSheetController::cancelAdd() { endModal(0); }
void QVAddShapeBehaviorSheetController::windowWillClose() { endModal(0); }
