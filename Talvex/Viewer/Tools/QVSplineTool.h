#pragma once

#include <Talvex/Viewer/Tools/QVShapeTool.h>

#include <memory>

class KWColor;
class WGColorWell;
class QVRotoshapeOnscreenControl;

/// Draws a shape point by point: the first click creates the shape in the
/// scene (hidden from the lists while drawn) inside the canvas's temporary
/// undo, and the shape control in tool mode places a point at each click
/// (a drag pulls its tangents). A double click finishes the shape open, a
/// click on the first point of four or more closes it, "c" toggles closed
/// and finishes, Return finishes (two points or more; fewer cancel), and
/// Escape cancels. The finished shape is one undo step, and the edit tool
/// takes over with the shape control.
class QV_EXPORT QVSplineTool : public QVShapeTool {
public:
    /// The curve type of the spline tool freed last (Bézier at first).
    static std::uint32_t lastInterpolation;

    QVSplineTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVSplineTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    std::string getDefaultCursor() override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    void setInterpolation(std::uint32_t interpolation);
    std::uint32_t getInterpolation() const { return _interpolation; }

    void mouseMoved(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool keyDownOSC(const ui::Event& e) override;
    bool keyUpOSC(const ui::Event& e) override;
    void endWithDocument(QVDocument* document) override;
    void draw() override;
    /// Called after a drawing was thrown away (nothing here).
    virtual void didCancelDrawing() {}
    /// The shape control keeps the path's points in the drawn shape's own
    /// space.
    bool drawsInShapeSpace() const override { return true; }

    QVRotoshapeOnscreenControl* control() const { return _rotoOSC.get(); }

    /// The primary colour of the option panel's well, kept in the user
    /// defaults under "QVSplineTool::PrimaryColor" (white by default).
    static void setPrimaryColor(const KWColor& colour);
    /// The well's colour, in sRGB, as the primary colour.
    static void setPrimaryColor(const WGColorWell& well);
    static KWColor getPrimaryColor();
    /// Registers the class's defaults once per process (the primary colour,
    /// white); every constructor and read calls it.
    static void initialize();
    static bool gSplineToolInitialized;
    /// The option panel's well that shows the primary colour (not owned;
    /// none unless the panel connects one).
    void setPrimaryColorWell(WGColorWell* well) { _pPrimaryColorWell = well; }
    /// Shows the primary colour in the panel's well.
    void updateOptionsView();

protected:
    /// Starts the drawing at the press: the shape in the scene, the control,
    /// the temporary undo. False when the press starts nothing.
    bool beginShape(const ui::Event& e);
    /// Ends a finished drawing: the temporary undo and its items go, the
    /// shape's addition is recorded and the edit tool takes over.
    void completeDrawing(QVScene* scene);
    /// Throws the drawing away: the temporary undo and the shape go.
    void cancelDrawing();
    /// The animate flag back and the change done.
    void commonEnd();
    std::size_t vertexCount() const;

    std::unique_ptr<QVRotoshapeOnscreenControl> _rotoOSC;
    std::uint32_t _interpolation = 1;
    bool _temporaryUndo = false;
    WGColorWell* _pPrimaryColorWell = nullptr;
};
