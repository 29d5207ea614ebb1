#include "VxControlTestSupport.h"

#include "support/GLRecorder.h"

#include <Vantrix/VxOverlayDrawing.h>
#include <Vantrix/VxTranslateControl.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vxcontrol_test;
using plexa::test::GLRecorder;
namespace GLe = Rasterine::GLenums;

namespace vxtranslatecontrol_test {

using Stage = ControlStage<VxTranslateControl>;

/// Answers the GL queries the shaft outlines make with what the view
/// loads: its viewport, projection and model-view.
void answerView(GLRecorder& gl, VxView& view)
{
    const KWRect<double> d = view.deviceBounds();
    gl.answer(GLe::kViewport, {d.x, d.y, d.width, d.height});
    KWMatrix44Tmpl<double> p, m;
    view.projectionMatrix(p);
    view.modelviewMatrix(m);
    const KWMatrix44Tmpl<double> pm = p * m;
    std::vector<double> columns(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            columns[4 * c + r] = pm(r, c);
    gl.answer(GLe::kProjectionMatrix, columns);
    gl.answer(GLe::kModelviewMatrix, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}


/// The device point of a homogeneous world point, in the device space GL
/// holds while the control draws (the queries answered by answerView).
KWVector2<double> device(VxView&, const std::vector<double>& v)
{
    KWMatrix44Tmpl<double> m;
    vxLocalToDevice(m);
    const KWVector4<double> q =
        m.transform(KWVector4<double>(v[0], v[1], v.size() > 2 ? v[2] : 0, v.size() > 3 ? v[3] : 1));
    return KWVector2<double>(q.x / q.w, q.y / q.w);
}

KWPtr<VxCamera> oblique() { return lookingAt({30, 20, 40}, {0, 0, 0}); }

/// Renders the control into its view with the GL queries answered.
void draw(Stage& s, GLRecorder& gl)
{
    answerView(gl, *s.view);
    s.control->render(s.view.get());
}

} // namespace vxtranslatecontrol_test
using namespace vxtranslatecontrol_test;

TEST(VxTranslateControl, arrowsAreAHundredDeviceUnitsWithShaftsTwoWide)
{
    Stage s(oblique());
    s.subject({1, -2, 0.5});
    GLRecorder gl;
    draw(s, gl);
    ASSERT_TRUE(gl.balanced());
    const auto prims = gl.primitives();
    ASSERT_EQ(prims.size(), 6u);
    const auto colours = gl.named("color4f");
    ASSERT_EQ(colours.size(), 3u);
    double squares = 0;
    const KWVector3<double> c(1, -2, 0.5);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const KWManagedColorTemplate<0> want = axisColor(k);
        EXPECT_EQ(colours[k].args, (std::vector<double>{want.red, want.green, want.blue, want.alpha}));
        // The shaft: a quadrilateral 2 device units wide round the segment
        // from the centre to 0.9 of the arrow.
        const auto& shaft = prims[2 * k];
        ASSERT_EQ(shaft.mode, GLe::kPolygon);
        ASSERT_EQ(shaft.vertices.size(), 4u);
        // Drawable as they stand: GL clips vertices whose w is not positive.
        // They lie beside the shaft itself, at its depth, not elsewhere on
        // the lines of sight.
        for (const auto& v : shaft.vertices) {
            EXPECT_GT(v.args.at(3), 0);
            const KWVector3<double> w(v.args[0] / v.args[3], v.args[1] / v.args[3], v.args[2] / v.args[3]);
            const KWVector3<double> off = w - c;
            const KWVector3<double> across = off - axisDirection(k) * off.dot(axisDirection(k));
            EXPECT_LT(across.length(), 0.05 * s.control->handleLength());
        }
        const KWVector3<double> end = c + axisDirection(k) * s.control->handleLength();
        const KWVector2<double> d0 = device(*s.view, {c.x, c.y, c.z}), d1 = device(*s.view, {end.x, end.y, end.z});
        const KWVector3<double> shaftEnd = c + axisDirection(k) * (0.9 * s.control->handleLength());
        const KWVector2<double> d9 = device(*s.view, {shaftEnd.x, shaftEnd.y, shaftEnd.z});
        const double ux = (d1.x - d0.x) / std::hypot(d1.x - d0.x, d1.y - d0.y);
        const double uy = (d1.y - d0.y) / std::hypot(d1.x - d0.x, d1.y - d0.y);
        for (int i = 0; i < 4; ++i) {
            const KWVector2<double> q = device(*s.view, shaft.vertices[i].args);
            // One unit either side of the segment, at one of its ends.
            const double across = (q.x - d0.x) * -uy + (q.y - d0.y) * ux;
            EXPECT_NEAR(std::fabs(across), 1, 1e-6) << i;
            const double along = std::hypot(q.x - d0.x, q.y - d0.y) < 2 ? 0 : std::hypot(q.x - d9.x, q.y - d9.y);
            EXPECT_NEAR(along, 0, 1.0 + 1e-6) << i;
        }
        // The head: a triangle whose tip is the arrow's end.
        const auto& head = prims[2 * k + 1];
        ASSERT_EQ(head.mode, GLe::kTriangles);
        ASSERT_EQ(head.vertices.size(), 3u);
        EXPECT_NEAR(head.vertices[2].args[0], end.x, 1e-12);
        EXPECT_NEAR(head.vertices[2].args[1], end.y, 1e-12);
        EXPECT_NEAR(head.vertices[2].args[2], end.z, 1e-12);
        // The screen length at the centre, scaled to the arrow's length.
        const double h = 1e-4;
        const KWVector3<double> p = c + axisDirection(k) * h, m = c - axisDirection(k) * h;
        const KWVector2<double> dp = device(*s.view, {p.x, p.y, p.z}), dm = device(*s.view, {m.x, m.y, m.z});
        const double rate = std::hypot(dp.x - dm.x, dp.y - dm.y) / (2 * h);
        squares += rate * rate * s.control->handleLength() * s.control->handleLength();
    }
    // The three arrows' screen lengths at the centre make 100 device units
    // together.
    EXPECT_NEAR(std::sqrt(squares), 100, 1e-3);
    // Depth testing is off while the arrows draw and on again after.
    EXPECT_EQ(gl.named("disable").at(0).args.at(0), GLe::kDepthTest);
    EXPECT_EQ(gl.named("enable").back().args.at(0), GLe::kDepthTest);
}

TEST(VxTranslateControl, anAxisSeenEndOnIsNeitherDrawnNorHit)
{
    // The default camera looks along −z at the subject: z is end-on.
    Stage s;
    s.subject();
    {
        // Before anything is drawn no arrow is visible.
        VxNSEvent e = s.at({0, 0});
        EXPECT_EQ(s.control->distanceFromEvent(&e), std::numeric_limits<double>::max());
        EXPECT_FALSE(s.control->handleEvent(&e));
    }
    GLRecorder gl;
    draw(s, gl);
    EXPECT_TRUE(s.control->axisVisible(0));
    EXPECT_TRUE(s.control->axisVisible(1));
    EXPECT_FALSE(s.control->axisVisible(2));
    EXPECT_EQ(gl.primitives().size(), 4u);
    for (const KWVector2<double> p : {KWVector2<double>(0, 0), KWVector2<double>(0.01, 0.02), KWVector2<double>(-1, -1)}) {
        VxNSEvent e = s.at(p);
        int axis = -1;
        double d = 0;
        s.control->resolveEvent(&e, axis, d);
        EXPECT_NE(axis, 2);
        EXPECT_LT(d, std::numeric_limits<double>::max());
    }
}

TEST(VxTranslateControl, draggingAnArrowMovesTheSubjectsAlongItsAxis)
{
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        Stage s(oblique());
        auto box = s.subject({1, -2, 0.5});
        GLRecorder gl;
        draw(s, gl);
        const KWVector3<double> c(1, -2, 0.5), d = axisDirection(k);
        const double length = s.control->handleLength();
        VxNSEvent down = s.at(s.display(c + d * length), 1, 0);
        EXPECT_NEAR(s.control->distanceFromEvent(&down), 0, 1e-9);
        EXPECT_TRUE(s.workspace->handleEvent(&down));
        EXPECT_EQ(s.workspace->lockedControl(), s.control.get());
        EXPECT_TRUE(s.control->dragging());
        EXPECT_EQ(s.control->activeAxis(), k);
        for (double t : {2.0, -0.75}) {
            VxNSEvent drag = s.at(s.display(c + d * (length + t)), 6);
            EXPECT_TRUE(s.workspace->handleEvent(&drag));
            const KWVector3<double> want = c + d * t;
            EXPECT_NEAR(box->translation.x, want.x, 1e-9);
            EXPECT_NEAR(box->translation.y, want.y, 1e-9);
            EXPECT_NEAR(box->translation.z, want.z, 1e-9);
            EXPECT_NEAR((s.control->position() - want).length(), 0, 1e-9);
        }
        // While dragging only the active arrow is drawn, in yellow.
        gl.clear();
        s.control->render(s.view.get());
        ASSERT_EQ(gl.primitives().size(), 2u);
        EXPECT_EQ(gl.named("color4f").at(0).args, (std::vector<double>{1, 1, 0, 1}));
        VxNSEvent up = s.at({0, 0}, 2);
        EXPECT_TRUE(s.workspace->handleEvent(&up));
        EXPECT_EQ(s.workspace->lockedControl(), nullptr);
        EXPECT_FALSE(s.control->dragging());
        // Other events are not taken.
        VxNSEvent moved = s.at({0, 0}, 5);
        EXPECT_FALSE(s.control->handleEvent(&moved));
    }
}

TEST(VxTranslateControl, theRightButtonIsRefused)
{
    Stage s(oblique());
    s.subject();
    GLRecorder gl;
    draw(s, gl);
    VxNSEvent down = s.at(s.display(KWVector3<double>(s.control->handleLength(), 0, 0)), 3, 1);
    ASSERT_EQ(down.button(), kVxRightButton);
    EXPECT_FALSE(s.control->handleEvent(&down));
    EXPECT_EQ(s.workspace->lockedControl(), nullptr);
}

TEST(VxTranslateControl, aDragAlongTheAxisIsTakenWithoutMoving)
{
    Stage s(oblique());
    auto box = s.subject();
    // A second view looks straight down the x axis.
    KWPtr<VxNSView> along = vxview_test::makeView(800, 600, lookingAt({50, 0, 0}, {0, 0, 0}));
    GLRecorder gl;
    draw(s, gl);
    VxNSEvent down = s.at(s.display(KWVector3<double>(s.control->handleLength(), 0, 0)));
    ASSERT_TRUE(s.workspace->handleEvent(&down));
    ASSERT_EQ(s.control->activeAxis(), 0);
    VxNSEvent drag = s.at({0, 0}, 6, 0, along.get());
    KWRay3<double> r;
    drag.ray(r);
    // Parallel within rounding.
    ASSERT_LT(r.direction.cross(KWVector3<double>(1, 0, 0)).length2(), 1e-30);
    EXPECT_TRUE(s.control->handleEvent(&drag));
    EXPECT_EQ(box->translation, KWVector3<double>(0, 0, 0));
}

TEST(VxTranslateControl, subjectsReplacedMidDragEndTheDrag)
{
    Stage s(oblique());
    auto box = s.subject();
    GLRecorder gl;
    draw(s, gl);
    const double length = s.control->handleLength();
    VxNSEvent down = s.at(s.display(KWVector3<double>(0, length, 0)));
    ASSERT_TRUE(s.workspace->handleEvent(&down));
    auto other = s.subject({5, 5, 5});
    EXPECT_EQ(s.workspace->lockedControl(), nullptr);
    EXPECT_FALSE(s.control->dragging());
    EXPECT_EQ(s.control->position(), KWVector3<double>(5, 5, 5));
    VxNSEvent drag = s.at(s.display(KWVector3<double>(0, length + 3, 0)), 6);
    EXPECT_TRUE(s.control->handleEvent(&drag));
    EXPECT_EQ(box->translation, KWVector3<double>(0, 0, 0));
    EXPECT_EQ(other->translation, KWVector3<double>(5, 5, 5));
}

TEST(VxTranslateControl, boundsJoinTheSubjectsAndLockingNeedsAWorkspace)
{
    KWPtr<VxTranslateControl> lone(new VxTranslateControl());
    EXPECT_EQ(lone->position(), KWVector3<double>(0, 0, 0));
    VxControl::SubjectList list(3, 3);
    list[0] = KWPtr<BoxSubject>(new BoxSubject({0, 0, 0}));
    list[2] = KWPtr<BoxSubject>(new BoxSubject({4, 2, -6}));
    lone->setSubjectList(list); // the empty entry is dropped
    EXPECT_EQ(lone->subjects().count(), 2);
    EXPECT_EQ(lone->bounds(), KWBox<double>(-1, 5, -1, 3, -7, 1));
    EXPECT_EQ(lone->position(), KWVector3<double>(2, 1, -3));
    KWPtr<VxNSView> view = vxview_test::makeView(800, 600, oblique());
    GLRecorder gl;
    answerView(gl, *view);
    lone->render(view.get());
    vxview_test::FakePlatformEvent platform;
    KWVector3<double> q;
    view->displayProject(KWVector3<double>(2 + lone->handleLength(), 1, -3), q);
    const KWRect<double> b = view->displayBounds();
    platform.location =
        KWVector2<double>((q.x - b.x) * VxBaseView::kDisplayPitch, (q.y - b.y) * VxBaseView::kDisplayPitch);
    VxNSEvent down(view.get(), &platform);
    EXPECT_THROW(lone->handleEvent(&down), KWNullPointerException);
}
