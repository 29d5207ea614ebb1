/*
 * Drives the rotation control through a stage that holds a view, a workspace and the control, and
 * records the drawing calls it makes. Rendering comes first in the stage tests, because it builds
 * the rings that picking and dragging then use. A press on a ring locks the workspace to the
 * control, drags turn the subjects by the angle swept since the press, and a mouse-up, a change of
 * subjects or removal of the control ends the drag. The last test instead fills in a ring by hand
 * to check its sampling.
 */
#include "VxControlTestSupport.h"

#include "support/GLRecorder.h"

#include <Vantrix/VxRotateControl.h>

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <rasterine/GLConstants.h>

using namespace vxcontrol_test;
using plexa::test::GLRecorder;
namespace GLe = Rasterine::GLenums;

namespace vxrotatecontrol_test {

using Stage = ControlStage<VxRotateControl>;

// Looks at the origin from a point off all three axes and coordinate planes, so that none of the
// axis rings is seen edge-on or face-on.
KWPtr<VxCamera> oblique() { return lookingAt({30, 20, 40}, {0, 0, 0}); }

/// The calls between one depthFunc and the next: one pass of one ring.
std::vector<std::vector<GLRecorder::Call>> passes(const GLRecorder& gl)
{
    // Calls made before the first depthFunc are dropped. Each pass starts with its own depthFunc
    // call, so the first entry of a pass tells which depth comparison it used.
    std::vector<std::vector<GLRecorder::Call>> out;
    for (const auto& c : gl.calls()) {
        if (c.name == "depthFunc")
            out.emplace_back();
        if (!out.empty())
            out.back().push_back(c);
    }
    return out;
}

std::size_t strips(const std::vector<GLRecorder::Call>& pass)
{
    std::size_t n = 0;
    // The comparison adds 1 or 0. One quad strip is begun for each ring segment drawn, so this is
    // the number of segments in the pass.
    for (const auto& c : pass)
        n += c.name == "begin" && c.args.at(0) == GLe::kQuadStrip;
    return n;
}

/// The first point of the ring on its front half at or after angle from.
double frontAngle(const VxRotateControlRing& r, double from)
{
    // viewDirection points away from the viewer, so a negative dot product means the near side;
    // the 0.3 margin keeps the point clear of the outline, where front and back meet. The loop has
    // no other end, so the ring must be tilted: more than 0.3 of the unit view direction has to
    // lie in its plane. A ring facing the viewer never qualifies.
    for (double t = from;; t += 0.01)
        if (r.viewDirection.dot(r.at(t) - r.centre) < -0.3 * r.viewDirection.length() * r.firstAxis.length())
            return t;
}

/// A mouse-down on ring k at angle theta, through the workspace.
bool pressRing(Stage& s, int k, double theta)
{
    // The control must have been rendered and k must be below the ring count, since the ring is
    // read from the control's current list.
    const VxRotateControlRing r = s.control->rings()[k];
    VxNSEvent down = s.at(s.display(r.at(theta)));
    return s.workspace->handleEvent(&down);
}

VxNSEvent dragTo(Stage& s, const KWVector3<double>& p) { return s.at(s.display(p), 6); }

// axis must have unit length. The signs are compared too, although q and −q are the same
// orientation, so an angle that lost a full turn is caught. The tolerance allows for rotations
// kept in single precision.
void expectRotation(const KWQuat<double>& q, const KWVector3<double>& axis, double angle)
{
    EXPECT_NEAR(q.w, std::cos(angle / 2), 1e-6);
    EXPECT_NEAR(q.x, axis.x * std::sin(angle / 2), 1e-6);
    EXPECT_NEAR(q.y, axis.y * std::sin(angle / 2), 1e-6);
    EXPECT_NEAR(q.z, axis.z * std::sin(angle / 2), 1e-6);
}

} // namespace vxrotatecontrol_test
using namespace vxrotatecontrol_test;

TEST(VxRotateControl, fiveRingsDrawnAsBandsWithADashedHiddenPass)
{
    Stage s(oblique());
    s.subject();
    GLRecorder gl;
    s.control->render(s.view.get());
    ASSERT_TRUE(gl.balanced());
    const auto& rings = s.control->rings();
    ASSERT_EQ(rings.count(), 5);
    const double radius = s.control->ringRadius();
    const float colours[5][4] = {{1, 0.1f, 0.1f, 1}, {0, 1, 0, 1}, {0, 0.5f, 1, 1}, {1, 0.5f, 0, 1}, {0.8f, 0.8f, 0.8f, 1}};
    const auto ps = passes(gl);
    // Five rings with two passes each, the hidden pass of ring i at index 2i and the visible one
    // at 2i + 1.
    ASSERT_EQ(ps.size(), 10u);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const VxRotateControlRing& r = rings[i];
        // Ring 3 lies one display unit outside the others; dividing by displayScale turns that
        // unit into world length.
        const double ringRadius = i == 3 ? radius + 1 / r.displayScale : radius;
        EXPECT_NEAR(r.firstAxis.length(), ringRadius, 1e-12);
        EXPECT_NEAR(r.secondAxis.length(), ringRadius, 1e-12);
        EXPECT_NEAR(r.firstAxis.dot(r.secondAxis), 0, 1e-12);
        // The normal agrees with first axis × second axis, so growing ring angles are positive
        // turns about the normal.
        EXPECT_GT(r.normal.dot(r.firstAxis.cross(r.secondAxis)), 0);
        // A zero cross product means parallel. Rings 0 to 2 stand across the coordinate axes,
        // while rings 3 and 4 face the viewer.
        EXPECT_NEAR(r.normal.cross(i < 3 ? axisDirection(i) : s.control->rings()[4].viewDirection).length(), 0, 1e-9);
        EXPECT_EQ(r.width, i == 4 ? 0.025 : 0.05);
        EXPECT_EQ(r.cullBackHalf, i < 3);
        EXPECT_EQ(r.pickable, i != 4);
        EXPECT_EQ(r.red, colours[i][0]);
        EXPECT_EQ(r.green, colours[i][1]);
        EXPECT_EQ(r.blue, colours[i][2]);
        // One segment per 0.05 display units round the ring.
        const long n = std::lround(2 * std::numbers::pi * ringRadius * r.displayScale / 0.05f);
        // With a radius of 4 display units, 2π × 4 / 0.05 = 502.7 gives 503 segments; ring 3 has a
        // radius of 5 and gets 628.3, hence 628.
        EXPECT_EQ(n, i == 3 ? 628 : 503);
        const auto& hidden = ps[2 * i];
        const auto& visible = ps[2 * i + 1];
        EXPECT_EQ(hidden.front().args.at(0), GLe::kGequal);
        EXPECT_EQ(visible.front().args.at(0), GLe::kLess);
        if (i >= 3) {
            // Uncut: every segment where seen; dashes of four samples where
            // hidden, a segment dropped only between two dropped samples.
            EXPECT_EQ(strips(visible), std::size_t(n));
            std::size_t dashed = 0;
            for (long k = 1; k <= n; ++k)
                dashed += !(((k - 1) & 4) && (k & 4));
            EXPECT_EQ(strips(hidden), dashed);
        } else {
            // The far half is cut away.
            EXPECT_NEAR(double(strips(visible)), n / 2.0, 2);
        }
    }
    // Each segment: a core 2h wide between edges one pixel wide fading out;
    // the inner ring's half width leaves no core.
    for (int i : {3, 4}) {
        SCOPED_TRACE(i);
        const VxRotateControlRing& r = rings[i];
        // Half the band width less half a pixel, never below zero. That ring 3 keeps a core and
        // ring 4 does not puts a pixel between 0.025 and 0.05 display units here.
        const double h = std::max(0.0, 0.5 * r.width / r.displayScale - 0.5 * r.pixelWidth);
        EXPECT_EQ(h > 0, i == 3);
        std::vector<KWVector3<double>> strip;
        std::vector<double> alphas;
        for (const auto& c : ps[2 * i + 1]) {
            // Starting over at each strip leaves the last segment of the pass in the two lists.
            if (c.name == "begin")
                strip.clear(), alphas.clear();
            if (c.name == "vertex3d")
                strip.emplace_back(c.args[0], c.args[1], c.args[2]);
            if (c.name == "color4f")
                alphas.push_back(c.args[3]);
        }
        // Four pairs of vertices, a pair being the two ends of one line along the segment. The
        // even entries therefore lie across the band at one end: outer line, two core lines, outer
        // line.
        ASSERT_EQ(strip.size(), 8u);
        EXPECT_NEAR((strip[2] - strip[4]).length(), 2 * h, 1e-12);
        EXPECT_NEAR((strip[0] - strip[2]).length(), r.pixelWidth, 1e-12);
        EXPECT_NEAR((strip[4] - strip[6]).length(), r.pixelWidth, 1e-12);
        EXPECT_NEAR(((strip[2] + strip[4]) * 0.5 - r.centre).length(), r.firstAxis.length(), 1e-12);
        EXPECT_EQ(alphas, (std::vector<double>{0, 0, 1, 1, 1, 1, 0, 0}));
    }
}

TEST(VxRotateControl, draggingARingTurnsTheSubjectsAboutItsAxis)
{
    Stage s(oblique());
    auto box = s.subject();
    // A start rotation of 0.2 radians about x, whose half angle is 0.1. It lets the test tell
    // whether the drag is applied before or after what the subject already had.
    box->rotation = KWQuat<double>(std::cos(0.1), std::sin(0.1), 0, 0);
    GLRecorder gl;
    s.control->render(s.view.get());
    const VxRotateControlRing ring = s.control->rings()[2];
    const double t0 = frontAngle(ring, 0);
    ASSERT_TRUE(pressRing(s, 2, t0));
    EXPECT_EQ(s.control->activeRing(), 2);
    // The lock routes later events to the control even when the mouse has left the ring.
    EXPECT_EQ(s.workspace->lockedControl(), s.control.get());
    EXPECT_FALSE(s.control->edgeOn());
    EXPECT_NEAR(s.control->startAngle(), t0, 1e-9);
    VxNSEvent drag = dragTo(s, ring.at(t0 + 0.5));
    EXPECT_TRUE(s.workspace->handleEvent(&drag));
    EXPECT_NEAR(s.control->currentAngle() - s.control->startAngle(), 0.5, 1e-9);
    EXPECT_NEAR((s.control->currentPoint() - ring.at(t0 + 0.5)).length(), 0, 1e-9);
    // Turned about z after the start rotation, in single precision.
    const KWQuat<double> want = KWQuat<double>(std::cos(0.25), 0, 0, std::sin(0.25)) * KWQuat<double>(std::cos(0.1), std::sin(0.1), 0, 0);
    // The ring's turn stands on the left of the product, so it acts about the fixed z axis and not
    // about the subject's own turned axis.
    EXPECT_NEAR(box->rotation.w, want.w, 1e-6);
    EXPECT_NEAR(box->rotation.x, want.x, 1e-6);
    EXPECT_NEAR(box->rotation.y, want.y, 1e-6);
    EXPECT_NEAR(box->rotation.z, want.z, 1e-6);
    // While dragging only that ring and the swept fan are drawn: 40 steps
    // of 0.05 display units at radius 4, seen and hidden.
    gl.clear();
    s.control->render(s.view.get());
    std::size_t fans = 0;
    for (const auto& p : gl.primitives())
        if (p.mode == GLe::kPolygon) {
            ++fans;
            // 0.5 radians at radius 4 is 2 display units, or 40 steps; their 41 rim points and the
            // centre make 42.
            EXPECT_EQ(p.vertices.size(), 42u);
        }
    EXPECT_EQ(fans, 2u);
    // Two passes for the active ring and two for the fan; the other four rings are left out.
    EXPECT_EQ(passes(gl).size(), 4u);
    VxNSEvent up = s.at({0, 0}, 2);
    EXPECT_TRUE(s.workspace->handleEvent(&up));
    EXPECT_EQ(s.control->activeRing(), -1);
    EXPECT_EQ(s.workspace->lockedControl(), nullptr);
    // With no ring active there is no plane or start angle to measure against, so asking for an
    // angle is an error.
    EXPECT_THROW(s.control->mapAngle(&up), KWException);
}

TEST(VxRotateControl, moreThanAFullTurnKeepsTurning)
{
    Stage s(oblique());
    auto box = s.subject();
    GLRecorder gl;
    s.control->render(s.view.get());
    const VxRotateControlRing ring = s.control->rings()[2];
    const double t0 = frontAngle(ring, 0);
    ASSERT_TRUE(pressRing(s, 2, t0));
    // Sixty degrees at a time, eight times, makes 480 degrees. The steps must stay below half a
    // turn: a point on the ring gives its angle only up to full turns, and one jump to the end
    // would look like 120 degrees.
    for (int k = 1; k <= 8; ++k) {
        VxNSEvent drag = dragTo(s, ring.at(t0 + k * std::numbers::pi / 3));
        EXPECT_TRUE(s.control->handleEvent(&drag));
    }
    const double turned = 8 * std::numbers::pi / 3;
    EXPECT_NEAR(s.control->currentAngle() - s.control->startAngle(), turned, 1e-9);
    // The half angle is 240 degrees, so w is −0.5; a total cut back to 120 degrees would give +0.5
    // and fail.
    expectRotation(box->rotation, {0, 0, 1}, turned);
}

TEST(VxRotateControl, aRingSeenEdgeOnTurnsWithTheMouseAlongIt)
{
    // The default camera looks along −z: the x ring is seen edge-on.
    Stage s;
    auto box = s.subject();
    GLRecorder gl;
    s.control->render(s.view.get());
    const VxRotateControlRing ring = s.control->rings()[0];
    ASSERT_LT(ring.aspect(*s.view), 0.1);
    const double t0 = frontAngle(ring, 0.5);
    ASSERT_TRUE(pressRing(s, 0, t0));
    ASSERT_EQ(s.control->activeRing(), 0);
    EXPECT_TRUE(s.control->edgeOn());
    const KWVector2<double> a = s.display(ring.at(t0)), c = s.display(ring.centre), f = s.display(ring.centre + ring.firstAxis);
    (void)c;
    // A mouse movement of 0.3 across and 1.2 up in display units. Edge-on, a small movement would
    // sweep a huge angle in the ring's plane, so the control uses the movement itself.
    const KWVector2<double> m(a.x + 0.3, a.y + 1.2);
    VxNSEvent drag = s.at(m, 6);
    EXPECT_TRUE(s.control->handleEvent(&drag));
    // The movement projected on the first axis as displayed, divided by the radius of 4. Were that
    // axis shown straight up at its full length, 1.2 up would turn by 1.2 radians.
    const double want = ((f.x - c.x) * 0.3 + (f.y - c.y) * 1.2) / 4;
    EXPECT_NEAR(s.control->currentAngle() - s.control->startAngle(), want, 1e-9);
    expectRotation(box->rotation, {1, 0, 0}, want);
    // Edge-on, no fan is drawn.
    gl.clear();
    s.control->render(s.view.get());
    for (const auto& p : gl.primitives())
        EXPECT_NE(p.mode, GLe::kPolygon);
}

TEST(VxRotateControl, aRayInTheRingsPlaneKeepsTheLastAngle)
{
    Stage s(oblique());
    auto box = s.subject();
    KWPtr<VxNSView> inPlane = vxview_test::makeView(800, 600, lookingAt({50, 0, 0}, {0, 0, 0}));
    GLRecorder gl;
    s.control->render(s.view.get());
    const VxRotateControlRing ring = s.control->rings()[2];
    const double t0 = frontAngle(ring, 0);
    ASSERT_TRUE(pressRing(s, 2, t0));
    VxNSEvent first = dragTo(s, ring.at(t0 + 0.4));
    ASSERT_TRUE(s.control->handleEvent(&first));
    const KWQuat<double> before = box->rotation;
    const KWVector3<double> point = s.control->currentPoint();
    // Through the centre of a view whose eye lies in the plane z = 0.
    VxNSEvent parallel = s.at({0, 0}, 6, 0, inPlane.get());
    KWRay3<double> r;
    parallel.ray(r);
    // Makes sure the case is really met: the ray runs along the ring's plane, so it has no usable
    // crossing point with it.
    ASSERT_LT(std::fabs(r.direction.dot(ring.normal)), 1e-7 * r.direction.length());
    EXPECT_TRUE(s.control->handleEvent(&parallel));
    EXPECT_NEAR(s.control->currentAngle() - s.control->startAngle(), 0.4, 1e-9);
    // Exact equality is meant, as the last point and rotation are kept and not computed again.
    // Dividing by the near-zero dot product could bring in infinities.
    EXPECT_EQ(s.control->currentPoint(), point);
    EXPECT_EQ(box->rotation.w, before.w);
    EXPECT_EQ(box->rotation.z, before.z);
    EXPECT_TRUE(std::isfinite(box->rotation.x) && std::isfinite(box->rotation.y));
}

TEST(VxRotateControl, subjectsReplacedMidDragEndTheDrag)
{
    Stage s(oblique());
    auto box = s.subject();
    GLRecorder gl;
    s.control->render(s.view.get());
    const VxRotateControlRing ring = s.control->rings()[2];
    const double t0 = frontAngle(ring, 0);
    ASSERT_TRUE(pressRing(s, 2, t0));
    // Replaces the list of subjects, which ends the drag at once, before another event arrives.
    auto other = s.subject({3, 0, 0});
    EXPECT_EQ(s.workspace->lockedControl(), nullptr);
    EXPECT_FALSE(s.control->dragging());
    EXPECT_EQ(s.control->activeRing(), -1);
    VxNSEvent drag = dragTo(s, ring.at(t0 + 1));
    // The late drag event is still taken, but neither the old nor the new subject turns.
    EXPECT_TRUE(s.control->handleEvent(&drag));
    EXPECT_EQ(box->rotation.w, 1.0);
    EXPECT_EQ(other->rotation.w, 1.0);
}

TEST(VxRotateControl, withoutSubjectsNothingIsDrawnOrHit)
{
    Stage s(oblique());
    auto box = s.subject();
    GLRecorder gl;
    s.control->render(s.view.get());
    // A copy, because the control's own list is emptied by the render below while the test still
    // needs points on the ring.
    const VxRotateControlRing ring = s.control->rings()[2];
    const double t0 = frontAngle(ring, 0);
    ASSERT_TRUE(pressRing(s, 2, t0));
    // Emptied mid-drag: the rings go and the drag with them.
    s.workspace->setSubjects(VxWorkspace::SubjectList());
    gl.clear();
    s.control->render(s.view.get());
    EXPECT_TRUE(gl.primitives().empty());
    EXPECT_EQ(s.control->rings().count(), 0);
    EXPECT_EQ(s.control->activeRing(), -1);
    VxNSEvent drag = dragTo(s, ring.at(t0 + 1));
    EXPECT_TRUE(s.control->handleEvent(&drag));
    EXPECT_EQ(box->rotation.w, 1.0);
    VxNSEvent down = s.at(s.display(ring.at(t0)));
    // The largest double stands for "nothing to hit", so any control with a real distance is
    // nearer.
    EXPECT_EQ(s.control->distanceFromEvent(&down), std::numeric_limits<double>::max());
    EXPECT_FALSE(s.control->handleEvent(&down));
}

TEST(VxRotateControl, theRightButtonIsRefused)
{
    Stage s(oblique());
    s.subject();
    GLRecorder gl;
    s.control->render(s.view.get());
    const VxRotateControlRing ring = s.control->rings()[2];
    VxNSEvent down = s.at(s.display(ring.at(frontAngle(ring, 0))), 3, 1);
    // Shows that the press does lie on a ring, so the refusal below comes from the button and not
    // from a miss.
    EXPECT_LT(s.control->distanceFromEvent(&down), 0.5);
    EXPECT_FALSE(s.control->handleEvent(&down));
    EXPECT_EQ(s.workspace->lockedControl(), nullptr);
    VxNSEvent moved = s.at({0, 0}, 5);
    EXPECT_FALSE(s.control->handleEvent(&moved));
}

TEST(VxRotateControl, aControlRemovedWhileLockedIsUnlockedAndFreed)
{
    Stage s(oblique());
    auto box = s.subject();
    GLRecorder gl;
    s.control->render(s.view.get());
    const VxRotateControlRing ring = s.control->rings()[2];
    const double t0 = frontAngle(ring, 0);
    ASSERT_TRUE(pressRing(s, 2, t0));
    // Shares ownership, so the control outlives its removal from the workspace and can still be
    // asked for its state.
    KWPtr<VxRotateControl> kept = s.control;
    s.workspace->removeControl(kept.get());
    EXPECT_EQ(s.workspace->lockedControl(), nullptr);
    EXPECT_FALSE(kept->dragging());
    // The workspace no longer routes to it; released by its last holder at
    // the end, with the rings it kept.
    VxNSEvent drag = dragTo(s, ring.at(t0 + 1));
    EXPECT_FALSE(s.workspace->handleEvent(&drag));
    EXPECT_EQ(box->rotation.w, 1.0);
}

TEST(VxRotateControl, aRingIsSampledAtLeastEightTimes)
{
    KWPtr<VxNSView> view = vxview_test::makeView(800, 600, oblique());
    VxRotateControlRing r;
    r.centre = {0, 0, 0};
    r.firstAxis = {1, 0, 0};
    r.secondAxis = {0, 1, 0};
    r.normal = {0, 0, 1};
    r.viewDirection = {0, 0, -1};
    // The circumference is about 0.006 display units, and 0.006 / 0.2 rounds to no steps at all;
    // the minimum of eight takes over.
    r.displayScale = 1e-3; // a ring far smaller than one 0.2-unit step
    KWVector3<double> q;
    view->displayProject(r.at(0.3), q);
    KWVector3<double> point;
    double d2 = -1;
    ASSERT_TRUE(r.nearestPoint(KWVector2<double>(q.x, q.y), *view, point, d2));
    // The nearest of the samples an eighth of a turn apart.
    EXPECT_NEAR((point - KWVector3<double>(1, 0, 0)).length(), 0, 1e-12);
    EXPECT_GT(d2, 0);
    // With its back half cut and the view facing it, none is left.
    r.cullBackHalf = true;
    // A zero direction makes the dot product 0 for each sample. That does not count as front, so
    // the cut removes them all and the search reports failure.
    r.viewDirection = {0, 0, 0};
    EXPECT_FALSE(r.nearestPoint(KWVector2<double>(q.x, q.y), *view, point, d2));
}
