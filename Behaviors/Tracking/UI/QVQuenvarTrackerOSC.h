#pragma once

// The canvas control of the dominant-motion tracker's mask: a rotated
// rectangle that limits the analysed region. A drag on empty canvas draws
// a new mask; the body moves it, the edges and corners resize it (about
// the centre with Option) and the rotation handle turns it.

#include <Behaviors/Tracking/UI/QVTrackerOSCAPI.h>

#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

class QVQuenvarTracker;

class BH_EXPORT QVQuenvarTrackerOSC : public QVTrackerOSCAPI {
public:
    /// Parts: the body, the edges left, right, top and bottom, the corners
    /// top-left, top-right, bottom-right and bottom-left, the rotation handle.
    enum Part : std::uint32_t {
        kBody = 1,
        kLeft,
        kRight,
        kTop,
        kBottom,
        kTopLeft,
        kTopRight,
        kBottomRight,
        kBottomLeft,
        kRotation
    };

    QVQuenvarTrackerOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);

    QVTracker* getTracker() const override;
    QVQuenvarTracker* getQuenvarTracker() const;
    bool needsOSC() override;

    void draw() override;
    void drawOSC(QVRenderState* state, const KWMatrix44Tmpl<double>& worldToView, int mode) override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    bool deleteSelection() override;
    /// Edits the mask for the active part with the source point (x, y).
    void modify(const ui::Event& e, double x, double y);

    /// Sine and cosine of an angle, exact at the quarter turns.
    static void sinCos(double angle, double& s, double& c);
    /// A local point of the mask frame in source coordinates.
    static KWVector2<double> maskToSource(const KWVector2<double>& centre, double angle, double x, double y);

    /// Tests set the part as a pick would.
    void setActivePart(std::uint32_t part) { _activePart = part; }
    bool hitSomething() const { return _hit; }
    /// Where the last display pass drew the frame-failure badge, in view
    /// pixels; an empty rectangle when it drew none.
    KWRect<double> lastBadge() const { return _badge; }

    /// The dashes of the rotation handle's line, in view pixels.
    static constexpr double kDash = 4.0;

private:
    CMTime now() const;
    bool _hit = false;
    KWRect<double> _badge{0, 0, -1, -1};
};
