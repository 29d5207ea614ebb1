/*
 * Translates the toolkit's drawing calls into QPainter calls. Colours and line attributes are kept
 * in a state of this class and turned into brushes and pens when something is drawn, while
 * transform, clip, opacity and composition mode live in the QPainter. save and restore therefore
 * move both stacks together. Text gets its font from a cache of one entry and is turned upright
 * when the coordinates are mirrored.
 */
#include <ui-offscreen/QtPainter.h>

#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QLinearGradient>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPen>
#include <QtGui/QRadialGradient>

#include <cmath>

namespace ui {

namespace {

QColor toQ(const Color& c)
{
    QColor q;
    q.setRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
              static_cast<float>(c.alpha));
    return q;
}

QPainterPath toQ(const Path& path)
{
    QPainterPath q;
    for (const Path::Element& e : path.elements()) {
        switch (e.op) {
        case Path::Op::move: q.moveTo(e.p[0].x, e.p[0].y); break;
        case Path::Op::line: q.lineTo(e.p[0].x, e.p[0].y); break;
        // The first two points are the control points, the third is the end of the curve.
        case Path::Op::curve: q.cubicTo(e.p[0].x, e.p[0].y, e.p[1].x, e.p[1].y, e.p[2].x, e.p[2].y); break;
        case Path::Op::close: q.closeSubpath(); break;
        }
    }
    q.setFillRule(path.fillRule() == Path::FillRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return q;
}

void setStops(QGradient& q, const Gradient& g)
{
    QGradientStops stops;
    // Qt takes stop positions from 0 to 1 only, so locations outside are moved to the nearer end.
    for (const Gradient::Stop& s : g.stops)
        stops.append({std::clamp(s.location, 0.0, 1.0), toQ(s.color)});
    q.setStops(stops);
}

// A font whose size is in units of the painter's coordinates: Qt measures
// point sizes against the device's resolution, so undo that here.
QFont toQ(const Font& f, const QPaintDevice* device)
{
    QFont q(QString::fromStdString(f.family));
    const double dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : 72.0;
    // A size of 12 on a 96 dpi device becomes 9 points, which Qt draws 9 * 96 / 72 = 12 units
    // high. With no device, or one that reports no resolution, 72 is assumed and the size passes
    // unchanged.
    q.setPointSizeF(f.size * 72.0 / dpi);
    // QFont accepts weights from 1 to 1000.
    q.setWeight(static_cast<QFont::Weight>(std::clamp(f.weight, 1, 1000)));
    q.setItalic(f.italic);
    // Unhinted outlines keep the glyph shapes from being fitted to the pixel grid, and without
    // subpixel smoothing the edges carry no colour fringes.
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
    return q;
}

QFont makeFont(const TextAttributes& a, const QPaintDevice* device)
{
    QFont q = toQ(a.font, device);
    // Zero leaves the font's own spacing untouched.
    if (a.kern != 0)
        q.setLetterSpacing(QFont::AbsoluteSpacing, a.kern);
    q.setUnderline(a.underline);
    return q;
}

} // namespace

// Runs of text mostly share their font: the last one made is kept.
struct QtPainter::FontCache {
    bool valid = false;
    Font font;
    double kern = 0;
    bool underline = false;
    int dpi = 0;
    QFont qfont;

    // The key covers everything makeFont reads: font, kern, underline and the device's resolution.
    // An attribute added to makeFont must be added here too, or text would be drawn with a stale
    // font. The reference is good until the next call, which may replace the font behind it.
    const QFont& get(const TextAttributes& a, const QPaintDevice* device)
    {
        const int d = device ? device->logicalDpiY() : 0;
        if (!valid || !(font == a.font) || kern != a.kern || underline != a.underline || dpi != d) {
            qfont = makeFont(a, device);
            font = a.font;
            kern = a.kern;
            underline = a.underline;
            dpi = d;
            valid = true;
        }
        return qfont;
    }
};

QtPainter::QtPainter(QPainter* qp) : _qp(qp), _fonts(std::make_unique<FontCache>())
{
    _qp->setRenderHint(QPainter::Antialiasing, true);
    _qp->setRenderHint(QPainter::TextAntialiasing, true);
    _qp->setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Undoes saves the caller left open, so the QPainter gets its own stack back balanced; this is why
// it must still be alive here.
QtPainter::~QtPainter()
{
    while (!_stack.empty())
        restore();
}

void QtPainter::save()
{
    _qp->save();
    _stack.push_back(_state);
}

// A restore without a save does nothing, so it cannot pop a state that the owner of the QPainter
// had saved.
void QtPainter::restore()
{
    if (_stack.empty())
        return;
    _qp->restore();
    _state = std::move(_stack.back());
    _stack.pop_back();
}

// The last argument combines instead of replacing: points go through `t` first, then through the
// transform that was there.
void QtPainter::concat(const AffineTransform& t) { _qp->setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true); }

AffineTransform QtPainter::transform() const
{
    const QTransform& m = _qp->worldTransform();
    return {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()};
}

void QtPainter::setFillColor(const Color& c) { _state.fill = c; }
void QtPainter::setStrokeColor(const Color& c) { _state.stroke = c; }
void QtPainter::setLineWidth(double w) { _state.width = w; }
void QtPainter::setLineCap(LineCap cap) { _state.cap = cap; }
void QtPainter::setLineJoin(LineJoin join) { _state.join = join; }

void QtPainter::setLineDash(const std::vector<double>& pattern, double phase)
{
    _state.dash = pattern;
    _state.dashPhase = phase;
}

// Covers shapes and image scaling; the hint for text stays on as the constructor set it.
void QtPainter::setAntialiased(bool on)
{
    _qp->setRenderHint(QPainter::Antialiasing, on);
    _qp->setRenderHint(QPainter::SmoothPixmapTransform, on);
}

void QtPainter::setCompositeOp(CompositeOp op)
{
    // Copy replaces what is there, alpha included, so a clear colour erases; any other operation
    // blends over it.
    _qp->setCompositionMode(op == CompositeOp::copy ? QPainter::CompositionMode_Source
                                                    : QPainter::CompositionMode_SourceOver);
}

void QtPainter::setAlpha(double alpha) { _qp->setOpacity(std::clamp(alpha, 0.0, 1.0)); }

void QtPainter::fill(const Path& p) { _qp->fillPath(toQ(p), toQ(_state.fill)); }

void QtPainter::stroke(const Path& p)
{
    QPen pen(toQ(_state.stroke));
    pen.setWidthF(_state.width);
    pen.setCapStyle(_state.cap == LineCap::round    ? Qt::RoundCap
                    : _state.cap == LineCap::square ? Qt::SquareCap
                                                    : Qt::FlatCap);
    pen.setJoinStyle(_state.join == LineJoin::round   ? Qt::RoundJoin
                     : _state.join == LineJoin::bevel ? Qt::BevelJoin
                                                      : Qt::MiterJoin);
    if (!_state.dash.empty()) {
        // Qt measures dashes in line widths; ours are in points. An odd
        // pattern repeats once more so that on and off alternate.
        const double unit = _state.width > 0 ? _state.width : 1;
        QList<qreal> dashes;
        // Qt wants an even number of entries: {4, 2, 1} is stored as {4, 2, 1, 4, 2, 1}.
        const std::size_t n = _state.dash.size() % 2 ? _state.dash.size() * 2 : _state.dash.size();
        for (std::size_t i = 0; i < n; ++i)
            dashes.append(std::max(_state.dash[i % _state.dash.size()], 0.0) / unit);
        pen.setDashPattern(dashes);
        // The phase is a length along the line too, so it is divided by the same unit as the
        // dashes.
        pen.setDashOffset(_state.dashPhase / unit);
    }
    _qp->strokePath(toQ(p), pen);
}

// Can only narrow the clip; widening it again takes a restore to an earlier save.
void QtPainter::clip(const Path& p) { _qp->setClipPath(toQ(p), Qt::IntersectClip); }

Rect QtPainter::clipBoundingBox() const
{
    QRectF box;
    if (_qp->hasClipping()) {
        // QPainter answers in the current coordinates already.
        box = _qp->clipBoundingRect();
    } else {
        // The device's whole window, brought back through the world transform.
        bool invertible = false;
        const QTransform toUser = _qp->worldTransform().inverted(&invertible);
        // A transform that flattens everything, such as a scale of 0, cannot be undone, so no area
        // is reported.
        if (!invertible)
            return Rect();
        box = toUser.mapRect(QRectF(_qp->window()));
    }
    return Rect(box.x(), box.y(), box.width(), box.height());
}

void QtPainter::fillLinearGradient(const Path& p, const Gradient& g, Point start, Point end)
{
    QLinearGradient q(start.x, start.y, end.x, end.y);
    setStops(q, g);
    _qp->fillPath(toQ(p), QBrush(q));
}

void QtPainter::fillRadialGradient(const Path& p, const Gradient& g, Point centre, double radius)
{
    QRadialGradient q(centre.x, centre.y, radius);
    setStops(q, g);
    _qp->fillPath(toQ(p), QBrush(q));
}

void QtPainter::drawImage(const Image& image, const Rect& to, const Rect& from, double fraction, bool flipped,
                          const Color& tint)
{
    if (image.isNull() || to.isEmpty())
        return;
    // Wraps the image's own pixels without copying them, which is enough as `q` does not outlive
    // this call.
    QImage q(image.data(), image.pixelWidth(), image.pixelHeight(), image.pixelWidth() * 4, QImage::Format_RGBA8888);
    // A template gives only its shape. The conversion makes a separate copy, so the tint never
    // reaches the image itself, and SourceIn multiplies the tint by each pixel's alpha: an opaque
    // tint over a half clear pixel comes out half clear.
    if (image.isTemplate()) {
        q = q.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter tp(&q);
        tp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tp.fillRect(q.rect(), toQ(tint));
    }
    const double s = image.scale();
    // `from` is in points and Qt wants pixels: at 2x, (10, 0, 20, 20) becomes (20, 0, 40, 40). An
    // empty rectangle means the whole image.
    QRectF source = from.isEmpty() ? QRectF(0, 0, image.pixelWidth(), image.pixelHeight())
                                   : QRectF(from.minX() * s, from.minY() * s, from.width() * s, from.height() * s);
    _qp->save();
    // Multiplied with the opacity already set: setAlpha(0.5) and a fraction of 0.5 give 0.25.
    _qp->setOpacity(_qp->opacity() * std::clamp(fraction, 0.0, 1.0));
    QRectF target(to.minX(), to.minY(), to.width(), to.height());
    if (flipped) {
        // Together with the scale, y becomes minY + maxY - y, which turns the picture over inside
        // its own rectangle: for 10 to 30, 10 goes to 30 and 30 to 10.
        _qp->translate(0, to.minY() + to.maxY());
        _qp->scale(1, -1);
    }
    _qp->drawImage(target, q, source);
    _qp->restore();
}

namespace {
// A negative determinant means that the axes are mirrored against the device, whose y runs down; a
// rotation alone keeps it positive.
bool yUp(const QPainter* qp) { return qp->worldTransform().determinant() < 0; }
} // namespace

void QtPainter::drawText(const std::string& utf8, const Rect& box, const TextAttributes& a)
{
    if (box.isEmpty())
        return;
    const QFont& font = _fonts->get(a, _qp->device());
    QString text = QString::fromStdString(utf8);
    if (a.lineBreak == LineBreak::truncateTail || a.lineBreak == LineBreak::truncateMiddle) {
        const QFontMetricsF metrics(font, _qp->device());
        // Shortened only when the text is too wide, and measured with the font and device it is
        // drawn with.
        if (metrics.horizontalAdvance(text) > box.width())
            text = metrics.elidedText(text, a.lineBreak == LineBreak::truncateTail ? Qt::ElideRight : Qt::ElideMiddle,
                                      box.width());
    }
    const int align = (a.alignment == TextAlignment::centre  ? Qt::AlignHCenter
                       : a.alignment == TextAlignment::right ? Qt::AlignRight
                                                             : Qt::AlignLeft) |
                      Qt::AlignTop | Qt::TextSingleLine;
    _qp->save();
    if (yUp(_qp)) {
        // Upright text in a y-up view: mirror the box onto itself.
        _qp->translate(0, box.minY() + box.maxY());
        _qp->scale(1, -1);
    }
    // Subtracting moves the text up for a positive offset. It does so in both kinds of view,
    // because y runs down here once a y-up view has been mirrored.
    const QRectF r(box.minX(), box.minY() - a.baselineOffset, box.width(), box.height());
    // QPainter clips text to its rectangle when the text does not fit; a
    // moved baseline or a shadow can leave that rectangle, so clip to the box.
    if (a.baselineOffset != 0 || a.shadowColor.alpha > 0)
        _qp->setClipRect(QRectF(box.minX(), box.minY(), box.width(), box.height()), Qt::IntersectClip);
    _qp->setFont(font);
    // The shadow is the same text drawn first, so the text itself lies on top. A clear shadow
    // colour means no shadow.
    if (a.shadowColor.alpha > 0) {
        _qp->setPen(toQ(a.shadowColor));
        _qp->drawText(r.translated(a.shadowOffset.width, a.shadowOffset.height), align, text);
    }
    _qp->setPen(toQ(a.color));
    _qp->drawText(r, align, text);
    _qp->restore();
}

void QtPainter::drawText(const std::string& utf8, Point baseline, const TextAttributes& a)
{
    const QFont& font = _fonts->get(a, _qp->device());
    const QString text = QString::fromStdString(utf8);
    _qp->save();
    if (yUp(_qp)) {
        // y becomes 2 * baseline.y - y, which leaves the baseline where it is and turns the glyphs
        // upright around it.
        _qp->translate(0, 2 * baseline.y);
        _qp->scale(1, -1);
    }
    _qp->setFont(font);
    const QPointF at(baseline.x, baseline.y - a.baselineOffset);
    if (a.shadowColor.alpha > 0) {
        _qp->setPen(toQ(a.shadowColor));
        _qp->drawText(at + QPointF(a.shadowOffset.width, a.shadowOffset.height), text);
    }
    _qp->setPen(toQ(a.color));
    _qp->drawText(at, text);
    _qp->restore();
}

TextMetrics QtPainter::measureText(const std::string& utf8, const TextAttributes& a) const
{
    // Uses the same cached font as drawText, so measured widths match drawn ones. The cache sits
    // behind a pointer, which lets this const method refill it.
    const QFontMetricsF metrics(_fonts->get(a, _qp->device()), _qp->device());
    return {metrics.horizontalAdvance(QString::fromStdString(utf8)), metrics.ascent(), metrics.descent()};
}

void QtPainter::drawFocusRing(const Rect& r)
{
    QPen pen(QColor(59, 130, 246, 160));
    pen.setWidthF(3);
    QPainterPath path;
    // The path runs 1.5 outside `r` and the pen is 3 wide, so the ring covers the band from the
    // edge of `r` to 3 outside and leaves the inside uncovered.
    path.addRoundedRect(QRectF(r.minX() - 1.5, r.minY() - 1.5, r.width() + 3, r.height() + 3), 3, 3);
    _qp->strokePath(path, pen);
}

} // namespace ui
