#pragma once

#include <handlewick/HKOnScreenControl.h>
#include <handlewick/HKScale3DImpl.h>

/// The 3D scale gizmo (parts of HKScale3DImpl): a cube at the end of each of
/// the element's axes and one at the centre. The kit draws, picks and
/// follows the drag; a subclass tells it where the element stands
/// (getTransformInfo), casts the pointer's ray (getViewRay) and applies the
/// factors to the scale at the press (beginScale, scaleBy, endScale).
class HK_EXPORT HKScale3D : public HKOnScreenControl {
public:
    HKScale3D(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKScale3D() override;

    virtual bool getTransformInfo(HKTransformFrame& info);
    virtual bool getViewRay(const ui::Event& e, KWRay3<double>& ray);
    virtual bool beginScale(std::int32_t part, const HKTransformFrame& atPress);
    /// The factors per axis, against the scale at the press.
    virtual void scaleBy(const KWVector3<double>& factors, const ui::Event& e);
    virtual void endScale();

    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool is3DOSC() override { return true; }
    bool postRedisplayOnActivePartChange() override { return true; }

    /// Draws (and in a pick pass names) the axis cubes and, with `uniform`,
    /// the centre cube.
    static void drawScaleParts(const HKTransformFrame& info, std::int32_t active, bool uniform = true);
    bool isScaling() const { return _scaling; }
    /// Whether the centre cube (uniform scale) is there; off where another
    /// control owns the centre.
    void setShowsUniformHandle(bool on) { _showsUniform = on; }
    bool showsUniformHandle() const { return _showsUniform; }

protected:
    bool _showsUniform = true;
    bool _scaling = false;
    std::int32_t _dragPart = 0;
    HKTransformFrame _atPress;
    KWVector3<double> _startPoint;
};
