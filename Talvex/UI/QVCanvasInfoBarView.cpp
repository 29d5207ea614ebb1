/*
 * Turns the module's info bar content into coloured stretches of text and paints them, part by
 * part, into a strip. Both ways of drawing share paintStrip: draw paints straight into the view,
 * while drawInGL paints into an image, copies that to a texture and blends it over the current GL
 * picture. The module is borrowed and read afresh at each draw, so it must outlive the view or at
 * least its last draw.
 */
#include <Talvex/UI/QVCanvasInfoBarView.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Viewer/QVInfoBarStatusText.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <rasterine/RSDrawableTexture.h>
#include <ui/Image.h>
#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <widgetry/WGColor.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Part = QVCanvasModule::InfoBarPart;

std::string infoLabel(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }

ui::TextAttributes infoAttributes(const ui::Color& color)
{
    ui::TextAttributes a;
    a.font.size = QVCanvasInfoBarView::kTextSize;
    // Digits of equal width keep the text from shifting sideways as the numbers change.
    a.font.monospacedDigits = true;
    a.color = color;
    return a;
}

} // namespace

ui::Color QVCanvasInfoBarView::textColor() { return JXColor::playerStatusText(); }
ui::Color QVCanvasInfoBarView::warningColor() { return ui::Color::rgb(0.5, 0.4, 0.03); }
ui::Color QVCanvasInfoBarView::backgroundColor() { return ui::Color::white(0.11, 0.9); }

bool QVCanvasInfoBarView::hasSwatch(Part part)
{
    return part == Part::rgbFloat || part == Part::rgbPercent || part == Part::hsv;
}

// Collects the pieces of one part in reading order, then joins neighbours of equal colour. A
// percent part within gamut has one colour throughout and so comes out as a single stretch; out of
// gamut, its fields turn to the warning colour and the gaps between them keep the strip's colour.
std::vector<QVCanvasInfoBarView::Stretch> QVCanvasInfoBarView::stretchesOf(Part part,
                                                                           const QVCanvasModule::InfoBarContent& c)
{
    const ui::Color label = textColor();
    const ui::Color value = c.outOfGamut ? warningColor() : textColor();
    std::vector<Stretch> out;
    // Appends a label, a value and an optional unit, with two spaces before every field but the
    // first. Out of gamut, the label turns to the warning colour too, except in the float part,
    // where only the value does.
    auto field = [&](const char* key, const std::string& v, const char* unit) {
        if (!out.empty())
            out.push_back({"  ", label});
        out.push_back({infoLabel(key) + " ", c.outOfGamut && part != Part::rgbFloat ? warningColor() : label});
        out.push_back({v, value});
        if (*unit)
            out.push_back({unit, c.outOfGamut ? warningColor() : label});
    };
    switch (part) {
    case Part::rgbFloat:
    case Part::rgbPercent: {
        const char* unit = part == Part::rgbPercent ? "%" : "";
        field("Canvas Info Bar Red", c.red, unit);
        field("Canvas Info Bar Green", c.green, unit);
        field("Canvas Info Bar Blue", c.blue, unit);
        field("Canvas Info Bar Alpha", c.alpha, unit);
        break;
    }
    case Part::hsv:
        // The colour fields hold hue, saturation, value and alpha here.
        field("Canvas Info Bar Hue", c.red, "");
        field("Canvas Info Bar Saturation", c.green, "");
        field("Canvas Info Bar Value", c.blue, "");
        field("Canvas Info Bar Alpha", c.alpha, "");
        break;
    case Part::position:
        out.push_back({infoLabel("Canvas Info Bar X") + " ", label});
        out.push_back({c.x, textColor()});
        out.push_back({"  " + infoLabel("Canvas Info Bar Y") + " ", label});
        out.push_back({c.y, textColor()});
        break;
    case Part::fps:
        out.push_back({c.fps, textColor()});
        out.push_back({" " + infoLabel("Canvas Info Bar Frame Rate"), label});
        break;
    case Part::objectStatus: {
        // Runs of one colour; text no run covers takes the strip's colour.
        QVInfoBarStatusText status(c.status);
        status.runs = c.statusRuns;
        // Each pass takes at least one byte, so the loop ends even when every byte has a different
        // colour.
        for (std::size_t i = 0; i < status.text.size();) {
            const ui::Color* colour = status.colorAt(i);
            // Colours are compared by address here, so two runs of equal colour still split; the
            // merge below joins them again.
            std::size_t j = i + 1;
            while (j < status.text.size() && status.colorAt(j) == colour)
                ++j;
            // Whole UTF-8 sequences only.
            while (j < status.text.size() && (static_cast<unsigned char>(status.text[j]) & 0xC0) == 0x80)
                ++j;
            // A run that ends inside a multi-byte character is stretched to that character's end,
            // as half a sequence could not be drawn. The character takes the colour of its first
            // byte.
            out.push_back({status.text.substr(i, j - i), colour ? *colour : textColor()});
            i = j;
        }
        break;
    }
    }
    // Neighbours of one colour are one stretch.
    std::vector<Stretch> merged;
    for (Stretch& s : out) {
        // Empty pieces, such as a value not filled in, are dropped so that they do not part two
        // neighbours of one colour.
        if (s.text.empty())
            continue;
        if (!merged.empty() && merged.back().color == s.color)
            merged.back().text += s.text;
        else
            merged.push_back(std::move(s));
    }
    return merged;
}

QVCanvasInfoBarView::QVCanvasInfoBarView(const QVCanvasModule* module) : _module(module) {}

QVCanvasInfoBarView::~QVCanvasInfoBarView() = default;

void QVCanvasInfoBarView::draw(ui::Painter& painter, const ui::Rect&)
{
    if (_module)
        paintStrip(painter, bounds(), *_module);
}

// Expects a strip kHeight high: text and swatch are centred on that constant, not on the height of
// b. With no parts placed, not even the background is painted.
void QVCanvasInfoBarView::paintStrip(ui::Painter& painter, const ui::Rect& b, const QVCanvasModule& module)
{
    if (module.infoBarParts().empty())
        return;
    painter.setFillColor(backgroundColor());
    painter.fillRect(b);
    const QVCanvasModule::InfoBarContent& content = module.infoBarContent();
    for (const QVCanvasModule::InfoBarPlacement& placement : module.infoBarParts()) {
        double x = b.minX() + placement.x + 6.0;
        const double right = b.minX() + placement.x + placement.width;
        // With a height of 18 and text of 10 this is 14 - 1, so the baseline lies 13 below the
        // strip's top edge.
        const double baseline = b.minY() + std::floor((kHeight + kTextSize) / 2.0) - 1.0;
        painter.save();
        // Text too long for its part is cut at the part's edge instead of running into the next
        // one; the restore at the end of the pass lifts the clip.
        painter.clipRect(ui::Rect(b.minX() + placement.x, b.minY(), placement.width, b.height()));
        for (const Stretch& s : stretchesOf(placement.part, content)) {
            const ui::TextAttributes attributes = infoAttributes(s.color);
            painter.drawText(s.text, ui::Point{x, baseline}, attributes);
            // Measured with the same attributes it was drawn with, so the next stretch starts just
            // where this one ends.
            x += painter.measureText(s.text, attributes).width;
        }
        if (hasSwatch(placement.part)) {
            // Sits 6 in from the part's right edge and, at 12 in a strip of 18, 3 from the top.
            const ui::Rect swatch(right - kSwatchSize - 6.0, b.minY() + (kHeight - kSwatchSize) / 2.0, kSwatchSize,
                                  kSwatchSize);
            painter.setFillColor(ui::Color::rgb(content.swatch[0], content.swatch[1], content.swatch[2]));
            painter.fillRect(swatch);
            painter.setStrokeColor(ui::Color::white(0.4));
            painter.setLineWidth(1.0);
            // Inset by half the line width, so the outline falls wholly within the swatch.
            painter.strokeRect(
                ui::Rect(swatch.minX() + 0.5, swatch.minY() + 0.5, swatch.width() - 1, swatch.height() - 1));
        }
        painter.restore();
    }
}

// Needs a current GL context. The strip is painted and uploaded again on every call; only the
// texture is kept between calls.
void QVCanvasInfoBarView::drawInGL(double width, double scale)
{
    // Written as a negated comparison so that a NaN width is turned away as well.
    if (!_module || isHidden() || !(width > 0))
        return;
    if (!(scale > 0))
        scale = 1.0;
    // Rounded up so that a fraction of a pixel is not cut off: 100.5 points at scale 1 give 101
    // pixels.
    const int w = std::max(1, static_cast<int>(std::ceil(width * scale)));
    const int h = std::max(1, static_cast<int>(std::ceil(kHeight * scale)));
    ui::Image image(w, h, scale);
    if (!ui::paintIntoImage(image, [&](ui::Painter& p) { paintStrip(p, ui::Rect(0, 0, width, kHeight), *_module); }))
        return;
    // Starts at 512 by 32 or larger, which spares most small changes of width a resize.
    if (!_texture)
        _texture = std::make_unique<RSDrawableTexture>(std::max(w, 512), std::max(h, 32));
    // Each side keeps the larger of its old and new size, so the texture grows but never shrinks.
    if (w > _texture->width() || h > _texture->height())
        _texture->resize(std::max(w, _texture->width()), std::max(h, _texture->height()));
    // Rows are copied one at a time because a destination row is rowWidth pixels long, which may
    // differ from the w pixels of an image row.
    _texture->drawInto(w, h, [&](std::uint8_t* rgba, int rowWidth, int) {
        for (int y = 0; y < h; ++y)
            std::memcpy(rgba + static_cast<std::size_t>(y) * rowWidth * 4, image.row(y), static_cast<std::size_t>(w) * 4);
    });
    Rasterine::GL gl;
    // Saves the blend function and the enable switches, so that popAttrib gives the viewer's GL
    // pass its own blending back.
    gl.pushAttrib(Rasterine::GLenums::kColorBufferBit | Rasterine::GLenums::kEnableBit);
    gl.enable(Rasterine::GLenums::kBlend);
    // The source counts in full and only the picture beneath is scaled by one minus alpha, as
    // suits colours already multiplied by their alpha.
    gl.blendFunc(1u, Rasterine::GLenums::kOneMinusSrcAlpha);
    gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    _texture->drawAtOrigin(0.0, 0.0, 1.0);
    gl.popAttrib();
}
