#include <Talvex/Viewer/Tools/QVEyeDropperTool.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>

#include <memory>

QV_REGISTER_CANVAS_CLASS(QVEyeDropperTool);

QVEyeDropperTool::~QVEyeDropperTool()
{
    if (_target)
        _target->willDeleteEyeDropperTool(this);
}

std::string QVEyeDropperTool::getName() const { return "Eyedropper"; }

void QVEyeDropperTool::setAssociatedChannel(QVChannelBase* channel, bool isHUD)
{
    _channel = channel;
    _isHUD = isHUD;
}

void QVEyeDropperTool::becomeCurrentForCanvas(const std::shared_ptr<QVEyeDropperTool>& tool, QVCanvasModule* canvas,
                                              QVEyeDropperTarget* target)
{
    if (!tool || !canvas)
        return;
    tool->_canvas = canvas;
    tool->_target = target;
    if (std::shared_ptr<QVTool> current = canvas->getCurrentToolShared(); current && current != tool)
        canvas->setLastTool(std::move(current));
    canvas->setCurrentTool(tool, nullptr);
}

void QVEyeDropperTool::revertToPreviousTool()
{
    if (!_canvas)
        return;
    // The switch releases this tool: it stays alive until the switch returns.
    std::shared_ptr<QVTool> self = _canvas->getCurrentTool() == this ? _canvas->getCurrentToolShared() : nullptr;
    QVCanvasModule* canvas = _canvas;
    if (std::shared_ptr<QVTool> previous = canvas->getLastToolShared()) {
        canvas->setLastTool(nullptr);
        canvas->setCurrentTool(std::move(previous), nullptr);
    }
}

void QVEyeDropperTool::pickColor(const KWColor& color)
{
    if (!_target)
        return;
    _target->startSettingPickedColor();
    _target->setPickedColor(color);
    // The target may let the tool go while it ends the pick.
    if (_target)
        _target->endSettingPickedColor();
}
