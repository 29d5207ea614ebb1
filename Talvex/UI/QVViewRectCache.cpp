#include <Talvex/UI/QVViewRectCache.h>

#include <ui/ImagePainting.h>
#include <ui/Painter.h>
#include <ui/View.h>
#include <ui/Window.h>

#include <cmath>

namespace {

bool isZero(const ui::Rect& r) { return r == ui::Rect(); }

/// v on the nearest integer when it lies within 0.01 of it.
double settle(double v)
{
    const double n = std::floor(v + 0.5);
    return std::fabs(v - n) < 0.01 ? n : v;
}

/// The smallest rectangle of whole points holding r.
ui::Rect integral(const ui::Rect& r)
{
    if (r.isEmpty())
        return ui::Rect();
    const double x0 = std::floor(r.minX()), y0 = std::floor(r.minY());
    const double x1 = std::ceil(r.maxX()), y1 = std::ceil(r.maxY());
    return ui::Rect(x0, y0, x1 - x0, y1 - y0);
}

/// The part of the view that its window shows, in window coordinates.
ui::Rect visibleInWindow(const ui::View& view, const ui::Window& window)
{
    ui::Rect visible = view.convertRectToWindow(view.bounds());
    for (const ui::View* v = view.superview(); v; v = v->superview())
        visible = visible.intersection(v->convertRectToWindow(v->bounds()));
    const ui::Size content = window.contentSize();
    visible = visible.intersection(ui::Rect(0, 0, content.width, content.height));
    return ui::Rect(settle(visible.minX()), settle(visible.minY()), settle(visible.width()), settle(visible.height()));
}

bool nearInteger(double v) { return std::fabs(v - std::floor(v + 0.5)) < 0.01; }

} // namespace

QVViewRectCache::QVViewRectCache(ui::View* view) : _view(view) {}

QVViewRectCache::~QVViewRectCache() = default;

bool QVViewRectCache::cacheRect(const ui::Rect& rect, const Drawer& draw)
{
    _savedImageIsValid = false;
    if (!_view)
        return false;
    _window = _view->window();
    _viewRect = rect;
    _viewBounds = _view->bounds();
    if (!_window || isZero(rect))
        return false;

    const ui::Rect visible = visibleInWindow(*_view, *_window);
    _windowRect = _view->convertRectToWindow(rect);
    _savedRect = visible.intersection(integral(_windowRect).insetBy(-1, -1));
    if (!(_savedRect == integral(_savedRect)))
        return false;
    if (isZero(_savedRect))
        return true;

    const double scale = _view->backingScale();
    const int w = static_cast<int>(std::lround(_savedRect.width() * scale));
    const int h = static_cast<int>(std::lround(_savedRect.height() * scale));
    if (_savedImage.pixelWidth() != w || _savedImage.pixelHeight() != h || _savedImage.scale() != scale)
        _savedImage = ui::Image(w, h, scale);
    else
        _savedImage.fill(0, 0, 0, 0);

    // View points map to window points by the offset of the rectangle; the
    // bitmap starts at the kept area's corner.
    const double dx = _windowRect.minX() - rect.minX() - _savedRect.minX();
    const double dy = _windowRect.minY() - rect.minY() - _savedRect.minY();
    const bool painted = ui::paintIntoImage(_savedImage, [&](ui::Painter& painter) {
        painter.translate(dx, dy);
        if (draw)
            draw(painter);
    });
    if (!painted)
        return false;
    _savedImageIsValid = true;
    return true;
}

bool QVViewRectCache::restore(ui::Painter& painter)
{
    if (!_view || isZero(_viewRect) || !(_view->bounds() == _viewBounds))
        return false;
    if (!_window || _view->window() != _window || isZero(_windowRect) || isZero(_savedRect))
        return false;

    const ui::Rect now = _view->convertRectToWindow(_viewRect);
    // The bitmap holds the kept area, which is what its size is held to.
    if (_savedImage.isNull() || std::fabs(_savedImage.size().height - _savedRect.height()) >= 0.01 ||
        std::fabs(_savedImage.size().width - _savedRect.width()) >= 0.01 || !_savedImageIsValid)
        return false;

    const double mx = now.minX() - _windowRect.minX();
    const double my = now.minY() - _windowRect.minY();
    if (!nearInteger(mx) || !nearInteger(my))
        return false;
    const double moveX = std::floor(mx + 0.5);
    const double moveY = std::floor(my + 0.5);

    // Back in view points: where the kept area lies now, less the offset of
    // the rectangle in the window now.
    const double x = _savedRect.minX() + moveX - (now.minX() - _viewRect.minX());
    const double y = _savedRect.minY() + moveY - (now.minY() - _viewRect.minY());
    painter.save();
    painter.setCompositeOp(ui::CompositeOp::copy);
    painter.setAntialiased(false);
    painter.drawImage(_savedImage, ui::Rect(x, y, _savedRect.width(), _savedRect.height()));
    painter.restore();

    _windowRect = now;
    _savedRect = _savedRect.offsetBy(moveX, moveY);
    return true;
}
