#pragma once

#include <Talvex/TalvexExport.h>

#include <Contourkit/QVShapeOnScreenSelection.h>
#include <handlewick/HKOnScreenControl.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <array>
#include <memory>
#include <vector>
#include <widgetry/WGCursor.h>

class HKMultiResTexture;
class QVRotoshape;

/// The shape control: draws a shape's control points, tangent handles and
/// control polygon over the canvas and edits them. A press on a point
/// selects it and a drag moves it (one undo capture per drag); a press on a
/// tangent handle pulls that tangent. In tool mode (the point-by-point
/// drawing tools) a press where there is no point adds one at the end of the
/// curve and the drag pulls its tangents out symmetrically.
///
/// The shape is drawn and picked where the canvas shows it: its own space
/// is taken through the shape's transform and those of the groups (and, for
/// a mask, the layer) above it, then through the view's camera. Picking is
/// done on the CPU in the view's pixels: the nearest point (or tangent end)
/// within 5 pixels of the pointer.
class QV_EXPORT QVRotoshapeOnscreenControl : public HKOnScreenControl {
public:
    /// Part codes of hitCheck.
    static constexpr std::int32_t kPartVertex = 1;
    static constexpr std::int32_t kPartTangent = 6;

    QVRotoshapeOnscreenControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                               QVChannelBase* channel);
    ~QVRotoshapeOnscreenControl() override;

    QVRotoshape* getRotoshape();
    void setRotoshape(QVRotoshape* shape);
    /// The shape to use, asked before each use: the shape itself here; the
    /// core's controls answer null for a shape no longer in their scene.
    virtual QVRotoshape* validate(QVRotoshape* shape) { return shape; }
    void setIsTool(bool on) { _isTool = on; }
    bool isTool() const { return _isTool; }
    void setIsMask(bool on) { _isMask = on; }
    /// Shows the control polygon only: no handle is drawn or picked.
    void setOutlineOnly(bool on) override { _outlineOnly = on; }
    bool isOutlineOnly() const { return _outlineOnly; }

    /// Remembers the press point (canvas coordinates).
    void initDrag(double x, double y);
    std::int32_t hitCheck(const ui::Event& e) override;
    /// The items under the pointer at the last hitCheck.
    std::vector<QVShapeOnScreenSelection>& getCurrentSelection() { return _currentSelection; }
    /// The selected items.
    std::vector<QVShapeOnScreenSelection>& getSelection() { return _selection; }

    void draw() override;
    /// The lines between the points (and the tangent lines when tangents are
    /// drawn), each point taken from the shape's own space into film space
    /// (localToFilm) and then through transform. Mode 2 is picking.
    virtual void drawControlPolygonWithTransform(const KWMatrix44Tmpl<double>& transform, int mode);
    /// The vertex handles, named for picking by index + 1: the vertex image
    /// of the vertex's handle state when there is one (the selected set for
    /// a selected vertex), else a plain square in the vertex colour (orange
    /// when selected); picking always draws the square.
    virtual void drawVerticesWithTransform(const KWMatrix44Tmpl<double>& transform, int mode);
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool keyDownOSC(const ui::Event& e) override;
    bool selectAll();
    bool selectNone();
    /// Deletes the selected points; a shape left without points stays.
    bool deleteSelected();
    std::string getDefaultCursor() override { return WGCursor::JXCursorWithName(JXCursorPen); }

    /// The canvas point of the event in the shape's plane (its own space,
    /// where its vertices are kept).
    KWVector2<double> shapePoint(const ui::Event& e);
    /// The canvas point of the event, and a canvas point in the shape's plane.
    KWVector2<double> filmPoint(const ui::Event& e);
    KWVector2<double> shapePointFromFilm(const KWVector2<double>& film);
    /// The view pixel (y up) where the canvas shows a point of the shape's
    /// own space.
    KWVector2<double> pointInView(const KWVector2<double>& shapePoint);
    /// The shape's own space into film space as the canvas shows the shape
    /// at the host's time: the shape's transform with every parent's (read
    /// through the object delegate, aimed at the shape), then the view's
    /// world-to-film matrix. NO without a shape.
    bool localToFilm(KWMatrix44Tmpl<double>& m);
    /// The same into the view's pixels (film to view after it).
    bool localToView(KWMatrix44Tmpl<double>& m);

protected:
    /// Fills the vertex and tangent images (none here: plain squares).
    virtual void setupAssets() {}
    /// Whether vertex i draws as selected (the selection list here).
    virtual bool isVertexSelected(std::size_t index) const;
    /// The handle state vertex i draws in, the index into the vertex image
    /// sets: 0 normal, 1 rollover, 2 pressed, 3 inactive, 4 disabled (0
    /// here).
    virtual int vertexHandleState(std::size_t index) const;
    /// Hooks of the core's controls around a vertex drag.
    virtual void setupSnapping(bool) {}
    virtual void cleanupSnapping() {}
    /// Works out the snap bounds of a drag at its press (nothing here).
    virtual void calculateSnapBounds(const ui::Event&) {}
    /// Moves a dragged vertex's canvas point onto a snap line (nothing here).
    virtual void snapFilmPoint(KWVector2<double>&) {}

    QVRotoshape* _shape = nullptr;
    bool _isTool = false;
    bool _isMask = false;
    bool _startDrag = false;
    bool _translate = false;
    bool _mouseWasDragged = false;
    bool _addedPoint = false;
    /// Tangent handles are drawn and picked.
    bool _drawTangents = true;
    /// Only the outline is shown: no handles are drawn or picked.
    bool _outlineOnly = false;
    /// The control polygon's colour and the plain vertex squares' colour
    /// (red, green, blue, alpha in sRGB).
    std::array<double, 4> _rotoshapeOSCColor{1.0, 1.0, 1.0, 1.0};
    std::array<double, 4> _rotoshapeVertexColor{0.0, 0.0, 0.0, 1.0};
    KWVector2<double> _start;
    std::vector<QVShapeOnScreenSelection> _currentSelection;
    std::vector<QVShapeOnScreenSelection> _selection;
    /// Vertex images by handle state (0 normal, 3 inactive, 4 disabled).
    std::array<std::shared_ptr<HKMultiResTexture>, 5> _normalVertexAssets;
    std::array<std::shared_ptr<HKMultiResTexture>, 5> _selectedVertexAssets;
    std::shared_ptr<HKMultiResTexture> _tangentAsset;

private:
    /// The points drawn: the shape's vertices in film space, then through
    /// transform.
    std::vector<KWVector2<double>> drawnPoints(const KWMatrix44Tmpl<double>& transform);
    /// The shape's transform into the world, with its parents'.
    bool localToWorld(QVRotoshape* shape, KWMatrix44Tmpl<double>& m);
};
