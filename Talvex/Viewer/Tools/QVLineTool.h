#pragma once

#include <Talvex/Viewer/Tools/QVShapeTool.h>

/// Draws a straight two-point line by dragging: the first drag creates an
/// open linear shape kept outside the scene while the tool previews the
/// line, Shift constrains it to horizontal, vertical or 45 degrees, and the
/// release writes the two points and adds the line as one undo step. The
/// line tool stays current for the next line.
class QV_EXPORT QVLineTool : public QVShapeTool {
public:
    QVLineTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVLineTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    std::string getCursorWithEvent(const ui::Event& e) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool keyDownOSC(const ui::Event& e) override;
    void endWithDocument(QVDocument* document) override;
    void draw() override;
    /// Adds the two points, _begin then _end, at t.
    void line(const CMTime& t);

    KWVector2<double> lineBegin() const { return _begin; }
    KWVector2<double> lineEnd() const { return _end; }

    /// The end point's offset from the anchor for the drag d with Shift:
    /// between 30 and 60 degrees (both excluded) the 45-degree diagonal of
    /// the drag's length, its horizontal part divided by the pixel aspect;
    /// else horizontal when |dx| > |dy|, vertical otherwise.
    static KWVector2<double> constrainOffset(const KWVector2<double>& d, double aspect);

private:
    bool commitLine(QVScene* scene, const CMTime& t);

    KWVector2<double> _begin;
    KWVector2<double> _end;
};
