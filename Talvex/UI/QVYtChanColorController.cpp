/*
 * Adds an eyedropper toggle to the kit's colour row and carries a pick between the row and the
 * canvas. A press finds the canvas and makes a QVEyeDropperTool current there with the row as
 * target; the picked colour comes back through the QVEyeDropperTarget methods, start first, then
 * the colour, then end. Row and tool know each other by plain pointers, so each link has to be cut
 * when one side goes: the destructor clears the tool's target, and willDeleteEyeDropperTool clears
 * the row's pointer.
 */
#include <Talvex/UI/QVYtChanColorController.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVUIComponentFamilies.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <paneline/QVControllerClasses.h>
#include <paneline/QVUIComponents.h>
#include <paneline/YNBuildContext.h>
#include <ui/Application.h>
#include <ui/View.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>

#include <vector>

QVYtChanColorController::QVYtChanColorController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanColorController(channel, context), _rightOffset(context ? context->controlMaxXRightOffset() : 40)
{
    _pEyeDropper = std::make_shared<WGButton>();
    _pEyeDropper->setTitle("");
    _pEyeDropper->setButtonType(WGButton::Type::toggle);
    _pEyeDropper->setImage(KWImageForResource("M_Inspector_Eyedropper_Normal"));
    _pEyeDropper->setBordered(false);
    _pEyeDropper->setAction([this](WGButton& b) { eyeDropperPickColor(&b); });
    pView->addSubview(_pEyeDropper);
    // A layout run by the base constructor cannot reach this class's override, so the button gets
    // its first frame here.
    layOutValue();
    // A pick running while the inspector was rebuilt continues here; a
    // heads-up display's row does not take an inspector's pick (nor back).
    if (!dynamic_cast<QVYtViewCtlrDelegate*>(delegate()))
        return;
    QVCanvasModule* canvas = canvasModule();
    auto* running = canvas ? dynamic_cast<QVEyeDropperTool*>(canvas->getCurrentTool()) : nullptr;
    if (running && running->associatedChannel() == pChan && running->isHUD() == isHUD()) {
        // Moving the target to this row also protects the pick from the old row: its destructor
        // finds another target and leaves the tool alone.
        running->setTarget(this);
        _pEyeDropper->setState(1);
        _pTool = running;
    }
}

QVYtChanColorController::~QVYtChanColorController()
{
    // Another row may have taken the pick over by now; clearing the target then would cut off that
    // row.
    if (_pTool && _pTool->target() == this)
        _pTool->setTarget(nullptr);
}

bool QVYtChanColorController::isKindOfClass(const std::string& name) const
{
    return name == "QVYtChanColorController" || QVChanColorController::isKindOfClass(name);
}

void QVYtChanColorController::layOutValue()
{
    QVChanColorController::layOutValue();
    if (!_pEyeDropper || !pView)
        return;
    // With an offset of 40 and a view 300 wide, x is 300 - 40 - 24 + 2 = 238, so the button ends
    // at 262.
    const double x = pView->frame().width() - _rightOffset - kEyeDropperSize + 2;
    _pEyeDropper->setFrame(ui::Rect(x, 1, kEyeDropperSize, kEyeDropperSize));
}

QVCanvasModule* QVYtChanColorController::canvasModule() const
{
    ui::Window* window = pView ? pView->window() : nullptr;
    QVProjectWindowController* controller = QVProjectWindowController::controllerOfWindow(window);
    // The main window stands in just for a row without a window. A row in a window that has no
    // project controller goes on to the document lookup.
    if (!controller && !window)
        if (ui::Application* app = ui::Application::shared())
            controller = QVProjectWindowController::controllerOfWindow(app->mainWindow());
    if (!controller) {
        // A row outside every window (offscreen): its document's project window.
        QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(const_cast<QVYtChanColorController*>(this));
        const std::vector<QVProjectWindowController*> windows =
            document ? QVProjectWindowController::controllersOfDocument(document->getObjCDocument())
                     : std::vector<QVProjectWindowController*>();
        if (!windows.empty())
            controller = windows.front();
    }
    return controller ? controller->mainCanvasModule() : nullptr;
}

// Past the channel check, each way out that leaves no pick running sets the toggle back to 0, so
// the button does not stay pressed without a tool.
void QVYtChanColorController::eyeDropperPickColor(void*)
{
    if (!pChan)
        return;
    QVCanvasModule* canvas = canvasModule();
    if (!canvas) {
        _pEyeDropper->setState(0);
        return;
    }
    // A tool that serves another row does not count as running here; the press then makes a new
    // tool for this row.
    if (auto* running = dynamic_cast<QVEyeDropperTool*>(canvas->getCurrentTool()); running && running->target() == this) {
        // A second press cancels the pick.
        running->revertToPreviousTool();
        _pEyeDropper->setState(0);
        return;
    }
    // A missing component, a missing viewer and a tool of another class all end in a null tool,
    // handled once below.
    auto* component = QVUIComponents::getInstance().findByClassID<QVToolComponent>(QVEyeDropperTool::kClassID);
    QVGLViewer* viewer = canvas->activeView();
    std::shared_ptr<QVTool> made = component && viewer ? viewer->makeTool(component, nullptr) : nullptr;
    auto tool = std::dynamic_pointer_cast<QVEyeDropperTool>(made);
    if (!tool) {
        _pEyeDropper->setState(0);
        return;
    }
    QVEyeDropperTool::becomeCurrentForCanvas(tool, canvas, this);
    // The channel and the HUD state are what the constructor of a rebuilt row compares to
    // recognise this pick.
    tool->setAssociatedChannel(pChan, isHUD());
    _pTool = tool.get();
    _pEyeDropper->setState(1);
    if (ui::Window* window = viewer->getView() ? viewer->getView()->window() : nullptr)
        window->makeKeyAndOrderFront();
}

void QVYtChanColorController::startSettingPickedColor()
{
    // didChangeChannel in endSettingPickedColor closes what aboutToChangeChannel opens;
    // setPickedColor puts its own will and did calls around the write in between.
    aboutToChangeController();
    aboutToChangeChannel();
}

void QVYtChanColorController::setPickedColor(const KWColor& color)
{
    willSetChannelValue();
    setChannelColor(color.getRed(), color.getGreen(), color.getBlue(), color.getAlpha());
    didSetChannelValue();
}

void QVYtChanColorController::endSettingPickedColor()
{
    didChangeChannel();
    _pEyeDropper->setState(0);
}

void QVYtChanColorController::willDeleteEyeDropperTool(QVEyeDropperTool* tool)
{
    // Notice from an earlier tool is ignored, so its late end does not drop the pointer to a newer
    // pick.
    if (tool == _pTool)
        _pTool = nullptr;
}

void QVRegisterColorController()
{
    QVControllerClasses::registerClass("QVYtChanColorController", [](QVChannelBase* channel, YNBuildContext* context)
                                                                      -> std::unique_ptr<QVViewController> {
        if (!channel)
            return nullptr;
        return std::make_unique<QVYtChanColorController>(channel, context);
    });
}
