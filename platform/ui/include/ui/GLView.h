#pragma once

#include <ui/UiExport.h>
#include <ui/View.h>

#include <memory>

namespace ui {

class GLViewPeer;

/// A view that draws with OpenGL in its own context, which shares its objects
/// with every other context of the process (textures made on a render
/// worker's context draw here directly). The back-end calls renderFrame when
/// the view must draw; subclasses override prepareGL, reshape and drawGL.
class UI_EXPORT GLView : public View {
public:
    explicit GLView(const Rect& frame = Rect());
    ~GLView() override;

    /// Once, with the context current, before the first reshape.
    virtual void prepareGL() {}
    /// When the drawable's size in backing pixels changes (and before the first draw).
    virtual void reshape(int pixelWidth, int pixelHeight);
    /// Draws into the bound framebuffer (framebuffer() gives its name).
    virtual void drawGL() {}
    /// The view's context is about to go (its window closes, or the view
    /// leaves it) while the view stays: called with the context current, so
    /// that the view deletes the GL objects it keeps between draws there.
    /// Objects that only one context knows (framebuffers) would otherwise
    /// outlive it with what they hold. A view in another window prepares
    /// again. Not called while the view itself is being destroyed.
    virtual void clearGLContext() {}

    /// Makes the view's context current; false when the view has none yet.
    bool makeCurrent();
    void setSwapInterval(int interval);
    int swapInterval() const { return _swapInterval; }
    /// The framebuffer the view draws into; 0 only without a peer.
    unsigned framebuffer() const;
    int pixelWidth() const { return _pixelWidth; }
    int pixelHeight() const { return _pixelHeight; }

    /// Called by the back-end with the context current and the view's
    /// framebuffer bound: prepares once, reshapes on a new size, draws.
    void renderFrame(int pixelWidth, int pixelHeight);
    GLViewPeer* peer() const { return _peer.get(); }
    /// Called by the back-end, with the context current, before the view's
    /// context goes: the view prepares again in the next one.
    void contextWillGo();

    /// Makes the view's context current while it lives and leaves the
    /// thread without a current context after.
    class UI_EXPORT CurrentSentry {
    public:
        explicit CurrentSentry(GLView& view);
        ~CurrentSentry();
        CurrentSentry(const CurrentSentry&) = delete;
        CurrentSentry& operator=(const CurrentSentry&) = delete;
        bool isCurrent() const { return _current; }

    private:
        GLView& _view;
        bool _current;
    };

    void viewDidMoveToWindow() override;

private:
    std::unique_ptr<GLViewPeer> _peer;
    bool _prepared = false;
    bool _destroying = false;
    int _pixelWidth = 0;
    int _pixelHeight = 0;
    int _swapInterval = 1;
};

} // namespace ui
