/*
 * Maps a pair of X and Y scale rates to a box around the centre of a square, and maps mouse
 * positions back to rates with the inverse formula. A press opens a capture of modified channels
 * on the scene, drags rewrite the rates, and the release writes once more and closes the capture,
 * so the three belong in that order. The view keeps no copy of the rates: drawing, cursor
 * placement and single-axis edits read them back from the behaviours. What it does keep is the
 * scale, the rate drawn at twice the reference size, which the controller passes on from its
 * slider to the view, the user defaults and the behaviours.
 */
#include "QVGrowShrinkHUDController.h"

#include <Behaviors/BasicMotion/QVGrowShrinkBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/ContextSpecificAdditions.h>

#include <runtime/UserDefaults.h>

#include <widgetry/WGCursor.h>
#include <widgetry/WGFont.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <ui/Event.h>
#include <ui/Gradient.h>
#include <ui/Painter.h>
#include <ui/Path.h>

#include <algorithm>
#include <iterator>
#include <cmath>

namespace {

// Rates closer than this count as equal, both between behaviours and between two notifications, so
// rounding noise does not read as a change.
constexpr double kSameRate = 0.0000001;
// How far from an edge centre, in points along either axis, a press still takes that handle. It
// reaches beyond the 6 points either side that show the resize cursor.
constexpr double kHandleReach = 15;

// Null for a null behaviour and also when its scene is not a QVScene, so callers test the result.
QVScene* sceneOf(QVGrowShrinkBehavior* behavior)
{
    return behavior ? dynamic_cast<QVScene*>(behavior->getScene()) : nullptr;
}

} // namespace

QVGrowShrinkHUDView::QVGrowShrinkHUDView(const ui::Rect& frame)
    : ui::View(frame)
{
}

QVGrowShrinkHUDView::~QVGrowShrinkHUDView() = default;

void QVGrowShrinkHUDView::setBehaviors(const std::vector<QVGrowShrinkBehavior*>& behaviors)
{
    _pBehaviors = behaviors;
    // The box follows the behaviours' rates, so a new list moves the handles and their cursor
    // squares.
    resetCursorRects();
}

// Compares each behaviour with the first. One difference on one axis leaves both outputs at 0:
// (0.5, 0.2) and (0.5, 0.3) give (0, 0), not (0.5, 0), and the box falls back on the reference
// square.
void QVGrowShrinkHUDView::getScaleRate(double* x, double* y) const
{
    *x = 0;
    *y = 0;
    if (_pBehaviors.empty())
        return;
    double firstX = 0;
    double firstY = 0;
    _pBehaviors.front()->getHUDScaleRates(&firstX, &firstY);
    for (QVGrowShrinkBehavior* behavior : _pBehaviors) {
        double bx = 0;
        double by = 0;
        behavior->getHUDScaleRates(&bx, &by);
        if (std::fabs(bx - firstX) >= kSameRate || std::fabs(by - firstY) >= kSameRate)
            return;
    }
    *x = firstX;
    *y = firstY;
}

void QVGrowShrinkHUDView::setScaleRate(double x, double y)
{
    // Every behaviour is handed the same pair, even where their rates differed before.
    for (QVGrowShrinkBehavior* behavior : _pBehaviors) {
        behavior->setHUDScaleRates(x, y);
        behavior->dirty();
    }
}

// Rate 0 gives the half size of 45, the scale itself gives 90 and minus the scale gives 0. With a
// scale of 2 and rx = 1 the half width is 45 + 45 * 1 / 2 = 67.5, so the box runs from x = 22.5 to
// 157.5. The scale is a divisor and must not be zero.
ui::Rect QVGrowShrinkHUDView::scaleBoxFor(double rx, double ry) const
{
    const double halfWidth = kHalfReference + kHalfReference * rx / _maxScaleRate;
    const double halfHeight = kHalfReference + kHalfReference * ry / _maxScaleRate;
    return ui::Rect(kCentre - halfWidth, kCentre - halfHeight, 2 * halfWidth, 2 * halfHeight);
}

ui::Rect QVGrowShrinkHUDView::getScaleBox() const
{
    double rx = 0;
    double ry = 0;
    getScaleRate(&rx, &ry);
    return scaleBoxFor(rx, ry);
}

// Changes how rates are shown and how later mouse positions are read; the behaviours' rates stay
// as they are.
void QVGrowShrinkHUDView::setMaxScaleRate(double rate)
{
    _maxScaleRate = rate;
    setNeedsDisplay();
    // The box is drawn at another size: its edge handles move.
    resetCursorRects();
}

// Goes by the first behaviour's scene. Without one the mouse methods skip their notification.
QVDocument* QVGrowShrinkHUDView::getQVDocument() const
{
    QVScene* scene = _pBehaviors.empty() ? nullptr : sceneOf(_pBehaviors.front());
    return scene ? scene->getDocument() : nullptr;
}

void QVGrowShrinkHUDView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    ui::View::draw(painter, dirty);
    painter.save();
    painter.setStrokeColor(ContextSpecificAdditions::qvGrowShrinkHUDWhiteColor());
    painter.setLineWidth(1);
    painter.setLineDash({2, 2}, 0);
    painter.strokeRect(ui::Rect(kCentre - kHalfReference, kCentre - kHalfReference, 2 * kHalfReference,
                                2 * kHalfReference));
    painter.setLineDash({}, 0);

    double rx = 0;
    double ry = 0;
    getScaleRate(&rx, &ry);
    // Clamped for drawing only, which keeps the solid box inside the 180-point area. The fabs
    // keeps the lower bound below the upper one for a negative scale, as std::clamp requires.
    const double limit = std::fabs(_maxScaleRate);
    rx = std::clamp(rx, -limit, limit);
    ry = std::clamp(ry, -limit, limit);
    const ui::Rect box = scaleBoxFor(rx, ry);
    painter.setStrokeColor(ContextSpecificAdditions::qvGrowShrinkHUDWhiteColor());
    painter.setLineWidth(2);
    painter.setLineJoin(ui::LineJoin::miter);
    painter.strokeRect(box);

    const double x = box.minX();
    const double y = box.minY();
    const double w = box.size.width;
    const double h = box.size.height;
    // Each arrow starts on a reference edge and points to the matching edge of the box. With the
    // box's lower edge at y = 22.5 the first gets 22.5 - 45 = -22.5 and points down, the second 45
    // - 22.5 = 22.5 and points up.
    drawArrowFrom(painter, ui::Point{90, 45}, y - 45, true);
    drawArrowFrom(painter, ui::Point{90, 135}, 45 - y, true);
    drawArrowFrom(painter, ui::Point{45, 90}, x - 45, false);
    drawArrowFrom(painter, ui::Point{135, 90}, 45 - x, false);

    drawHandle(painter, ui::Point{x + w / 2, y});
    drawHandle(painter, ui::Point{x + w / 2, y + h});
    drawHandle(painter, ui::Point{x, y + h / 2});
    drawHandle(painter, ui::Point{x + w, y + h / 2});
    painter.restore();
}

void QVGrowShrinkHUDView::drawHandle(ui::Painter& painter, ui::Point p)
{
    ui::Color dark = ContextSpecificAdditions::qvHUDGradientDarkColor();
    ui::Color light = ContextSpecificAdditions::qvHUDGradientLightColor();
    // Made opaque so that the box's line, drawn before, does not show through the handle.
    dark.alpha = 1;
    light.alpha = 1;
    ui::Gradient gradient;
    gradient.stops = {{0, dark}, {1, light}};
    const ui::Rect circle(p.x - 3, p.y - 3, 6, 6);
    // At 90 degrees: from the bottom of the circle to its top.
    painter.fillLinearGradient(ui::Path::oval(circle), gradient, ui::Point{p.x, p.y - 3}, ui::Point{p.x, p.y + 3});
}

// The outline lies along +x with its tip at 1, so a negative length turns it round, and its width
// grows with its length. The start moves 4 points towards the tip and the length loses 8, leaving
// 4 free at both ends: from 45 with length 20 the arrow runs from 49 to 61, short of 65.
void QVGrowShrinkHUDView::drawArrowFrom(ui::Painter& painter, ui::Point start, double length, bool isVertical)
{
    double shortened = 0;
    if (length > 0) {
        (isVertical ? start.y : start.x) += 4;
        shortened = length - 8;
    } else {
        (isVertical ? start.y : start.x) -= 4;
        shortened = length + 8;
    }
    static const ui::Point outline[] = {{0, 0}, {0.7, 0.1}, {0.7, 0.2}, {1, 0}, {0.7, -0.2}, {0.7, -0.1}};
    ui::Path arrow;
    for (std::size_t i = 0; i < std::size(outline); ++i) {
        // Rotate by 90 degrees when vertical: (x, y) -> (-y, x); then scale and move.
        const double ax = isVertical ? -outline[i].y : outline[i].x;
        const double ay = isVertical ? outline[i].x : outline[i].y;
        const ui::Point q{start.x + ax * shortened, start.y + ay * shortened};
        if (i == 0)
            arrow.moveTo(q);
        else
            arrow.lineTo(q);
    }
    arrow.close();
    painter.setFillColor(ContextSpecificAdditions::qvGrowShrinkHUDArrowColor());
    painter.fill(arrow);
}

// Inverse of scaleBoxFor(): at a scale of 2, p.x = 157.5 gives 67.5 * 2 / 45 - 2 = 1. The absolute
// distance makes opposite edges act alike, and the centre gives minus the scale.
void QVGrowShrinkHUDView::applyPoint(ui::Point p)
{
    const double rx = std::fabs(p.x - kCentre) * _maxScaleRate / kHalfReference - _maxScaleRate;
    const double ry = std::fabs(p.y - kCentre) * _maxScaleRate / kHalfReference - _maxScaleRate;
    if (QVScene* scene = _pBehaviors.empty() ? nullptr : sceneOf(_pBehaviors.front()))
        if (QVRenderManager* renders = scene->getRenderManager())
            renders->abort(false);
    // The current pair supplies the axis that is not being dragged. When the behaviours differ it
    // reads as 0, and 0 is then written for that axis.
    double cx = 0;
    double cy = 0;
    getScaleRate(&cx, &cy);
    if (_isOnlyScalingX)
        setScaleRate(rx, cy);
    else if (_isOnlyScalingY)
        setScaleRate(cx, ry);
    else {
        // The axis on which the pointer is farther from the centre decides for both. At a scale of
        // 2, (157.5, 100) gives 1 and about -1.56, so both become 1.
        const double m = std::max(rx, ry);
        setScaleRate(m, m);
    }
}

bool QVGrowShrinkHUDView::pressAt(ui::Point p)
{
    // Strict on both axes: a press exactly 90 points from the centre is refused, before a flag is
    // set or a capture opened.
    if (!(std::fabs(p.x - kCentre) < kCentre && std::fabs(p.y - kCentre) < kCentre))
        return false;
    _isSettingScale = true;
    // Opened before the first applyPoint(), so that the change made by the press itself falls
    // inside the capture.
    if (QVScene* scene = _pBehaviors.empty() ? nullptr : sceneOf(_pBehaviors.front()))
        scene->startCaptureModifiedChannels(QVLocalizedString(KWString("Grow/Shrink HUD Change")));
    const ui::Rect box = getScaleBox();
    const double x = box.minX();
    const double y = box.minY();
    const double w = box.size.width;
    const double h = box.size.height;
    // Left and right handles. With the box from 45 to 135, a press at (130, 100) is 5 and 10
    // points off the right one at (135, 90) and locks the edit to X.
    if (std::fabs(p.y - (y + h / 2)) < kHandleReach
        && (std::fabs(p.x - x) < kHandleReach || std::fabs(p.x - (x + w)) < kHandleReach))
        _isOnlyScalingX = true;
    if (std::fabs(p.x - (x + w / 2)) < kHandleReach
        && (std::fabs(p.y - y) < kHandleReach || std::fabs(p.y - (y + h)) < kHandleReach))
        _isOnlyScalingY = true;
    // On a small box the reaches overlap and both tests can pass, as for a press at the centre of
    // a box 20 points wide and high. The edit then changes both axes alike.
    if (_isOnlyScalingX && _isOnlyScalingY)
        _isOnlyScalingX = _isOnlyScalingY = false;
    applyPoint(p);
    if (QVDocument* document = getQVDocument())
        document->postNotification(4);
    setNeedsDisplay();
    resetCursorRects();
    return true;
}

void QVGrowShrinkHUDView::dragTo(ui::Point p)
{
    applyPoint(p);
    if (QVDocument* document = getQVDocument())
        document->postNotification(4);
    setNeedsDisplay();
    resetCursorRects();
}

void QVGrowShrinkHUDView::releaseAt(ui::Point p)
{
    // Comes before the flags are cleared, since applyPoint() reads them to pick the axis.
    applyPoint(p);
    if (QVDocument* document = getQVDocument())
        document->postNotification(8);
    _isSettingScale = _isOnlyScalingX = _isOnlyScalingY = false;
    setNeedsDisplay();
    resetCursorRects();
    // Closed after the last write, so that one capture spans the whole gesture.
    if (QVScene* scene = _pBehaviors.empty() ? nullptr : sceneOf(_pBehaviors.front()))
        scene->endCaptureModifiedChannels();
}

void QVGrowShrinkHUDView::mouseDown(const ui::Event& e)
{
    // After a refused press _isSettingScale stays false, so the drags that follow go to the base
    // class too.
    if (!pressAt(convertFromWindow(e.locationInWindow)))
        ui::View::mouseDown(e);
}

void QVGrowShrinkHUDView::mouseDragged(const ui::Event& e)
{
    if (!_isSettingScale) {
        ui::View::mouseDragged(e);
        return;
    }
    dragTo(convertFromWindow(e.locationInWindow));
}

void QVGrowShrinkHUDView::mouseUp(const ui::Event& e)
{
    if (_isSettingScale)
        releaseAt(convertFromWindow(e.locationInWindow));
    // The base class gets the release even when the view has handled the gesture, unlike a press
    // or a drag.
    ui::View::mouseUp(e);
}

void QVGrowShrinkHUDView::resetCursorRects()
{
    // The squares at the former edge positions have to go before new ones are added.
    discardCursorRects();
    const ui::Rect box = getScaleBox();
    const double x = box.minX();
    const double y = box.minY();
    const double w = box.size.width;
    const double h = box.size.height;
    const double half = kCursorSquare / 2;
    auto square = [&](double cx, double cy) { return ui::Rect(cx - half, cy - half, kCursorSquare, kCursorSquare); };
    addCursorRect(square(x, y + h / 2), WGCursor::resizeLeftRightCursor());
    addCursorRect(square(x + w, y + h / 2), WGCursor::resizeLeftRightCursor());
    addCursorRect(square(x + w / 2, y), WGCursor::resizeUpDownCursor());
    addCursorRect(square(x + w / 2, y + h), WGCursor::resizeUpDownCursor());
}

// --- controller ------------------------------------------------------------

void QVGrowShrinkHUDController::registerDefaults()
{
    // The initialiser of a local static runs once, however many controllers are made.
    static const bool registered = [] {
        rt::UserDefaults::standard().registerDefaults({{kScaleDefaultKey, rt::PropertyList(std::string("1"))}});
        return true;
    }();
    (void)registered;
}

QVGrowShrinkHUDController::QVGrowShrinkHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVHUDController(objects)
{
    // Has to precede loadView(), which reads the key: until a scale is stored, the registered "1"
    // is what it finds.
    registerDefaults();
    // Objects of other types are passed over and the order is kept. The pointers are not owned
    // here.
    for (QVObjectManipulator* object : objects)
        if (auto* behavior = dynamic_cast<QVGrowShrinkBehavior*>(object))
            _pBehaviors.push_back(behavior);
}

QVGrowShrinkHUDController::~QVGrowShrinkHUDController() = default;

std::shared_ptr<ui::View> QVGrowShrinkHUDController::loadView()
{
    // The working area, the two descriptions below it, then the slider of
    // the largest displayed rate with its label.
    constexpr double kGap = 4;
    constexpr double kTextHeight = 14;
    constexpr double kSliderHeight = 22;
    constexpr double kZoomWidth = 44;
    constexpr double kArea = QVGrowShrinkHUDView::kArea;
    // The offsets build on one another: 184, 198 and 216, for a total height of 238.
    const double desc1Top = kArea + kGap;
    const double desc2Top = desc1Top + kTextHeight;
    const double sliderTop = desc2Top + kTextHeight + kGap;
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, kArea, sliderTop + kSliderHeight));
    _pGrowShrinkView = std::make_shared<QVGrowShrinkHUDView>();
    _pGrowShrinkView->setBehaviors(_pBehaviors);
    content->addSubview(_pGrowShrinkView);
    auto label = [&](const ui::Rect& frame, const char* key, ui::TextAlignment alignment) {
        auto text = std::make_shared<WGTextField>(frame);
        text->setEditable(false);
        text->setHUDLook(true);
        text->setFont(WGFont::systemFontOfSize(WGFont::smallSystemFontSize()));
        text->setAlignment(alignment);
        text->setStringValue(QVLocalizedUTF8(key));
        content->addSubview(text);
        return text;
    };
    _pDesc1TF = label(ui::Rect(0, desc1Top, kArea, kTextHeight), "Grow/Shrink HUD Description 1",
                      ui::TextAlignment::centre);
    _pDesc2TF = label(ui::Rect(0, desc2Top, kArea, kTextHeight), "Grow/Shrink HUD Description 2",
                      ui::TextAlignment::centre);
    _pZoomTF = label(ui::Rect(0, sliderTop + (kSliderHeight - kTextHeight) / 2, kZoomWidth, kTextHeight),
                     "Grow/Shrink HUD Zoom", ui::TextAlignment::left);
    _pSlider = std::make_shared<WGSlider>(ui::Rect(kZoomWidth, sliderTop, kArea - kZoomWidth, kSliderHeight));
    // In percent: scales from 0.1 to 10, so a slider value gives scaleBoxFor() a divisor above
    // zero.
    _pSlider->setRange(10, 1000);
    _pSlider->setContinuous(true);
    _pSlider->setAction([this](WGSlider& sender) { setScale(sender.doubleValue()); });
    content->addSubview(_pSlider);
    encloseInCenteringView();
    // A scale of 0 in the first behaviour counts as not set: the user default is shown and written
    // to the behaviours. Otherwise its value is shown, and the others keep theirs until the slider
    // moves.
    double v = _pBehaviors.empty() ? 0 : _pBehaviors.front()->getHUDValueScale();
    if (v == 0) {
        v = rt::UserDefaults::standard().floatForKey(kScaleDefaultKey);
        setValueScale(v);
    }
    _pGrowShrinkView->setMaxScaleRate(v);
    _pSlider->setDoubleValue(static_cast<float>(v * 100));
    return content;
}

void QVGrowShrinkHUDController::notify(std::uint32_t flags)
{
    if (!(flags & 0x2f) || !_pGrowShrinkView)
        return;
    double x = 0;
    double y = 0;
    _pGrowShrinkView->getScaleRate(&x, &y);
    // The previous pair is replaced only once a change is seen, so steps smaller than kSameRate
    // add up until they cause a redraw.
    if (std::fabs(x - _prevRateX) < kSameRate && std::fabs(y - _prevRateY) < kSameRate)
        return;
    _pGrowShrinkView->setNeedsDisplay();
    _pGrowShrinkView->resetCursorRects();
    _prevRateX = x;
    _prevRateY = y;
}

// A slider value of 250 becomes a scale of 2.5. Storing it as the default lets a later panel whose
// first behaviour has no scale open with it.
void QVGrowShrinkHUDController::setScale(double sliderValue)
{
    const double v = sliderValue / 100;
    if (_pGrowShrinkView)
        _pGrowShrinkView->setMaxScaleRate(v);
    rt::UserDefaults::standard().setFloat(kScaleDefaultKey, static_cast<float>(v));
    setValueScale(v);
}

double QVGrowShrinkHUDController::sliderValue() const
{
    return _pSlider ? _pSlider->doubleValue() : 0;
}

void QVGrowShrinkHUDController::setValueScale(double value)
{
    for (QVGrowShrinkBehavior* behavior : _pBehaviors)
        behavior->setHUDValueScale(value);
}
