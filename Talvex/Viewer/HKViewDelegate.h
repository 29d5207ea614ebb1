#pragma once

#include <Talvex/TalvexExport.h>

#include <handlewick/HKOnScreenControl.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

#include <cstdint>

struct QVInfoBarStatusText;
namespace ui {
class View;
}

/// A camera ray through a film point: origin and direction in world space.
struct QV_EXPORT HKRay {
    KWVector3<double> origin;
    KWVector3<double> direction;
};

/// A plane a·x + b·y + c·z + d = 0 in world space.
struct QV_EXPORT HKPlane {
    double a = 0.0, b = 0.0, c = 0.0, d = 0.0;
};

/// What onscreen controls, tools and overlays ask of the view they draw in:
/// its geometry and camera, transforms, proxy rendering, snapping and the
/// info bar. It is also the drawing space the onscreen-control kit draws
/// and picks controls in.
class QV_EXPORT HKViewDelegate : public HKDrawingSpace {
public:
    ~HKViewDelegate() override;

    virtual ui::View* getView() = 0;
    virtual double backingScaleFactor() const = 0;
    virtual CMTime getFrameDuration() const = 0;
    virtual void incProxyRend() = 0;
    virtual void decProxyRend() = 0;
    virtual void setTime(const CMTime& time) = 0;
    virtual void gotoStartOrEndTime(bool end) = 0;
    virtual void locateViewTimeAtSampleBoundary() = 0;
    virtual void jogFrameBy(int frames) = 0;
    virtual void getWorldToFilm(KWMatrix44Tmpl<double>& out) = 0;
    virtual void getFilmToView(KWMatrix44Tmpl<double>& out) = 0;
    virtual void getWorldToView(KWMatrix44Tmpl<double>& out) = 0;
    virtual void getWorldToViewWithPAR(KWMatrix44Tmpl<double>& out) = 0;
    virtual void getEyeToWorld(KWMatrix44Tmpl<double>& out) = 0;
    virtual void getWorldToEye(KWMatrix44Tmpl<double>& out) = 0;
    virtual HKRay computeRay(const KWVector3<double>& filmPoint) = 0;
    virtual bool getNearClip(HKPlane& plane) = 0;
    virtual bool viewIsOrthographic() = 0;
    virtual KWVector3<double> getWorldSpaceEyePosition() = 0;
    virtual void updateInfoBarObjectStatus(const char* status) = 0;
    /// A status text with coloured stretches; the plain text by default.
    virtual void updateInfoBarObjectStatusText(const QVInfoBarStatusText& status);
    virtual void hideInfoBarObjectStatus() = 0;

    // Snapping: a mover starts a session, corrects each proposed offset
    // (film units; exact for nudges) and ends it.
    virtual bool isSnapping() = 0;
    /// selectedOnly: only the selected objects move.
    virtual void startSnappingWithSelectedOnly(bool selectedOnly) = 0;
    /// A moved rectangle (x, y, width, height); dx, dy replaced by the snapped offsets.
    virtual void checkSnapsFor(double x, double y, double width, double height, double& dx, double& dy,
                               bool exact) = 0;
    /// A moved point.
    virtual void checkSnapsForX(double x, double y, double& dx, double& dy, bool exact) = 0;
    /// Hides the snap lines.
    virtual void dismissSnaps() = 0;
    virtual void endSnapping() = 0;
};
