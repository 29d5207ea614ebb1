#pragma once

#include <handlewick/HKScale3D.h>

/// The 3D scale gizmo as a control of its own, bound to the element's scale
/// channel (the channel it was made with): answers the scale at the press
/// with the factors applied through setScale, which a subclass writes.
class HK_EXPORT HKScale3DOSC : public HKScale3D {
public:
    HKScale3DOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKScale3DOSC() override;

    /// Writes the new scale (the base does nothing).
    virtual void setScale(const KWVector3<double>& scale);
    /// The scale at the press times the factors, each axis at least the
    /// kit's minimum factor times its start value.
    void scaleBy(const KWVector3<double>& factors, const ui::Event& e) override;
    QVChannelBase* getScaleChannel() const { return channel(); }
};
