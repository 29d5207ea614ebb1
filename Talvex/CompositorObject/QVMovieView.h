#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWRect.h>

#include <memory>

namespace ui {
class Menu;
}

/// The footage viewer's movie view: fits the movie into the view, centred,
/// letterboxed or pillarboxed, optionally at its display aspect.
class QV_EXPORT QVMovieView {
public:
    /// The view's bounds and the movie's natural size.
    void setBounds(const KWRect<double>& bounds) { _bounds = bounds; }
    void setNaturalSize(double width, double height)
    {
        _naturalWidth = width;
        _naturalHeight = height;
    }
    bool correctForPixelAspect() const { return _correct; }
    void setCorrectForPixelAspect(bool on) { _correct = on; }
    /// The pixel aspect ratio of the project preset matching the natural
    /// size, else 1.0.
    double getPixelAspectRatio() const;
    /// Where the movie is drawn; a movie without a natural size fills the
    /// view.
    KWRect<double> movieBounds() const;

    bool isPlaceholderMovie() const { return _placeholder; }
    void setIsPlaceholderMovie(bool on) { _placeholder = on; }
    bool isOpaque() const { return true; }
    /// The view has no context menu.
    static std::shared_ptr<ui::Menu> defaultMenu() { return nullptr; }

private:
    KWRect<double> _bounds;
    double _naturalWidth = 0, _naturalHeight = 0;
    bool _correct = false;
    bool _placeholder = false;
};
