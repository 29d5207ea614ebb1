/*
 * Implements three small cells: a framed image over a colour or tiled pattern, a text line centred
 * vertically, and a switch that flips between off and on. The image cell's setup methods only
 * store colours, shadow and pattern, which drawWithFrame later reads. The text cell adjusts the
 * rectangle and leaves the text to its base class. Each copies itself through its copy
 * constructor, so a copy starts with the same settings.
 */
#include <Talvex/UI/QVInspectorCells.h>

#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/UI/KWImageForResource.h>

#include <kernwell/KWColor.h>

#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Path.h>
#include <ui/View.h>

#include <widgetry/WGFont.h>

#include <algorithm>
#include <cmath>

// Without the fill, drawWithFrame leaves out the shadow, pattern and background and draws just the
// frame and the image.
QVFramedImageCell::QVFramedImageCell(bool filled) : _filled(filled) {}

QVFramedImageCell::~QVFramedImageCell() = default;

std::shared_ptr<WGCell> QVFramedImageCell::copy() const
{
    return std::make_shared<QVFramedImageCell>(*this);
}

void QVFramedImageCell::setUpAsPreviewCell()
{
    setFrameColor(ContextSpecificAdditions::qvPreviewFrameColor());
    // With no offset and a blur of 1, a filled cell gets a half-strength band one unit wide around
    // its frame.
    setFrameShadow(ui::SystemColor::blackColor(), ui::Size{0, 0}, 1);
    setFillPatternImage(KWImageForResource("M_LayersList_PreviewCheckerboard"));
}

void QVFramedImageCell::takePreviewBackgroundPreferences()
{
    QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    if (!prefs)
        return;
    // The colour is stored even when the pattern is chosen, because drawing falls back to it if
    // the pattern image is null. A missing colour leaves the present one in place.
    if (const std::shared_ptr<const KWColor> color = prefs->getPreviewBackgroundColor())
        setBackgroundColor(ui::Color{color->getRed(), color->getGreen(), color->getBlue(), color->getAlpha()});
    setFillWithPattern(prefs->getPreviewBackgroundMode() == QVPreferenceManager::kQVPreviewBackgroundDefault);
}

void QVFramedImageCell::drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView)
{
    // Without an image nothing is drawn, not even the frame.
    if (image().isNull())
        return;
    // The half units put the one-unit stroke on whole coordinates. A 40 by 40 cell at the origin
    // gives (0.5, 2.5, 39, 34), whose stroke leaves 2 units free above and 3 below.
    const ui::Rect f(cellFrame.minX() + 0.5, cellFrame.minY() + 2.5, cellFrame.width() - 1, cellFrame.height() - 6);
    if (_filled) {
        painter.save();
        if (_frameShadow.alpha > 0) {
            const ui::Rect shadow(f.minX() + _frameShadowOffset.width, f.minY() + _frameShadowOffset.height,
                                  f.width(), f.height());
            const double blur = _frameShadowBlurRadius;
            if (blur > 0) {
                // The soft edge: a band as wide as the blur at half strength.
                ui::Color edge = _frameShadow;
                edge.alpha /= 2;
                painter.setFillColor(edge);
                painter.fillRect(ui::Rect(shadow.minX() - blur, shadow.minY() - blur, shadow.width() + 2 * blur,
                                          shadow.height() + 2 * blur));
            }
            painter.setFillColor(_frameShadow);
            painter.fillRect(shadow);
        }
        if (_filledWithPattern && !_patternImage.isNull()) {
            const ui::Size tile = _patternImage.size();
            painter.clipRect(f);
            // Tiles start at the frame's top left corner and the clip cuts off those that
            // overhang. The size tests matter because a step of zero would never end the loop.
            for (double y = f.minY(); y < f.maxY() && tile.height > 0; y += tile.height)
                for (double x = f.minX(); x < f.maxX() && tile.width > 0; x += tile.width)
                    painter.drawImage(_patternImage, ui::Rect(x, y, tile.width, tile.height));
        } else {
            painter.setFillColor(_backgroundColor);
            painter.fillRect(f);
        }
        // Drops the clip before the frame is stroked; otherwise the outer half of the line would
        // be cut away.
        painter.restore();
    }
    painter.setStrokeColor(_frameColor);
    painter.setLineWidth(1);
    painter.strokeRect(f);
    // The image starts at the inner edge of the stroke: (1, 3, 38, 33) for the 40 by 40 cell.
    WGImageCell::drawInteriorWithFrame(painter, ui::Rect(f.minX() + 0.5, f.minY() + 0.5, f.width() - 1, f.height() - 1),
                                       controlView);
}

QVCenteredTextFieldCell::QVCenteredTextFieldCell()
{
    setFont(WGFont::systemFontOfSize(WGFont::smallSystemFontSize()));
}

QVCenteredTextFieldCell::~QVCenteredTextFieldCell() = default;

std::shared_ptr<WGCell> QVCenteredTextFieldCell::copy() const
{
    return std::make_shared<QVCenteredTextFieldCell>(*this);
}

ui::Rect QVCenteredTextFieldCell::adjustFrameToVerticallyCenterText(const ui::Rect& frame, const ui::TextMetrics& metrics)
{
    // Rounding down keeps the shift whole: a 20-unit frame with 13-unit text gives 3, so the text
    // gets 14 units. Text as tall as the frame or taller leaves the frame unchanged.
    const double inset = std::floor((frame.height() - metrics.height()) / 2);
    if (!(inset > 0))
        return frame;
    return ui::Rect(frame.minX(), frame.minY() + inset, frame.width(), frame.height() - 2 * inset);
}

ui::Rect QVCenteredTextFieldCell::adjustFrameToVerticallyCenterText(const ui::Rect& frame,
                                                                    const ui::Painter& painter) const
{
    // The line's height does not depend on the text: any glyph measures it.
    return adjustFrameToVerticallyCenterText(frame, painter.measureText("X", textAttributes()));
}

void QVCenteredTextFieldCell::drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame,
                                                    ui::View& controlView)
{
    // The background fills the whole cell; only the text moves.
    const bool background = drawsBackground();
    if (background) {
        painter.setFillColor(backgroundColor());
        painter.fillRect(cellFrame);
        // The base class would otherwise paint the background again in the smaller rectangle. The
        // flag belongs to the cell, so it is put back after the call.
        setDrawsBackground(false);
    }
    WGTextFieldCell::drawInteriorWithFrame(painter, adjustFrameToVerticallyCenterText(cellFrame, painter), controlView);
    setDrawsBackground(background);
}

QVEnableCell::QVEnableCell() = default;

QVEnableCell::~QVEnableCell() = default;

std::shared_ptr<WGCell> QVEnableCell::copy() const
{
    return std::make_shared<QVEnableCell>(*this);
}

int QVEnableCell::nextState() const
{
    return state() == 0 ? 1 : 0; // mixed and on both go off
}

bool QVEnableCell::trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool)
{
    if (!isEnabled())
        return false;
    // The event's location is in window coordinates and the cell's frame in the view's, so it is
    // converted before the test.
    if (!cellFrame.contains(controlView.convertFromWindow(event.locationInWindow)))
        return false;
    // The state flips on this event, without waiting for the button's release; true tells the
    // caller that it changed.
    setState(nextState());
    return true;
}
