#pragma once

#include <Talvex/Viewer/Tools/QVTool.h>

#include <kernwell/KWVector2.h>
#include <widgetry/WGCursor.h>

/// Zooms the canvas. A click zooms in by 2 about the point clicked, which
/// stays in place (Option: out by 2); a sideways drag zooms continuously,
/// 2^((x − x0)/100) times the press zoom with the press point kept in place;
/// a Command-drag draws a rectangle the release zooms to (in space-bar mode,
/// reached with Command held already, Option-Command). The zoom never goes
/// below 0.01. The direction follows Option.
class QV_EXPORT QVMagnifyTool : public QVTool {
public:
    static constexpr double kMinimumZoom = 0.01;
    /// View units of horizontal movement that double the zoom.
    static constexpr double kDragRate = 100.0;
    /// Half-length of the cross drawn at the press, in film units.
    static constexpr double kCrossHalfLength = 10.0;

    using QVTool::QVTool;
    ~QVMagnifyTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    bool displayDefaultOnScreenControls() override { return true; }
    std::string getDefaultCursor() override { return _zoomOut ? WGCursor::zoomOutCursor() : WGCursor::zoomInCursor(); }
    /// Zoom 1 centred on the film's origin.
    void iconDoubleClick() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    /// The direction follows Option; whether it changed.
    bool oscFlagsChanged(const ui::Event& e) override;
    /// The cross of a continuous zoom, or the zoom rectangle.
    void draw() override;

    void setSpacebarMode(bool spacebarMode, bool zoomOut);
    bool spacebarMode() const { return _spacebarMode; }
    bool zoomsOut() const { return _zoomOut; }
    bool showsCrosshairs() const { return _showCrosshairs; }
    bool showsBoundingBox() const { return _showBoundingBox; }

private:
    bool zoomsOutWith(const ui::Event& e) const;

    KWVector2<float> _filmMouseDown{0.0f, 0.0f};
    KWVector2<float> _filmMouseCurrent{0.0f, 0.0f};
    KWVector2<float> _viewMouseDown{0.0f, 0.0f};
    double _panx = 0.0;
    double _pany = 0.0;
    double _zoom = 1.0;
    bool _showCrosshairs = false;
    bool _showBoundingBox = false;
    bool _zoomOut = false;
    bool _spacebarMode = false;
    bool _pressed = false;
};
