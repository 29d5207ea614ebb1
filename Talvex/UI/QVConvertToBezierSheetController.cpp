/*
 * Runs a modal confirmation and, on Convert, rewrites the first selected rectangle or ellipse as
 * Bézier points. doConvert stores the document, loads the interface on first use and blocks in the
 * modal run; the two buttons and the window's close callback end that run through endModal, whose
 * code comes back as doConvert's answer. okConvert does all its work before it ends the run, so
 * the document has already changed when doConvert returns.
 */
#include <Talvex/UI/QVConvertToBezierSheetController.h>

#include <Talvex/UI/detail/QVMessageSheetNib.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVModalWindowRun.h>
#include <Talvex/UI/QVToolbarSegmentObject.h>
#include <Talvex/Undo/ui/QVOSCUndo.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/Tools/QVShapeTool.h>
#include <Talvex/Viewer/Tools/QVTool.h>

#include <Contourkit/QVShape.h>
#include <Contourkit/QVShapeRenderState.h>
#include <paramlink/QVChannelEnum.h>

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

const char* const cbKNib = "QVConvertToBezierSheetController";

// The registry is asked first, so a second controller reuses the builder that the first one
// registered. The builder receives its owner at load time and captures nothing.
void cbRegisterNib()
{
    if (ui::NibRegistry::contains(cbKNib))
        return;
    ui::NibRegistry::registerBuilder<QVConvertToBezierSheetController>(
        cbKNib, [](QVConvertToBezierSheetController& owner) {
            QVBuildMessageSheetContent(owner, "Convert To Bezier Sheet Message", "Convert To Bezier Sheet Cancel",
                                       "Convert To Bezier Sheet Convert", &QVConvertToBezierSheetController::okConvert,
                                       &QVConvertToBezierSheetController::cancelConvert);
        });
}

} // namespace

QVConvertToBezierSheetController::QVConvertToBezierSheetController(QVCanvasModule* canvasModule)
    : _canvasModule(canvasModule)
{
}

QVConvertToBezierSheetController::~QVConvertToBezierSheetController()
{
    // The close callback holds a bare pointer to this controller. It is cleared before the window
    // is ordered out, so that taking the window down cannot call into an object being destroyed.
    if (_window) {
        _window->willClose = nullptr;
        _window->orderOut();
    }
}

bool QVConvertToBezierSheetController::loadNib()
{
    // The flag is set before the attempt, so a failed load is not tried again: later calls find no
    // content view and answer false.
    if (_loaded)
        return _contentView != nullptr;
    _loaded = true;
    cbRegisterNib();
    if (!ui::NibRegistry::load(cbKNib, *this) || !_contentView) {
        rt::Log::error(std::string("Unable to load nib ") + cbKNib);
        _contentView.reset();
        return false;
    }
    // Without an application no window is made, yet the load still counts as done: contentView()
    // answers the view while window() answers null.
    if (ui::Application* app = ui::Application::shared()) {
        const ui::Rect frame = _contentView->frame();
        _window = std::make_unique<ui::Window>(*app, ui::Rect(240, 200, frame.width(), frame.height()),
                                               ui::kTitledWindowMask | ui::kClosableWindowMask);
        _window->setTitle(QVLocalizedUTF8("Convert To Bezier Sheet Title"));
        _window->setContentView(_contentView);
        _window->willClose = [this] { windowWillClose(); };
    }
    windowDidLoad();
    return true;
}

ui::View* QVConvertToBezierSheetController::contentView()
{
    loadNib();
    return _contentView.get();
}

ui::Window* QVConvertToBezierSheetController::window()
{
    loadNib();
    return _window.get();
}

int QVConvertToBezierSheetController::doConvert(QVDocument* document)
{
    // Stored before anything can fail, so document() answers the new document even when the sheet
    // does not run.
    _pDoc = document;
    if (!loadNib())
        return 0;
    if (_window)
        _window->setBackgroundColor(WGColor::windowBackgroundColor());
    if (!_pDoc || !_pDoc->getObjCDocument())
        return 0;
    return QVRunModalSheet(_window.get(), _running);
}

void QVConvertToBezierSheetController::okConvert()
{
    QVScene* scene = _pDoc ? _pDoc->getScene() : nullptr;
    if (scene) {
        // Renders are stopped before the shape they may be reading is changed. This happens even
        // if the selection turns out to hold nothing to convert.
        if (QVRenderManager* renders = scene->getRenderManager())
            renders->abort(true);
        // The ends of the selection are compared before the first entry is read, as an empty
        // selection has none. Later entries are not looked at.
        QVRotoshape* shape =
            scene->begin_sel() != scene->end_sel() ? dynamic_cast<QVRotoshape*>(*scene->begin_sel()) : nullptr;
        QVGLViewer* viewer = _canvasModule ? _canvasModule->activeView() : nullptr;
        QVRenderState* state = viewer ? viewer->getRenderState() : nullptr;
        QVChannelEnum* kind = shape ? shape->getShape().getInterpolationChannel() : nullptr;
        // The value is -1 when there is no shape or no interpolation channel; the test below lets
        // only rectangles and ellipses through.
        const int curve = kind ? kind->getValueAsInt(kCMTimeZero) : -1;
        // A render state can only have come from a viewer of the canvas module, so a non-null
        // state also proves _canvasModule non-null for the calls in this block.
        if (shape && state && (curve == QVShape::kRectangle || curve == QVShape::kEllipse)) {
            const KWString name = QVLocalizedString(KWString("Undo Convert To Bezier"));
            _pDoc->beginUndoGroup(name);
            // Undo state is recorded before the change: the shape while it is still geometric, and
            // the tool and control class before they are switched below. Recorded later, undo
            // would bring back the converted state.
            shape->addToUndo(name, 0);
            QVTool* tool = _canvasModule->getCurrentTool();
            _pDoc->addToUndo(new QVOSCUndo(*shape->getRootChannel(), tool ? tool->getClassID() : KWUUID(),
                                           _canvasModule->getCurrentOSCClass(), name),
                             name);
            QVShapeRenderState shapeState = QVRotoshape::shapeRenderState(*state);
            shapeState.colorSpace = scene->getWorkingColorSpace();
            shapeState.blendingGamma = static_cast<float>(scene->getBlendingGamma());
            shape->getShape().convertGeometricShapeToBezier(shapeState);
            _canvasModule->setCurrentToolID(QVShapeTool::kEditToolID, shape->getRootChannel());
            _canvasModule->setCurrentOSCClass(QVOSCComponentClassID("QVRotoshapeOnscreenControl_UIComponent"));
            _pDoc->postNotification(0x60);
            _pDoc->endUndoGroup();
        }
    }
    if (_pDoc) {
        _pDoc->postNotification(0x28);
        if (QVNotificationManager* notifications = _pDoc->getNotificationManager())
            notifications->processNotifications();
    }
    endModal(1);
}

void QVConvertToBezierSheetController::cancelConvert() { endModal(0); }
void QVConvertToBezierSheetController::windowWillClose() { endModal(0); }

void QVConvertToBezierSheetController::endModal(int code)
{
    // Outside a modal run there is nothing to stop, so a button handler called directly or a late
    // close does not send a stop to some other loop.
    if (!_running)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(code);
}
