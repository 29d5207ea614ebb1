#pragma once

#include <handlewick/HKBrush.h>
#include <handlewick/HKOnScreenControl.h>

#include <kernwell/KWVector3.h>

#include <vector>

/// The plain line paths are drawn with unless given another brush.
HK_EXPORT extern const HKOutlineBrush gHKLineBrush;

/// The path an element travels, drawn on the canvas: a line through the
/// path's samples in film space, offset by the owner offset. The samples are
/// rebuilt by the next update after setDirty; a subclass supplies them
/// (buildPathSamples), the offset the drawn path sits at
/// (calculateOwnerOffset) and the object's transform (applyObjectTransform).
///
/// Part 1 is the path line; the viewer hands double clicks on a path control
/// to the control itself.
class HK_EXPORT HKMotionPathBase : public HKOnScreenControl {
public:
    enum Part : std::int32_t { kPathPart = 1 };

    HKMotionPathBase(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKMotionPathBase() override;

    /// Marks the samples out of date (YES) or current.
    virtual void setDirty(bool dirty);
    bool isDirty() const { return _dirty; }
    /// Rebuilds the samples when dirty: buildPathSamples, then each sample
    /// through applyObjectTransform and moved by calculateOwnerOffset.
    virtual void update();
    /// The drawn points after the last update (film space).
    const std::vector<KWVector3<double>>& pathPoints() const { return _points; }
    /// Whether the drawn path closes on its first point.
    bool isPathClosed() const { return _closed; }

    /// The path's own samples; answers whether it closes. The base has none.
    virtual bool buildPathSamples(std::vector<KWVector3<double>>& samples);
    /// The point the drawn path is offset by; (0, 0, 0) in the base.
    virtual KWVector3<double> calculateOwnerOffset();
    /// Applies the object's transform to one point in place; none in the base.
    virtual void applyObjectTransform(double* x, double* y, double* z);

    /// The event's pointer in film space, through the drawing space's
    /// film-to-view transform; NO without a drawing space.
    bool filmPointOfEvent(const ui::Event& e, double& x, double& y);
    /// The colour the path line is drawn in while it is not the active part
    /// (a light grey unless set). The strips of a brush that names colours of
    /// the kit's set are drawn in those colours, tinted by this one once it
    /// is set; strips that name none are drawn in it.
    void setPathColor(float r, float g, float b, float a);
    /// The brush the path line is drawn with (not owned; null:
    /// gHKLineBrush).
    void setPathBrush(const HKOutlineBrush* brush) { _brush = brush; }
    const HKOutlineBrush& pathBrush() const { return _brush ? *_brush : gHKLineBrush; }
    /// Samples a subclass takes per frame between the path's ends (at
    /// least 1; 1 unless set).
    void setSamplingResolution(int samplesPerFrame) { _samplingResolution = samplesPerFrame < 1 ? 1 : samplesPerFrame; }
    int samplingResolution() const { return _samplingResolution; }
    /// Whether a sweep may select the path's keyframes (YES unless set).
    void setAllowsSweepSelection(bool allows) { _allowsSweepSelection = allows; }
    bool allowsSweepSelection() const { return _allowsSweepSelection; }

    void draw() override;
    bool postRedisplayOnActivePartChange() override { return true; }
    int getDrawingOrder() override { return -1; }

protected:
    std::vector<KWVector3<double>> _points;
    bool _closed = false;
    bool _dirty = true;
    float _pathColour[4] = {0.85f, 0.85f, 0.85f, 0.9f};
    bool _pathColourSet = false;
    const HKOutlineBrush* _brush = nullptr;
    int _samplingResolution = 1;
    bool _allowsSweepSelection = true;
};
