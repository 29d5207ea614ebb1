/*
 * Lays out and draws one grid cell, with the picture above and the title strip below, y growing
 * downward. setDocument with a document only marks the cell pending, and the next drawInterior
 * calls setImageAndText to build title and picture, so a cell that is not drawn loads no image.
 * Drawing and hit tests take their rectangles from the same static functions.
 */
#include <Talvex/UI/TMCell.h>

#include <Talvex/Library/TMDocument.h>
#include <Talvex/UI/KWImageForResource.h>

#include <widgetry/WGFont.h>

#include <ui/Painter.h>
#include <ui/TextStyle.h>
#include <ui/View.h>

#include <algorithm>
#include <cmath>

namespace {

// DejaVu Sans, the system font: ascender and descender per point of size.
constexpr double kTMAscenderPerPoint = 1901.0 / 2048.0;
// Held as a positive number, so textHeight adds it to the ascender.
constexpr double kTMDescenderPerPoint = 483.0 / 2048.0;
constexpr double kTMTitleFontSize = 11;

ui::Rect tmInset(const ui::Rect& r, double d)
{
    // Sizes stop at zero: a rectangle 3 wide inset by 2 gets width 0, not -1, though its origin
    // still moves by 2.
    return ui::Rect(r.minX() + d, r.minY() + d, std::max(0.0, r.width() - 2 * d), std::max(0.0, r.height() - 2 * d));
}

ui::Rect tmIntegral(const ui::Rect& r)
{
    // Rounds outward so that the result covers the whole input: x 1.2 with width 3.5 ends at 4.7
    // and becomes 1 to 5.
    const double x0 = std::floor(r.minX());
    const double y0 = std::floor(r.minY());
    const double x1 = std::ceil(r.minX() + r.width());
    const double y1 = std::ceil(r.minY() + r.height());
    return ui::Rect(x0, y0, x1 - x0, y1 - y0);
}

} // namespace

TMCell::TMCell() = default;

TMCell::~TMCell() = default;

std::shared_ptr<WGCell> TMCell::copy() const { return std::make_shared<TMCell>(*this); }

void TMCell::setDocument(std::shared_ptr<TMDocument> document)
{
    _document = std::move(document);
    // A null document is applied at once and leaves nothing pending. With a new document the old
    // title and picture stay until setImageAndText runs.
    _pending = _document != nullptr;
    if (!_document) {
        _title.clear();
        _picture = ui::Image();
    }
    setObjectValue(_document ? WGObjectValue(_document->title()) : WGObjectValue());
}

double TMCell::textHeight()
{
    // 2384 / 2048 * 11 is about 12.8; with 6 added that is 18.8, so the strip is 18 high.
    return std::floor((kTMAscenderPerPoint + kTMDescenderPerPoint) * kTMTitleFontSize + 6);
}

ui::Rect TMCell::textFrameForBounds(const ui::Rect& bounds)
{
    const double h = textHeight();
    // Bounds of 100 by 100 at the origin give a strip from y 82, and after the inset x 2, y 84, 96
    // wide and 14 high.
    return tmInset(ui::Rect(bounds.minX(), bounds.minY() + bounds.height() - h, bounds.width(), h), 2);
}

ui::Rect TMCell::imageFrameForBounds(const ui::Rect& bounds)
{
    const double h = textHeight();
    return tmInset(ui::Rect(bounds.minX(), bounds.minY(), bounds.width(), std::max(0.0, bounds.height() - h)), 4);
}

ui::Rect TMCell::fittedImageRect(const ui::Rect& frame, ui::Size imageSize)
{
    // Keeps a size of zero out of the divisions below; the answer is an empty rectangle at the
    // frame's bottom left.
    if (imageSize.width <= 0 || imageSize.height <= 0)
        return ui::Rect(frame.minX(), frame.minY() + frame.height(), 0, 0);
    // The smaller ratio keeps the whole image inside and its shape unchanged, and may also enlarge
    // it. A 200 by 100 image in a 100 by 80 frame gets k 0.5, so 100 by 50, starting 30 below the
    // frame's top.
    const double k = std::min(frame.width() / imageSize.width, frame.height() / imageSize.height);
    const double w = std::ceil(k * imageSize.width);
    const double h = std::ceil(k * imageSize.height);
    const double x = std::ceil(frame.minX() + (frame.width() - w) * 0.5);
    const double y = frame.minY() + frame.height() - h;
    return tmIntegral(ui::Rect(x, y, w, h));
}

bool TMCell::pointInImage(ui::Point p, const ui::Rect& bounds) const
{
    return imageFrameForBounds(bounds).contains(p);
}

bool TMCell::pointInText(ui::Point p, const ui::Rect& bounds) const { return textFrameForBounds(bounds).contains(p); }

void TMCell::setImageAndText()
{
    _pending = false;
    if (!_document)
        return;
    _title = _document->titleWithExtension(_showsExtensions);
    const std::string file = _document->imagePath();
    // The document's own picture file is tried first; the named resource stands in when there is
    // no path or no image comes of it.
    _picture = file.empty() ? ui::Image() : KWImageFromFile(file);
    if (_picture.isNull())
        _picture = KWImageForResource(_document->imageResourceName());
}

void TMCell::drawInterior(ui::Painter& painter, const ui::Rect& frame, ui::View* view)
{
    setControlView(view);
    if (_pending)
        setImageAndText();
    if (!_document)
        return;
    const ui::Rect imageFrame = tmIntegral(imageFrameForBounds(frame));
    const ui::Rect fitted = fittedImageRect(imageFrame, _picture.size());
    if (!_picture.isNull())
        painter.drawImage(_picture, fitted);
    if (isHighlighted()) {
        // Loaded at the first highlighted draw and then shared by all cells. The box reaches 6
        // beyond the picture on each side.
        static const ui::Image selectionBox = KWImageForResource("M_TemplateBrowser_SelectionBox");
        painter.drawImage(selectionBox, ui::Rect(fitted.minX() - 6, fitted.minY() - 6, fitted.width() + 12,
                                                 fitted.height() + 12));
    }
    ui::TextAttributes attributes;
    attributes.font = WGFont::boldSystemFontOfSize(kTMTitleFontSize);
    attributes.color = ui::Color::white(1);
    attributes.alignment = ui::TextAlignment::centre;
    attributes.lineBreak = ui::LineBreak::truncateTail;
    painter.drawText(_title, textFrameForBounds(frame), attributes);
}
