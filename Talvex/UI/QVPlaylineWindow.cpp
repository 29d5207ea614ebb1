/*
 * Carries a content view over the timing area, resizing it along with itself and leaving the mouse
 * to the views beneath.
 */
#include <Talvex/UI/QVPlaylineWindow.h>

#include <algorithm>

QVPlaylineWindow::QVPlaylineWindow() : ui::View(ui::Rect(1200, 100, 200, 400)) {}

QVPlaylineWindow::~QVPlaylineWindow() = default;

void QVPlaylineWindow::setContentView(std::shared_ptr<ui::View> view)
{
    if (_contentView)
        _contentView->removeFromSuperview();
    _contentView = std::move(view);
    if (_contentView) {
        _contentView->setFrame(ui::Rect(0, 0, frame().width(), frame().height()));
        addSubview(_contentView);
    }
}

ui::Rect QVPlaylineWindow::frameForContainer(const ui::Rect& f, double offset)
{
    // A container at (0, 50) sized 800 by 400 with an offset of 200 gives (200, 72) sized 585 by
    // 378.
    const double h = f.height() - kTopBand;
    const double w = f.width() - kRightBand;
    return ui::Rect(f.minX() + offset, f.minY() + kTopBand, std::max(0.0, w - offset), std::max(0.0, h));
}

void QVPlaylineWindow::setFrameIfChanged(const ui::Rect& f)
{
    // Compares with the frame last given here, so a move made directly through setFrame goes
    // unnoticed.
    if (f.origin.x == _lastViewFrame.origin.x && f.origin.y == _lastViewFrame.origin.y &&
        f.size.width == _lastViewFrame.size.width && f.size.height == _lastViewFrame.size.height)
        return;
    _lastViewFrame = f;
    setFrame(f);
    if (_contentView) {
        _contentView->setFrame(ui::Rect(0, 0, f.width(), f.height()));
        _contentView->setNeedsDisplay();
    }
}

ui::View* QVPlaylineWindow::hitTest(ui::Point) { return nullptr; }
