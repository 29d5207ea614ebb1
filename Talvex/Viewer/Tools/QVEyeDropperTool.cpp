#include <Talvex/Viewer/Tools/QVEyeDropperTool.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/UI/QVCanvasModule.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWVector2.h>
#include <ui/Event.h>

#include <cmath>

#include <memory>

QV_REGISTER_CANVAS_CLASS(QVEyeDropperTool);

QVEyeDropperTool::~QVEyeDropperTool()
{
    if (_target)
        _target->willDeleteEyeDropperTool(this);
}

std::string QVEyeDropperTool::getName() const { return QVLocalizedString(KWString("Eye Dropper Tool Name")).toUTF8(); }
std::string QVEyeDropperTool::getTooltip() const { return QVLocalizedString(KWString("Pick Color Tool Tooltip")).toUTF8(); }

void QVEyeDropperTool::setAssociatedChannel(QVChannelBase* channel, bool isHUD)
{
    _pAssociatedChan = channel;
    _isHUD = isHUD;
}

void QVEyeDropperTool::setTarget(QVEyeDropperTarget* target)
{
    if (_target && _target != target)
        _target->willDeleteEyeDropperTool(this);
    _target = target;
}

void QVEyeDropperTool::becomeCurrentForCanvas(const std::shared_ptr<QVEyeDropperTool>& tool, QVCanvasModule* canvas,
                                              QVEyeDropperTarget* target)
{
    if (!tool || !canvas)
        return;
    tool->_canvas = canvas;
    std::shared_ptr<QVTool> current = canvas->getCurrentToolShared();
    if (auto* running = dynamic_cast<QVEyeDropperTool*>(current.get()); running && running != tool.get()) {
        // Another pick under way: this one gives back what that one would
        // have (never the other eyedropper, which would be left without a target).
        tool->_pPrevTool = running->_pPrevTool;
        tool->_pPrevLastTool = running->_pPrevLastTool;
    } else if (current != tool) {
        tool->_pPrevTool = std::move(current);
        tool->_pPrevLastTool = canvas->getLastToolShared();
    }
    canvas->setCurrentTool(tool, nullptr);
    tool->setTarget(target);
}

void QVEyeDropperTool::revertToPreviousTool()
{
    if (!_canvas || !_pPrevTool)
        return;
    // The switch releases this tool: it stays alive until the switch returns.
    std::shared_ptr<QVTool> self = _canvas->getCurrentTool() == this ? _canvas->getCurrentToolShared() : nullptr;
    std::shared_ptr<QVTool> previous = std::move(_pPrevTool);
    std::shared_ptr<QVTool> last = std::move(_pPrevLastTool);
    _pPrevTool.reset();
    _pPrevLastTool.reset();
    _canvas->setCurrentTool(std::move(previous), nullptr);
    _canvas->setLastTool(std::move(last));
}

void QVEyeDropperTool::endWithDocument(QVDocument* document)
{
    setTarget(nullptr);
    QVTool::endWithDocument(document);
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

bool QVEyeDropperTool::colorAtFilmPoint(double x, double y, KWColor& color)
{
    QVGLViewer* shown = viewer();
    if (!shown && _canvas)
        shown = _canvas->activeView();
    if (!shown || !std::isfinite(x) || !std::isfinite(y))
        return false;
    // A colour no picture can hold marks "nothing sampled".
    const KWColorSpaceHandle sRGB = KWColorSpaceCache::getColorSpaceByID(0);
    KWColor sample(-1.0f, -1.0f, -1.0f, -1.0f, sRGB);
    shown->getImageSample(sample, x, y, true);
    if (sample.getAlpha() < 0.0f)
        return false;
    // The picture holds colours multiplied by their opacity.
    float r = sample.getRed(), g = sample.getGreen(), b = sample.getBlue();
    const float a = sample.getAlpha();
    if (a > 0.0f)
        r /= a, g /= a, b /= a;
    color = KWColor(r, g, b, a, sample.getColorSpace() ? sample.getColorSpace() : sRGB);
    return true;
}

void QVEyeDropperTool::pressAtFilmPoint(double x, double y)
{
    KWColor color;
    if (!_target || _picking || !colorAtFilmPoint(x, y, color))
        return;
    _picking = true;
    _target->startSettingPickedColor();
    if (_target)
        _target->setPickedColor(color);
}

void QVEyeDropperTool::dragToFilmPoint(double x, double y)
{
    KWColor color;
    if (_target && _picking && colorAtFilmPoint(x, y, color))
        _target->setPickedColor(color);
}

void QVEyeDropperTool::releaseAtFilmPoint(double x, double y)
{
    // The release takes no sample of its own: the press and each drag did.
    (void)x;
    (void)y;
    if (_picking) {
        _picking = false;
        if (_target)
            _target->endSettingPickedColor();
    }
    // Used once, picked or not: the tool that was current comes back (and
    // lets this go).
    revertToPreviousTool();
}

void QVEyeDropperTool::mouseDown(const ui::Event& e)
{
    QVTool::mouseDown(e);
    QVGLViewer* shown = viewer();
    if (!shown)
        return;
    // Sampled at x times the pixel aspect ratio, where the picture holds it.
    const KWVector2<float> p = shown->filmCoords2DForEvent(&e);
    pressAtFilmPoint(p.x * shown->getPixelAspectRatio(), p.y);
}

void QVEyeDropperTool::mouseDragged(const ui::Event& e)
{
    QVTool::mouseDragged(e);
    sampleColor(e);
}

void QVEyeDropperTool::sampleColor(const ui::Event& e)
{
    QVGLViewer* shown = viewer();
    if (!shown)
        return;
    // Sampled at x times the pixel aspect ratio, where the picture holds it.
    const KWVector2<float> p = shown->filmCoords2DForEvent(&e);
    dragToFilmPoint(p.x * shown->getPixelAspectRatio(), p.y);
}

void QVEyeDropperTool::mouseUp(const ui::Event& e)
{
    QVTool::mouseUp(e);
    QVGLViewer* shown = viewer();
    if (!shown) {
        releaseAtFilmPoint(std::nan(""), std::nan(""));
        return;
    }
    const KWVector2<float> p = shown->filmCoords2DForEvent(&e);
    releaseAtFilmPoint(p.x, p.y);
}
