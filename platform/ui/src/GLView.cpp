#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/GLView.h>
#include <ui/MainThread.h>
#include <ui/Window.h>

namespace ui {

GLView::GLView(const Rect& frame) : View(frame) {}

GLView::~GLView()
{
    // The peer's context goes with it; the subclass is gone already.
    _destroying = true;
    _peer.reset();
}

void GLView::contextWillGo()
{
    if (_destroying)
        return;
    if (_prepared)
        clearGLContext();
    _prepared = false;
}

void GLView::reshape(int w, int h)
{
    _pixelWidth = w;
    _pixelHeight = h;
}

void GLView::viewDidMoveToWindow()
{
    // Out of its window the view has no surface: the peer goes, and a new
    // one (with a new context) comes in the next window.
    if (!window()) {
        _peer.reset();
        _prepared = false;
        return;
    }
    if (!_peer)
        _peer = window()->application().backend().makeGLViewPeer(*this);
    if (_peer)
        _peer->setSwapInterval(_swapInterval);
}

bool GLView::makeCurrent()
{
    requireMainThread("GLView::makeCurrent");
    return _peer && _peer->makeCurrent();
}

void GLView::setSwapInterval(int interval)
{
    _swapInterval = interval;
    if (_peer)
        _peer->setSwapInterval(interval);
}

unsigned GLView::framebuffer() const { return _peer ? _peer->framebuffer() : 0; }

void GLView::renderFrame(int w, int h)
{
    if (!_prepared) {
        prepareGL();
        _prepared = true;
    }
    if (w != _pixelWidth || h != _pixelHeight)
        reshape(w, h);
    _pixelWidth = w;
    _pixelHeight = h;
    drawGL();
}

GLView::CurrentSentry::CurrentSentry(GLView& view) : _view(view), _current(view.makeCurrent()) {}

GLView::CurrentSentry::~CurrentSentry()
{
    if (_current && _view.peer())
        _view.peer()->doneCurrent();
}

} // namespace ui
