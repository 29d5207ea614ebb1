#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Viewer/QVOverlay.h>
#include <Talvex/Viewer/QVRulersOverlayGeometry.h>

#include <memory>
#include <string>

class QVGLViewer;
class QVScene;

/// Rulers along two edges of the canvas, graduated in film units, with a
/// square where they meet (the "RulerLocation" preference chooses the
/// edges). Guides are pulled out of a ruler (two at once out of the corner)
/// and existing guides are dragged by their marks on the rulers. Draws in
/// view pixels.
class QV_EXPORT QVRulersOverlay : public QVOverlay {
public:
    QVRulersOverlay(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVRulersOverlay() override;

    /// The rulers' thickness in view pixels, process-wide: 16 × the backing
    /// scale once a rulers overlay has drawn (16 before).
    static double rulerSize();
    /// The viewer's view less its rulers, or its pixel bounds when it shows
    /// no rulers overlay.
    static QVRulerGeometry::Rect availableBoundsOf(QVGLViewer* viewer);
    /// The rulers overlay of a viewer, or null.
    static QVRulersOverlay* of(const QVGLViewer* viewer);
    /// The poof at an event's point of the canvas view.
    static void poofAtEvent(HKHostDelegate* host, HKViewDelegate* view, const ui::Event& e);

    int getDrawingOrder() override;
    void setRulerAndMarkSizes();
    QVRulerGeometry::Rect getAvailableViewBounds();
    bool imageBoxX1(double& x1, double& y1, double& x2, double& y2);

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    void updateTip() override;

    // Read by tests and the viewer.
    double smallTickHeight() const { return _smallTickHeight; }
    double largeTickHeight() const { return _largeTickHeight; }
    double fontHeight() const { return _fontHeight; }
    /// How often the label textures were rendered again.
    int labelRenderCount() const { return _labelRenderCount; }
    /// The ticks of the last draw (view coordinates along each ruler).
    const std::vector<QVRulerGeometry::Mark>& horizontalTicks() const { return _hTicks; }
    const std::vector<QVRulerGeometry::Mark>& verticalTicks() const { return _vTicks; }
    const std::string& tipText() const { return _tipText; }
    unsigned tipPlacement() const { return _tipPlacement; }
    unsigned moving() const { return _drag ? _drag->moving() : 0; }

private:
    QVGLViewer* viewer() const;
    QVScene* scene() const;
    unsigned location() const;
    int layout() const;
    bool filmBox(double boxMin[2], double boxMax[2]);
    void renderLabels(double x1, double y1, double x2, double y2, double xi, double yi, double yo, bool top,
                      bool left, double s);
    void drawLabels(double x1, double y1, double y2, double xi, double xo, double yi, double yo, bool top, bool left,
                    double s);

    std::string _horizontalCursor = "resizeLeftRight";
    std::string _verticalCursor = "resizeUpDown";
    std::string _bothCursor = "crosshair";
    std::unique_ptr<QVRulerGuideDrag> _drag;
    unsigned _horizontalTextTexture = 0;
    unsigned _verticalTextTexture = 0;
    int _hTexWidth = 0, _hTexHeight = 0, _vTexWidth = 0, _vTexHeight = 0;
    int _previousSide = 0;
    double _previousTransformation[16] = {};
    double _smallTickHeight = 0.0;
    double _largeTickHeight = 0.0;
    double _minimumTickDistance = 0.0;
    double _largeTickSkip = 0.0;
    double _fontHeight = 0.0;
    float _lastScale = 0.0f;
    int _labelRenderCount = 0;
    std::vector<QVRulerGeometry::Mark> _hTicks;
    std::vector<QVRulerGeometry::Mark> _vTicks;
    std::string _tipText;
    unsigned _tipPlacement = 0;
};
