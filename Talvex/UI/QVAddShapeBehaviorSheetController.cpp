#include <Talvex/UI/QVAddShapeBehaviorSheetController.h>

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

std::string asbText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

void asbRegisterNib()
{
    if (ui::NibRegistry::contains(asbKNib))
        return;
    ui::NibRegistry::registerBuilder<QVAddShapeBehaviorSheetController>(
        asbKNib, [](QVAddShapeBehaviorSheetController& owner) {
            auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 420, 110));
            auto text = std::make_shared<WGTextField>(ui::Rect(16, 16, 388, 40));
            text->setStringValue(asbText("Add Shape Behavior Sheet Message"));
            text->setEditable(false);
            content->addSubview(text);
            owner._cancelButton = std::make_shared<WGButton>(ui::Rect(224, 70, 84, 24));
            owner._cancelButton->setTitle(asbText("Add Shape Behavior Sheet Cancel"));
            owner._okButton = std::make_shared<WGButton>(ui::Rect(320, 70, 84, 24));
            owner._okButton->setTitle(asbText("Add Shape Behavior Sheet Add"));
            content->addSubview(owner._cancelButton);
            content->addSubview(owner._okButton);
            QVAddShapeBehaviorSheetController* self = &owner;
            owner._okButton->setAction([self](WGButton&) { self->okAdd(); });
            owner._cancelButton->setAction([self](WGButton&) { self->cancelAdd(); });
            owner._contentView = content;
        });
}

} // namespace

QVAddShapeBehaviorSheetController::QVAddShapeBehaviorSheetController() = default;

QVAddShapeBehaviorSheetController::~QVAddShapeBehaviorSheetController()
{
    if (_window) {
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

void QVAddShapeBehaviorSheetController::install()
{
    QVShapeBehavior::setGeometricShapeDropQuestion([](QVDocument* document) {
        QVAddShapeBehaviorSheetController sheet;
        return sheet.doAdd(document);
    });
}

bool QVAddShapeBehaviorSheetController::loadNib()
{
    if (_loaded)
        return _contentView != nullptr;
    _loaded = true;
    asbRegisterNib();
    if (!ui::NibRegistry::load(asbKNib, *this) || !_contentView) {
        rt::Log::error(std::string("Unable to load nib ") + asbKNib);
        _contentView.reset();
        return false;
    }
    if (ui::Application* app = ui::Application::shared()) {
        const ui::Rect frame = _contentView->frame();
        _window = std::make_unique<ui::Window>(*app, ui::Rect(240, 200, frame.width(), frame.height()),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setTitle(asbText("Add Shape Behavior Sheet Title"));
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
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}

void QVAddShapeBehaviorSheetController::okAdd() { endModal(1); }
void QVAddShapeBehaviorSheetController::cancelAdd() { endModal(0); }
void QVAddShapeBehaviorSheetController::windowWillClose() { endModal(0); }
