#pragma once

// A movable box as a control's subject, and a workspace with one view and
// one control, for the tests of the translate and rotate controls.

#include "VxViewTestSupport.h"

#include <Vantrix/VxRayHit.h>
#include <Vantrix/VxTransformSubject.h>
#include <Vantrix/VxWorkspace.h>

#include <kernwell/KWPtr.h>
#include <kernwell/KWQuat.h>

namespace vxcontrol_test {

/// A box of half-size `half` about its translation, turned by its rotation
/// (the box does not turn its bounds: they stay axis-aligned).
class BoxSubject : public VxTransformSubject {
public:
    explicit BoxSubject(KWVector3<double> at = {0, 0, 0}, double half = 1) : translation(at), half_(half) {}
    void cast(const KWRay3<double>&, VxRayHit&) override {}
    void worldMatrix(KWMatrix44Tmpl<double>& m) const override
    {
        m = KWMatrix44Tmpl<double>();
        m.rightTranslate(translation.x, translation.y, translation.z);
    }
    void localBoundingBox(KWBox<double>& box) const override { box = KWBox<double>(-half_, half_, -half_, half_, -half_, half_); }
    void localMatrix(KWMatrix44Tmpl<double>& m) const override { worldMatrix(m); }
    void setTranslation(const KWVector3<double>& t) override { translation = t; }
    KWVector3<double> getTranslation() const override { return translation; }
    void setRotation(const KWQuat<double>& q) override { rotation = q; }
    KWQuat<double> getRotation() const override { return rotation; }
    void setScale(const KWVector3<double>& s) override { scale = s; }
    KWVector3<double> getScale() const override { return scale; }

    KWVector3<double> translation;
    KWQuat<double> rotation{1, 0, 0, 0};
    KWVector3<double> scale{1, 1, 1};

private:
    double half_;
};

/// A camera at eye looking at target (roll left as the shortest turn from
/// looking along −z gives it).
inline KWPtr<VxCamera> lookingAt(KWVector3<double> eye, KWVector3<double> target)
{
    KWPtr<VxSimpleCamera> c(new VxSimpleCamera());
    KWVector3<double> d = target - eye;
    d.normalize();
    KWQuat<double> q;
    q.setRotation(KWVector3<double>(0, 0, -1), d);
    c->setTranslation(eye);
    c->setRotation(q);
    return c;
}

template <class Control>
struct ControlStage {
    KWPtr<VxNSView> view;
    KWPtr<VxWorkspace> workspace{new VxWorkspace()};
    KWPtr<Control> control{new Control()};
    vxview_test::FakePlatformEvent platform;

    explicit ControlStage(KWPtr<VxCamera> camera = KWPtr<VxCamera>(), double width = 800, double height = 600)
        : view(vxview_test::makeView(width, height, camera))
    {
        workspace->addView(view);
        workspace->addControl(control);
    }
    ~ControlStage()
    {
        workspace->clearControls();
        workspace->removeView(view.get());
    }
    KWPtr<BoxSubject> subject(KWVector3<double> at = {0, 0, 0})
    {
        KWPtr<BoxSubject> s(new BoxSubject(at));
        VxWorkspace::SubjectList list(1, 1);
        list[0] = s;
        workspace->setSubjects(list);
        return s;
    }
    /// An event at display point p of view v (this stage's by default).
    VxNSEvent at(KWVector2<double> p, int type = 1, long button = 0, VxNSView* v = nullptr)
    {
        VxNSView* in = v ? v : view.get();
        const KWRect<double> b = in->displayBounds();
        platform.location = KWVector2<double>((p.x - b.x) * VxBaseView::kDisplayPitch, (p.y - b.y) * VxBaseView::kDisplayPitch);
        platform.type_ = type;
        platform.buttonNumber_ = button;
        return VxNSEvent(in, &platform);
    }
    /// The display point of world point p.
    KWVector2<double> display(KWVector3<double> p, VxView* v = nullptr) const
    {
        KWVector3<double> q;
        (v ? v : static_cast<VxView*>(view.get()))->displayProject(p, q);
        return KWVector2<double>(q.x, q.y);
    }
};

} // namespace vxcontrol_test
