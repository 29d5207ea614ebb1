/*
 * Shows the fade lengths of the selected behaviours as two ramps and lets the user drag them. The
 * controller picks the fade behaviours out of its objects and builds the view, which keeps the two
 * displayed lengths in frames. updateFadeInOut reads them from the channels, and drawing and
 * dragging work from them. A press stores the starting point and undo state, each drag step writes
 * new lengths to the channels, and the release ends the edit.
 */
#include <Behaviors/BasicMotion/UI/QVFadeInOutHUDController.h>

#include <Behaviors/BasicMotion/QVFadeInOutBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/QVHUDManager.h>

#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelObjectRootBase.h>

#include <ui/Event.h>
#include <ui/Gradient.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/TextStyle.h>

#include <widgetry/WGFont.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The HUD's text colours: light text over a dark shadow, dimmed for the
// instructions.
ui::Color hudTextColor() { return ui::Color::rgb(0.85, 0.85, 0.85, 1); }
ui::Color hudTextShadowColor() { return ui::Color::rgb(0, 0, 0, 0.8); }
ui::Color hudDisabledTextColor() { return ui::Color::rgb(0.55, 0.55, 0.55, 1); }

ui::Font labelFont() { return WGFont::systemFontOfSize(WGFont::smallSystemFontSize()); }

std::string frameText(int frames)
{
    const std::string format = QVLocalizedUTF8("Fade In/Out HUD Frame Format");
    char buffer[128];
    // The format holds one integer conversion; anything else falls back to
    // the bare number.
    if (format.find("%d") == std::string::npos || format.size() > 100) {
        std::snprintf(buffer, sizeof buffer, "%d", frames);
        return buffer;
    }
    // The number goes in by text replacement, so the localised string is never used as a printf
    // format. "%d frames" with 12 becomes "12 frames".
    std::string out = format;
    out.replace(out.find("%d"), 2, std::to_string(frames));
    return out;
}

// The given point is that of the shadow, which must be drawn first to lie underneath. The text
// itself lands 1 to the left and 1 higher in y.
void drawShadowed(ui::Painter& painter, const std::string& text, ui::Point at, const ui::Color& color)
{
    ui::TextAttributes attrs;
    attrs.font = labelFont();
    attrs.color = hudTextShadowColor();
    painter.drawText(text, at, attrs);
    attrs.color = color;
    painter.drawText(text, ui::Point{at.x - 1, at.y + 1}, attrs);
}

} // namespace

// Without a controller there is no scene. The view still works then: it reads and writes at a
// default time and posts no notifications.
QVFadeInOutHUDView::QVFadeInOutHUDView(const ui::Rect& frame, const std::vector<QVFadeInOutBehavior*>& behaviors,
                                       QVFadeInOutHUDController* controller)
    : ui::View(frame), _pBehaviors(behaviors), _pScene(controller ? controller->scene() : nullptr)
{
}

QVFadeInOutHUDView::~QVFadeInOutHUDView() = default;

ui::Point QVFadeInOutHUDView::rampOrigin() const
{
    // Centred across the view at a fixed height. Drawing and hit testing both start here, so they
    // stay in step.
    const ui::Rect b = bounds();
    return ui::Point{b.minX() + (b.width() - kTotalBarWidth) / 2, b.minY() + 66};
}

void QVFadeInOutHUDView::maxRampWidth(double& maxWidth, double& rampHeight, double& totalBarWidth)
{
    maxWidth = kMaxRampWidth;
    rampHeight = kRampHeight;
    totalBarWidth = kTotalBarWidth;
}

ui::Rect QVFadeInOutHUDView::fadeInRect() const
{
    const ui::Point o = rampOrigin();
    // Fades longer than kFullRampFrames are drawn at full width; only the label tells them apart.
    const double w = std::min(kMaxRampWidth, _fadeInDur / kFullRampFrames * kMaxRampWidth);
    return ui::Rect(o.x, o.y, w, kRampHeight);
}

ui::Rect QVFadeInOutHUDView::fadeOutRect() const
{
    const ui::Point o = rampOrigin();
    const double w = std::min(kMaxRampWidth, _fadeOutDur / kFullRampFrames * kMaxRampWidth);
    // The right edge stays fixed, so a longer fade out moves the left edge further left.
    return ui::Rect(o.x + kTotalBarWidth - w, o.y, w, kRampHeight);
}

void QVFadeInOutHUDView::updateFadeInOut()
{
    int in = 0;
    int out = 0;
    if (!_pBehaviors.empty()) {
        const CMTime t = _pScene ? _pScene->getCurrentTime() : CMTime{};
        // Behaviours that differ in either length show 0 for both. Lengths of 10 and 20 in one and
        // 10 and 30 in another give 0 and 0, although the fade in agrees.
        bool same = true;
        bool first = true;
        for (QVFadeInOutBehavior* b : _pBehaviors) {
            const int i = b->getFadeInTimeChannel()->getValueAsInt(t);
            const int o = b->getFadeOutTimeChannel()->getValueAsInt(t);
            if (first) {
                in = i;
                out = o;
                first = false;
            } else if (i != in || o != out) {
                same = false;
            }
        }
        if (!same)
            in = out = 0;
    }
    // A redraw is requested only on a change, which keeps frequent notifications cheap.
    if (in != _fadeInDur || out != _fadeOutDur) {
        _fadeInDur = in;
        _fadeOutDur = out;
        setNeedsDisplay();
    }
}

// Writes both lengths to each behaviour, so a selection with mixed lengths becomes uniform. The
// displayed lengths are not set here; updateFadeInOut reads them back from the channels.
void QVFadeInOutHUDView::setFadeInOut(int fadeInDur, int fadeOutDur)
{
    const CMTime t = _pScene ? _pScene->getCurrentTime() : CMTime{};
    for (QVFadeInOutBehavior* b : _pBehaviors) {
        b->getFadeInTimeChannel()->setValue(t, fadeInDur, false);
        b->getFadeOutTimeChannel()->setValue(t, fadeOutDur, false);
        b->dirty();
    }
}

// Has to run before the first change of a drag. mouseDown calls it once per press, so the stored
// state is the one from before the whole drag. A channel without a root is skipped.
void QVFadeInOutHUDView::saveUndo()
{
    for (QVFadeInOutBehavior* b : _pBehaviors) {
        for (QVChannelDouble* c : {b->getFadeInTimeChannel(), b->getFadeOutTimeChannel()})
            if (QVChannelObjectRootBase* root = c->getChannelRoot())
                root->addToUndo(c, KWString(""));
        b->dirty();
    }
}

void QVFadeInOutHUDView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    (void)dirty;
    const ui::Rect in = fadeInRect();
    const ui::Rect out = fadeOutRect();
    const ui::Point o = rampOrigin();
    const ui::Color stroke = ContextSpecificAdditions::qvFadeInOutHUDRampStrokeColor();
    const ui::Gradient gradient = ui::Gradient::between(ContextSpecificAdditions::qvHUDGradientDarkColor(),
                                                        ContextSpecificAdditions::qvHUDGradientLightColor());
    // The colour, line width and join set below are undone by the restore before the labels are
    // drawn.
    painter.save();
    painter.setStrokeColor(stroke);
    painter.setLineWidth(2);

    // The ramps: open paths, so that their inner sides are not stroked.
    ui::Path rise;
    // y grows upwards here: the slope climbs from the lower left corner to the top, where the fade
    // in is complete.
    rise.moveTo(ui::Point{in.maxX(), in.maxY()}).lineTo(ui::Point{in.minX(), in.minY()}).lineTo(ui::Point{in.maxX(), in.minY()});
    painter.fillLinearGradient(rise, gradient, ui::Point{in.minX(), in.minY()}, ui::Point{in.minX(), in.maxY()});
    painter.stroke(rise);
    ui::Path fall;
    fall.moveTo(ui::Point{out.minX(), out.maxY()}).lineTo(ui::Point{out.maxX(), out.minY()}).lineTo(ui::Point{out.minX(), out.minY()});
    painter.fillLinearGradient(fall, gradient, ui::Point{out.minX(), out.minY()}, ui::Point{out.minX(), out.maxY()});
    painter.stroke(fall);

    painter.setFillColor(ContextSpecificAdditions::qvFadeInOutHUDInBetweenColor());
    painter.fillRect(ui::Rect(in.maxX(), in.minY(), kTotalBarWidth - in.width() - out.width(), kRampHeight));

    ui::Path envelope;
    // Outlines the whole shape in one closed path: down the left slope, along the bottom, up the
    // right slope and back across the top.
    envelope.moveTo(ui::Point{in.maxX(), in.maxY()})
        .lineTo(ui::Point{in.minX(), in.minY()})
        .lineTo(ui::Point{out.maxX(), out.minY()})
        .lineTo(ui::Point{out.minX(), out.maxY()})
        .close();
    painter.setLineJoin(ui::LineJoin::miter);
    painter.stroke(envelope);

    // The dividers between ramps and middle part stop 2 short of the bar's edges and sit on whole
    // coordinates.
    const double y0 = std::floor(in.minY()) + 2;
    const double y1 = std::floor(in.minY() + kRampHeight) - 2;
    painter.strokeLine(ui::Point{std::floor(in.maxX()), y0}, ui::Point{std::floor(in.maxX()), y1});
    painter.strokeLine(ui::Point{std::floor(out.minX()), y0}, ui::Point{std::floor(out.minX()), y1});
    painter.restore();

    ui::TextAttributes plain;
    ui::TextAttributes font;
    font.font = labelFont();
    const std::string inText = frameText(_fadeInDur);
    const ui::TextMetrics inSize = painter.measureText(inText, plain);
    // Both labels use this y, so they line up. With a text height of 12 and an origin at 66 it is
    // 66 - 12 - 10 = 44.
    const double labelY = o.y - inSize.height() - 10;
    drawShadowed(painter, inText, ui::Point{o.x + 3, labelY}, hudTextColor());
    const std::string outText = frameText(_fadeOutDur);
    const ui::TextMetrics outSize = painter.measureText(outText, font);
    // The added 1 makes up for the shift to the left in drawShadowed, so the text ends flush with
    // the bar.
    drawShadowed(painter, outText, ui::Point{o.x + kTotalBarWidth - outSize.width + 1, labelY}, hudTextColor());

    const ui::Rect b = bounds();
    const std::string line1 = QVLocalizedUTF8("Fade In/Out HUD Instructions 1");
    const ui::TextMetrics size1 = painter.measureText(line1, font);
    // Leaves room for the labels above. With text heights of 12 and the origin at 66, the first
    // line is at 66 - 36 - 8 = 22 and the second, one line lower, at 11.
    const double y1Shadow = o.y - 3 * size1.height() - 8;
    drawShadowed(painter, line1, ui::Point{b.minX() + (b.width() - size1.width) / 2 + 1, y1Shadow},
                 hudDisabledTextColor());
    const std::string line2 = QVLocalizedUTF8("Fade In/Out HUD Instructions 2");
    const ui::TextMetrics size2 = painter.measureText(line2, font);
    drawShadowed(painter, line2,
                 ui::Point{b.minX() + (b.width() - size2.width) / 2 + 1, y1Shadow + 1 - size2.height()},
                 hudDisabledTextColor());
}

void QVFadeInOutHUDView::mouseDown(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const ui::Point o = rampOrigin();
    _mouseDownX = p.x;
    // Presses above or below the bar go to the base class and leave no undo state.
    if (p.y < o.y || p.y > o.y + kRampHeight) {
        ui::View::mouseDown(e);
        return;
    }
    saveUndo();
    // The zones are as wide as the longest ramp, not the drawn one, so a fade of 0 frames can
    // still be grabbed. A press between them selects neither ramp, and its drags go to the base
    // class.
    if (o.x <= p.x && p.x <= o.x + kMaxRampWidth) {
        _isSettingFadeIn = true;
        _mouseDownValue = _fadeInDur;
    } else if (o.x + kTotalBarWidth - kMaxRampWidth <= p.x && p.x <= o.x + kTotalBarWidth) {
        _isSettingFadeOut = true;
        _mouseDownValue = _fadeOutDur;
    }
}

void QVFadeInOutHUDView::mouseDragged(const ui::Event& e)
{
    const ui::Point p = convertFromWindow(e.locationInWindow);
    const double dx = p.x - _mouseDownX;
    QVRenderManager* renders = _pScene ? _pScene->getRenderManager() : nullptr;
    if (_isSettingFadeIn) {
        // Counts from the press, not from the last event, so rounding errors don't add up over a
        // drag. A move by kMaxRampWidth is worth kFullRampFrames frames. Adding a half before the
        // floor rounds to the nearest frame, and the tiny extra lifts values that fall just short
        // of a half: 12.5 gives 13, 12.4 gives 12.
        const int n = static_cast<int>(std::floor(_mouseDownValue + dx * kFullRampFrames / kMaxRampWidth + 0.5 + 0.0000001));
        // Rendering is aborted before the channels change, as its result would show the old fade.
        if (renders)
            renders->abort(false);
        setFadeInOut(n, _fadeOutDur);
    } else if (_isSettingFadeOut) {
        // The sign is reversed because this ramp grows to the left: dragging left makes dx
        // negative and the fade longer.
        const int n = static_cast<int>(std::floor(_mouseDownValue - dx * kFullRampFrames / kMaxRampWidth + 0.5 + 0.0000001));
        if (renders)
            renders->abort(false);
        setFadeInOut(_fadeInDur, n);
    } else {
        ui::View::mouseDragged(e);
        return;
    }
    didEdit();
}

void QVFadeInOutHUDView::didEdit()
{
    // Each drag step posts 0x4 and the release posts 0x8; both bits are in the mask that the
    // controller's notify tests.
    if (QVDocument* document = _pScene ? _pScene->getDocument() : nullptr)
        document->postNotification(0x4);
    setNeedsDisplay();
}

void QVFadeInOutHUDView::mouseUp(const ui::Event& e)
{
    if (_isSettingFadeIn || _isSettingFadeOut) {
        // Cleared before posting, so whatever responds to the notification finds the drag already
        // over.
        _isSettingFadeIn = false;
        _isSettingFadeOut = false;
        if (QVDocument* document = _pScene ? _pScene->getDocument() : nullptr)
            document->postNotification(0x8);
        return;
    }
    ui::View::mouseUp(e);
}

QVFadeInOutHUDController::QVFadeInOutHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVHUDController(objects)
{
    // Objects of other kinds are passed over. If none is left, the view shows 0 for both lengths.
    for (QVObjectManipulator* object : objects)
        if (auto* fade = dynamic_cast<QVFadeInOutBehavior*>(object))
            _pBehaviors.push_back(fade);
}

QVFadeInOutHUDController::~QVFadeInOutHUDController() = default;

std::shared_ptr<ui::View> QVFadeInOutHUDController::loadView()
{
    const double h = QVHUDManager::horizontalMargin();
    const double t = QVHUDManager::topMargin();
    const double b = QVHUDManager::bottomMargin();
    auto view = std::make_shared<QVFadeInOutHUDView>(ui::Rect(0, 0, 300 - 2 * h - 4, 185 - t - b - 3), _pBehaviors, this);
    // Only a plain pointer is kept here. The returned shared_ptr owns the view, which has to live
    // as long as notify may use it.
    _fadeView = view.get();
    // Fills in the lengths from the channels before the view is first drawn.
    view->updateFadeInOut();
    return view;
}

void QVFadeInOutHUDController::notify(std::uint32_t flags)
{
    // The pointer is null until loadView has run, and notifications may come earlier. The base
    // class gets the flags in either case.
    if ((flags & 0x2f) && _fadeView)
        _fadeView->updateFadeInOut();
    QVHUDController::notify(flags);
}
