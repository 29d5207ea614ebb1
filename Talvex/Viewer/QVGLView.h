#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWRect.h>

#include <ui/GLView.h>

class QVCurrentVirtualScreenDelegate;

/// The OpenGL view at the root of the canvas viewer: its context shares its
/// objects with every other context of the process (textures rendered on a
/// render worker draw here directly). It keeps the drawable's size in device
/// pixels, a pixel-exact orthographic projection, and the GPU virtual screen
/// it renders on (always 0 here: our GL layer drives one device). Mouse
/// presses are swallowed; the subclasses route them.
class QV_EXPORT QVGLView : public ui::GLView {
public:
    explicit QVGLView(const ui::Rect& frame = ui::Rect());
    ~QVGLView() override;

    /// nearest(v) = floor(v + 0.5 + 1e-7), the rounding of view positions.
    static double nearest(double v);

    /// (Re)creates the view's context shared or not with the master context;
    /// nothing when the sharing asked for is the current one.
    void initContext(bool shared);
    bool isUsingSharedContext() const { return _usingSharedContext; }

    /// Re-reads the pixel size and sets the pixel-exact projection (one unit
    /// one device pixel, origin at the lower left).
    void reshape(int pixelWidth, int pixelHeight) override;
    /// Clears the colour buffer (the viewer replaces it).
    void drawGL() override;
    /// Asks for a redraw.
    void postRedisplay();

    float getWidth() const { return _width; }
    float getHeight() const { return _height; }
    /// (0, 0, nearest(width), nearest(height)).
    KWRect<int> getBounds() const;
    /// The bounds' size converted to backing pixels; origin and size each
    /// truncated toward zero.
    KWRect<double> getPixelBounds() const;

    /// Follows the context's virtual screen (setupVirtualScreen).
    void update();
    void setupVirtualScreen();
    int currentVirtualScreen() const { return _currentVirtualScreen; }
    /// Chooses the virtual screen of the display that shows most of the view.
    void initializeVirtualScreen();

    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

protected:
    /// The window's controller when it follows the virtual screen (the
    /// viewer finds it through its canvas module).
    virtual QVCurrentVirtualScreenDelegate* virtualScreenDelegate() const { return nullptr; }

    /// Drawable size in device pixels; written by reshape and the viewer's
    /// renderable-area set-up.
    float _width = 0.0f;
    float _height = 0.0f;
    bool _usingSharedContext = false;
    int _currentVirtualScreen = 0;
};
