#include <Talvex/Viewer/QVGLView.h>

#include <Talvex/Viewer/QVCurrentVirtualScreenDelegate.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <ui/Window.h>

#include <cmath>

QVCurrentVirtualScreenDelegate::~QVCurrentVirtualScreenDelegate() = default;

QVGLView::QVGLView(const ui::Rect& frame) : ui::GLView(frame)
{
    initContext(true);
    _currentVirtualScreen = 0;
}

QVGLView::~QVGLView() = default;

double QVGLView::nearest(double v) { return std::floor(v + 0.5 + 1e-7); }

void QVGLView::initContext(bool shared)
{
    // Every context of our GL layer shares its objects with the master
    // context, so there is no unshared context to make: the view's context
    // comes with its peer when the view joins a window. Only the requested
    // sharing is recorded.
    if (shared == _usingSharedContext)
        return;
    _usingSharedContext = shared;
}

KWRect<int> QVGLView::getBounds() const
{
    return KWRect<int>(0, 0, static_cast<int>(nearest(_width)), static_cast<int>(nearest(_height)));
}

KWRect<double> QVGLView::getPixelBounds() const
{
    const ui::Rect b = bounds();
    const double scale = backingScale();
    return KWRect<double>(std::trunc(b.minX()), std::trunc(b.minY()), std::trunc(b.width() * scale),
                          std::trunc(b.height() * scale));
}

void QVGLView::reshape(int pixelWidth, int pixelHeight)
{
    ui::GLView::reshape(pixelWidth, pixelHeight);
    const KWRect<double> pixels = getPixelBounds();
    _width = static_cast<float>(pixels.width);
    _height = static_cast<float>(pixels.height);
    if (!Rasterine::currentContext())
        return;
    Rasterine::GL gl;
    gl.viewport(0, 0, static_cast<int>(_width), static_cast<int>(_height));
    gl.matrixMode(Rasterine::GLenums::kProjection);
    gl.loadIdentity();
    gl.ortho(0.0, _width, 0.0, _height, -1000.0, 1000.0);
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.loadIdentity();
}

void QVGLView::drawGL()
{
    Rasterine::GL gl;
    gl.clear(Rasterine::GLenums::kColorBufferBit);
    gl.flush();
}

void QVGLView::postRedisplay() { setNeedsDisplay(); }

void QVGLView::update() { setupVirtualScreen(); }

void QVGLView::setupVirtualScreen()
{
    // Our GL layer drives one device: the context's virtual screen is 0.
    _currentVirtualScreen = 0;
    if (QVCurrentVirtualScreenDelegate* delegate = virtualScreenDelegate())
        delegate->setCurrentVirtualScreen(_currentVirtualScreen);
}

void QVGLView::initializeVirtualScreen()
{
    // One device renders every display: no display queries are needed.
    _currentVirtualScreen = 0;
}

void QVGLView::mouseDown(const ui::Event&) {}
void QVGLView::mouseDragged(const ui::Event&) {}
void QVGLView::mouseUp(const ui::Event&) {}
