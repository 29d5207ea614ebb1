#pragma once

#include <Talvex/Viewer/Tools/QVShapeTool.h>

/// Draws an ellipse shape (curve type 4) of curvature 0.5 by dragging its
/// box; the base of the circle tools, with no component of its own.
class QV_EXPORT QVSuperEllipseTool : public QVShapeTool {
public:
    /// The superellipse control ("On Screen Control Super Ellipse").
    static const KWUUID kSuperEllipseOSCClassID;

    QVSuperEllipseTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVSuperEllipseTool() override;

    KWUUID getOSCClassID() const override { return kSuperEllipseOSCClassID; }
    virtual double getDefaultCurvature() const { return 0.5; }
    /// The rubber band: the box, then the superellipse through it.
    void draw() override;
    void createShape(const CMTime& t) override;
};
