#pragma once

#include <handlewick/HKDrawing.h>
#include <handlewick/HKScale3D.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector2.h>

#include <vector>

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

    /// The fixed frame round an element the tool does not act on (another
    /// selected element): the box's twelve edges (local space) through the
    /// local-to-world and world-to-view matrices, drawn as lines in view
    /// pixels over their shadows in the colour (during a draw or a picking
    /// pass; outside one nothing is drawn). Answers the edges' view ends,
    /// two per edge.
    static std::vector<KWVector2<double>> drawFixedGeometry(const KWMatrix44Tmpl<double>& localToWorld,
                                                            const KWBox<double>& box,
                                                            const KWMatrix44Tmpl<double>& worldToView,
                                                            const HKColor& colour);
};
