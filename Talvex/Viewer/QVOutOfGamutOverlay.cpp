/*
 * Holds the display offset as whole numbers for its readers and registers the overlay class with
 * the canvas.
 */
#include <Talvex/Viewer/QVOutOfGamutOverlay.h>

#include <Talvex/UI/QVCanvasClassRegistry.h>

QVOutOfGamutOverlay::QVOutOfGamutOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                         QVChannelBase* channel)
    : QVOverlay(host, view, object, channel)
{
    _drawInFilmSpace = false;
}

QVOutOfGamutOverlay::~QVOutOfGamutOverlay() = default;

void QVOutOfGamutOverlay::setDisplayOffsetX(double x, double y)
{
    // The casts cut towards zero: 3.9 becomes 3 and -3.9 becomes -3.
    _xOffset = static_cast<int>(x);
    _yOffset = static_cast<int>(y);
}

QV_REGISTER_CANVAS_CLASS(QVOutOfGamutOverlay);
