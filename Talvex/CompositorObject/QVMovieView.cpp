/*
 * Places a movie inside its view, keeping the movie's proportions, stretched by a preset's pixel
 * aspect when that correction is on.
 */
#include <Talvex/CompositorObject/QVMovieView.h>

#include <Talvex/CompositorObject/QVFootageViewerWindow.h>

#include <cmath>

double QVMovieView::getPixelAspectRatio() const
{
    if (!(_naturalWidth > 0 && _naturalHeight > 0))
        return 1.0;
    return QVFootageViewerWindow::presetAspectFor(_naturalWidth, _naturalHeight);
}

KWRect<double> QVMovieView::movieBounds() const
{
    KWRect<double> rect = _bounds;
    if (!(_naturalWidth > 0 && _naturalHeight > 0) || !(rect.width > 0 && rect.height > 0))
        return rect;
    double a = _naturalWidth / _naturalHeight;
    if (_correct)
        a *= getPixelAspectRatio();
    // A view narrower than the movie keeps its width: a 1920 by 1080 movie in a 100 by 101 view
    // gets height 56 (from 56.25), and the spare 45 halves as an integer to a whole offset of 22.
    if (rect.width / rect.height < a) {
        const double height = std::trunc(rect.width / a);
        rect.y += static_cast<double>(static_cast<long long>(std::trunc(rect.height - height)) / 2);
        rect.height = height;
    } else {
        const double width = std::trunc(a * rect.height);
        rect.x += static_cast<double>(static_cast<long long>(std::trunc(rect.width - width)) / 2);
        rect.width = width;
    }
    return rect;
}
