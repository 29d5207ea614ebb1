#pragma once

// The Align To behaviour's canvas control: one handle at the target's
// alignment point; dragging it moves the source offset by the pointer's
// displacement along the target's own X and Y.

#include <Behaviors/BehaviorsExport.h>

#include <handlewick/HKChannelPositionOSC.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>
#include <paramlink/QVChannelRef.h>

#include <cstdint>
#include <vector>

class QVAlignToBehavior;
class QVOSCObjectDelegate;

class BH_EXPORT QVAlignBehaviorOSC : public HKChannelPositionOSC {
public:
    /// The handle images of the kit's bundle (normal, pressed).
    static constexpr const char* kNormalImage = "Shared_OSC_EffectCenterPoint_8x_Normal";
    static constexpr const char* kPressedImage = "Shared_OSC_EffectCenterPoint_8x_Pressed";

    /// One handle: the behaviour's Source Offset.
    QVAlignBehaviorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVAlignBehaviorOSC() override;

    /// The point of rectangle r (x, y, width, height) that alignment tag a
    /// names; (cx, cy) are the custom fractions (tag 12), pivot the
    /// object's pivot (tag 34). Tags without a point give (0, 0).
    static KWVector2<double> alignmentPointOfRect(int a, const KWRect<double>& r, double cx, double cy,
                                                  const KWVector3<double>& pivot);
    /// The target's alignment point at t in the target's own space, for a
    /// channel of the behaviour; (0, 0) without a behaviour. A target that
    /// is not an element keeps the empty rectangle (0, 0, −1, −1).
    static KWVector2<double> getOSCPosition(QVChannelBase* channel, const CMTime& t);
    /// The source offset's new X and Y for the pointer at film point p:
    /// p through the inverse of the X, Y and W rows and columns of
    /// worldToFilm × localToWorld × translate(−offset), less the handle's
    /// point b. A projection without inverse maps p through itself.
    static KWVector2<double> offsetForFilmPoint(const KWVector2<double>& p, const KWMatrix44Tmpl<double>& worldToFilm,
                                                const KWMatrix44Tmpl<double>& localToWorld,
                                                const KWVector3<double>& offset, const KWVector2<double>& b);

    std::size_t handleCount() const { return _handles.size(); }
    /// The channel of handle k (from 1), found again through the edited
    /// object; none when it has gone.
    QVChannelBase* channelOfHandle(std::int32_t k) const;
    /// The behaviour the control edits, or none.
    QVAlignToBehavior* getBehavior() const;
    /// Where handle k (from 1) is drawn, in view pixels; false when it is
    /// not drawn (its channel hidden).
    bool handleViewPoint(std::int32_t k, KWVector2<double>& view);

    void draw() override;
    void mouseDragged(const ui::Event& e) override;
    bool getPositionPoint(int index, KWVector2<double>& film) override;
    bool beginPositionMove(int index) override;
    void endPositionMove(int index) override;
    bool handleRecordWhilePlayback() override { return true; }

private:
    struct Handle {
        std::uint32_t objectID = 0;
        QVChannelRef ref;
        bool flag = false;
    };
    QVOSCObjectDelegate* delegate() const;
    CMTime hostTime() const;
    /// What the handles are drawn through: film-to-view for a filter in
    /// screen space, else world-to-view × local-to-world.
    KWMatrix44Tmpl<double> drawingMatrix();

    std::vector<Handle> _handles;
    bool _capturing = false;
};
