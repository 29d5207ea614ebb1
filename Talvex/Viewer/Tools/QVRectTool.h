#pragma once

#include <Talvex/Viewer/Tools/QVShapeTool.h>

#include <vector>

/// Draws a rectangle shape (curve type 5) by dragging its box, rounded by
/// the roundness preference.
class QV_EXPORT QVRectTool : public QVShapeTool {
public:
    /// The rectangle control ("On Screen Control Rectangle").
    static const KWUUID kRectangleOSCClassID;

    QVRectTool(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVRectTool() override;

    KWUUID getClassID() const override;
    std::string getName() const override;
    std::string getTooltip() const override;
    KWUUID getOSCClassID() const override { return kRectangleOSCClassID; }
    /// The rubber band: the rounded outline (and fill) of the box, then the
    /// box itself.
    void draw() override;
    void createShape(const CMTime& t) override;
    /// The roundness the tool gives new rectangles (a preference).
    virtual double getDefaultRoundness() const;
    /// The roundness channel's default becomes getDefaultRoundness, the
    /// channel reset to it.
    void roundShape();

    /// The circular moving average of a closed polyline: each output point
    /// is the mean of the 2·amount points from it on (indices wrapping), and
    /// the first output repeats at the end. With an amount of 0 or less the
    /// points stay as they are (the caller draws the plain box).
    static void smoothContour(std::vector<double>& x, std::vector<double>& y, int amount);
    /// The rounded rubber band of a box with the roundness: the outline
    /// walked clockwise from the top-left in 4-unit steps, smoothed by
    /// min(|h|/4, |w|/4, roundness/2); empty when that amount is below 1.
    static void roundedBand(double left, double top, double right, double bottom, double roundness,
                            std::vector<double>& x, std::vector<double>& y);
};
