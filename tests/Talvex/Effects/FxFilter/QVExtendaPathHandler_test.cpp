// The masks of a plug-in's object as the path API reports them: a generator
// (the PathOutline test plug-in, in this process and in its own) with
// rectangle, circle, linear, Bézier and X-spline masks. Expected values are
// worked by hand from the vertices, radii and transforms set here.

#include "../EffectTestKit.h"

#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <Contourkit/QVShape.h>
#include <cmtime/KWTimeRange.h>
#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugInService.h>
#include <extenda/FxPlugIn.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannel2D.h>
#include <paramlink/QVChannelCurve.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition3D.h>
#include <paramlink/QVChannelScale3D.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace pathhandlertest {

using Role = QVExtendaAPIManager::Role;
// The two identifiers select the same drawing plug-in in its two hostings. This one loads into the
// test's process, the next runs in a process of its own, and the last test compares their output.
constexpr const char* kOutlineUUID = "5C3E9A71-2D48-4B0F-8E16-A7D2C94F3B60";
constexpr const char* kServiceOutlineUUID = "7A1C0E52-3B4D-4E6F-8A9B-0C1D2E3F4A0D";
constexpr double kPi = 3.14159265358979323846;

struct Point {
    double x, y;
};

// Gives each test a small scene and helpers that add generators and masks to it. Tests then query
// the path handler of one generator, which answers for that generator's masks alone.
class PathHandlerTest : public fxtest::EffectTest {
protected:
    PathHandlerTest()
    {
        // Running plug-in services are stopped before the registry is emptied, and the registry is
        // empty before the scan, so generator() finds just what the test folder provides.
        ADNPlugInService::stopAll();
        ADNAddonry::sharedAddonry().reset();
        ADNAddonry::sharedAddonry().scanFolders({PLEXA_EXTENDA_TEST_PLUGINS});
        _scene = _document.getScene();
        QVSceneSettings& settings = _scene->getSettings();
        // The same 64 × 48 as the bitmap in drawn(), which puts the scene's centre at pixel (32,
        // 24). The pixel positions checked in the last test rest on this.
        settings.width = 64;
        settings.height = 48;
        settings.duration = 2;
        settings.setFrameRate(25, false);
    }
    ~PathHandlerTest() override
    {
        // Same order as at the start. It leaves no service running and no scanned plug-in
        // registered for whichever test comes next.
        ADNPlugInService::stopAll();
        ADNAddonry::sharedAddonry().reset();
    }

    // Creates the node through its factory, puts it in the scene and lets it start at time zero
    // and reach to frame 2, which is 0.08 s at 25 frames a second. Each call adds another
    // generator, so a test can hold several with separate masks.
    QVFxGenerator* generator(const char* uuid = kOutlineUUID)
    {
        auto* factory = dynamic_cast<QVFxGenerator_Factory*>(
            QVFactories::getInstance().findFactory(fxtest::classOf("QVFxGenerator_Factory")));
        EXPECT_NE(factory, nullptr);
        auto* g = dynamic_cast<QVFxGenerator*>(factory->createNode(KWString(uuid), 0, -1, false));
        EXPECT_NE(g, nullptr);
        _scene->addRootNodeBefore(g, nullptr);
        g->setTimeExtent(KWTimeRange(kCMTimeZero, _scene->getSettings().getTimeForFrame(2)));
        return g;
    }

    /// A mask of `owner` of interpolation kind `kind` through the points
    /// (closed unless `open`).
    QVRotoshape* mask(QVFxGenerator* owner, std::int32_t kind, const std::vector<Point>& points, bool open = false)
    {
        auto* m = dynamic_cast<QVRotoshape*>(
            _app.createSceneNode(fxtest::classOf("QVRotoshape_Factory"), KWString("Mask"), 0));
        EXPECT_NE(m, nullptr);
        owner->addMaskAfter(m, nullptr);
        m->setInterpolation(kind);
        for (const Point& p : points)
            m->addVertex(kCMTimeZero, p.x, p.y);
        // Closure is recorded in two places, the shape's closed channel and the outline curve
        // itself. Both are set so that they agree; an open mask leaves both alone.
        if (!open)
            m->getShape().getClosedChannel()->setValue(kCMTimeZero, 1.0);
        if (!open)
            m->getOutlineChannel().closeCurve();
        return m;
    }
    /// A circle (kind 4) or rectangle (kind 5) mask.
    QVRotoshape* geometric(QVFxGenerator* owner, std::int32_t kind, double w, double h, double roundness)
    {
        // These kinds have no vertices of their own. An empty point list gives a closed mask whose
        // outline comes from the size and roundness set next.
        QVRotoshape* m = mask(owner, kind, {});
        // The pair means different things for the two kinds. A rectangle takes it as full width
        // and height, so 40 × 20 has corners at ±20 and ±10; a circle takes it as radii, so 100 ×
        // 50 is 200 wide and 100 high.
        m->getShape().getEllipseRadiusChannel()->setValue(kCMTimeZero, w, h);
        m->getShape().getEllipseCurvatureChannel()->setValue(kCMTimeZero, roundness);
        return m;
    }

    static QVExtendaPathHandler& handler(QVFxGenerator* g)
    {
        auto* h = g->getAPIObject<QVExtendaPathHandler>(static_cast<int>(Role::path));
        EXPECT_NE(h, nullptr);
        return *h;
    }
    // For the calls that take an FxTime record. Their older counterparts take the time as a plain
    // number, and the tests use both.
    static FxTime frame(double f)
    {
        FxTime t;
        t.frame = f;
        return t;
    }
    // A path's ID is the object ID of its mask node, so a test can name a path without asking the
    // handler for it first.
    static FxPathID id(QVSceneNode* node) { return node->getObjectID(); }

    QVDocument _document{false};
    QVScene* _scene = nullptr;
};

TEST_F(PathHandlerTest, IsRegisteredForBothProtocolsInVersionOne)
{
    QVFxGenerator* g = generator();
    QVExtendaPathHandler& h = handler(g);
    const ADNAPIAccessing* manager = g->getAPIManager();
    // The handler is compared as each protocol's own base type, because a base subobject may sit
    // at a different address from the whole object.
    EXPECT_EQ(fxAPI<FxPathAPI>(manager), static_cast<FxPathAPI*>(&h));
    EXPECT_EQ(fxAPI<FxPathAPI_v2>(manager), static_cast<FxPathAPI_v2*>(&h));
    EXPECT_TRUE(h.conformsToProtocol("FxPathAPI", 1));
    // A requested version of 0 or 1 conforms and 2 does not, so the request is met when it is no
    // higher than the version on offer.
    EXPECT_TRUE(h.conformsToProtocol("FxPathAPI_v2", 0));
    EXPECT_FALSE(h.conformsToProtocol("FxPathAPI_v2", 2));
    EXPECT_FALSE(h.conformsToProtocol("FxLightingAPI", 1));
}

TEST_F(PathHandlerTest, EveryErrorHasItsCodeAndTextInBothForms)
{
    QVFxGenerator* g = generator();
    QVExtendaPathHandler& h = handler(g);
    // No masks: no paths, and index 0 is invalid.
    EXPECT_EQ(h.numberOfPathsAtTime(0), 0u);
    // Cleared before each checked call, so a code or text seen afterwards belongs to that call and
    // not to an earlier failure.
    FxError e{};
    EXPECT_EQ(h.pathIDForIndex(0, &e), 0u);
    EXPECT_EQ(e.code, 10);
    EXPECT_STREQ(e.description, "Invalid path index 0 in -[QVExtendaPathHandler pathIDForIndex:error:]");
    // The 77 shows that a failing call writes 0 to its output as well as returning false. The same
    // trick is used below for counts, points and lengths.
    FxPathID found = 77;
    e = {};
    EXPECT_FALSE(h.pathID(&found, 0, &e));
    EXPECT_EQ(found, 0u);
    EXPECT_EQ(e.code, 10);
    EXPECT_FALSE(h.pathID(&found, 0, nullptr)) << "a failure without an error record is still a failure";

    QVRotoshape* square = mask(g, 0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // A second generator with a mask of its own. The first handler must go on counting one path
    // and must refuse this mask's ID, although the ID belongs to a real mask in the same scene.
    QVFxGenerator* other = generator();
    QVRotoshape* foreign = mask(other, 0, {{0, 0}, {1, 0}});
    EXPECT_EQ(h.numberOfPathsAtFxTime(frame(0)), 1u);
    e = {};
    // One path means that index 0 is the last valid one, so 1 is the first index past the end.
    EXPECT_EQ(h.pathIDForIndex(1, &e), 0u);
    EXPECT_STREQ(e.description, "Invalid path index 1 in -[QVExtendaPathHandler pathIDForIndex:error:]");

    // IDs that are not masks of the object: none, another object's mask,
    // the object itself.
    for (FxPathID bad : {FxPathID(0), id(foreign), id(g), FxPathID(0xFFFFFFFFull)}) {
        SCOPED_TRACE(bad);
        // Large enough for any ID: with 16 hexadecimal digits the message has 89 characters and
        // the terminating null.
        char text[96];
        std::snprintf(text, sizeof text, "Invalid Path ID 0x%llx in -[QVExtendaPathHandler _rotoShape:forPathID:error:]",
                      static_cast<unsigned long long>(bad));
        e = {};
        // The expected text names the shared lookup and not the method called here, since the
        // lookup is where an unknown ID is turned down.
        EXPECT_EQ(h.numberOfVerticesInPathAtTime(bad, 0, &e), 0u);
        EXPECT_EQ(e.code, 9);
        EXPECT_STREQ(e.description, text);
        std::uint32_t count = 5;
        e = {};
        EXPECT_FALSE(h.numberOfVertices(&count, bad, frame(0), &e));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(e.code, 9);
        e = {};
        EXPECT_EQ(h.nameOfPath(bad, &e), nullptr);
        EXPECT_EQ(e.code, 9);
        FxPoint2D p{3, 4};
        // The point is zeroed even when the caller passes no error record, so the return value
        // alone is enough to detect the failure.
        EXPECT_FALSE(h.pointAtPercentageOfParameter(&p, 0.5, bad, frame(0), nullptr));
        EXPECT_EQ(p.x, 0.0);
        EXPECT_EQ(p.y, 0.0);
        EXPECT_EQ(h.styleOfPath(bad, nullptr), 0u);
    }

    e = {};
    // The path and the index are both valid here, which leaves the null vertex pointer as the sole
    // cause of error 5.
    EXPECT_FALSE(h.vertexAtTime(nullptr, 0, id(square), 0, &e));
    EXPECT_EQ(e.code, 5);
    EXPECT_STREQ(e.description, "nil pointer to vertex structure in "
                                "-[QVExtendaPathHandler _vertex:atIndex:ofPath:atTime:error:]");
    e = {};
    // A closed path of four vertices has segments 0 to 3, so 4 is out of range. Rectangles behave
    // differently: their segment indexes wrap.
    EXPECT_EQ(h.lengthOfSegmentAtTime(4, id(square), 0, &e), 0.0);
    EXPECT_EQ(e.code, 11);
    EXPECT_STREQ(e.description, "Invalid segment index 4 in "
                                "-[QVExtendaPathHandler _lengthOfSegment:ofPath:atTime:error:]");
    double length = -1;
    e = {};
    EXPECT_FALSE(h.lengthOfSegment(&length, 7, id(square), frame(0), &e));
    EXPECT_EQ(length, 0.0);
    EXPECT_EQ(e.code, 11);
    // A successful call leaves the record alone.
    e = {};
    // Segment 3 is the closing side, from (0, 10) back to (0, 0), and has length 10.
    EXPECT_EQ(h.lengthOfSegmentAtTime(3, id(square), 0, &e), 10.0);
    EXPECT_EQ(e.code, 0);
    EXPECT_EQ(e.description, nullptr);
}

TEST_F(PathHandlerTest, ARectangleHasFourCornersAndItsSidesAsSegments)
{
    QVFxGenerator* g = generator();
    QVRotoshape* r = geometric(g, 5, 40, 20, 0.0);
    r->getPositionChannel().setValue(kCMTimeZero, 10.0, 5.0, 0.0);
    QVExtendaPathHandler& h = handler(g);
    const FxPathID p = h.pathIDForIndex(0, nullptr);
    ASSERT_EQ(p, id(r));
    EXPECT_EQ(h.numberOfVerticesInPathAtTime(p, 0, nullptr), 4u);
    EXPECT_FALSE(h.isPathOpenAtTime(p, 0, nullptr));
    EXPECT_EQ(h.styleOfPath(p, nullptr), std::uint64_t(kFxPathStyle_Rectangle));
    // The corners, moved by the mask's position; tangents and weight stay.
    const Point corners[4] = {{-10, 15}, {30, 15}, {30, -5}, {-10, -5}};
    // Unmoved, the corners are (±20, ±10), taken from the upper left to the upper right and on
    // round. Adding the position (10, 5) turns the first, (-20, 10), into (-10, 15). The tangent
    // and weight are filled beforehand to show that a rectangle leaves them unwritten.
    for (std::uint32_t i = 0; i < 4; ++i) {
        FxVertex v;
        v.inputTangent = {7, 8};
        v.weight = 0.5;
        ASSERT_TRUE(h.vertex(&v, i, p, frame(0), nullptr));
        EXPECT_NEAR(v.position.x, corners[i].x, 1e-9) << i;
        EXPECT_NEAR(v.position.y, corners[i].y, 1e-9) << i;
        EXPECT_EQ(v.inputTangent.x, 7.0);
        EXPECT_EQ(v.weight, 0.5);
        EXPECT_EQ(v.style, std::uint64_t(kFxPathStyle_Rectangle));
    }
    // Segment 1 runs from (W/2, H/2) to (W/2, −H/2): the height. A
    // translation adds nothing to a four-component distance.
    EXPECT_NEAR(h.lengthOfSegmentAtTime(1, p, 0, nullptr), 20.0, 1e-9);
    EXPECT_NEAR(h.lengthOfSegmentAtTime(4, p, 0, nullptr), 40.0, 1e-9) << "segment indexes wrap at 4";
    // Each side takes a quarter of the parameter, whatever its length. 0.375 × 4 = 1.5 is halfway
    // along segment 1, from (30, 15) to (30, -5), which gives (30, 5).
    const FxPoint2D mid = h.pointAtPercentageOfParameterAtTime(0.375, p, 0, nullptr);
    EXPECT_NEAR(mid.x, 30.0, 1e-9);
    EXPECT_NEAR(mid.y, 5.0, 1e-9);
    const FxPoint2D start = h.pointAtPercentageOfParameterAtTime(1.0, p, 0, nullptr);
    EXPECT_NEAR(start.x, -10.0, 1e-9) << "a fraction of 1 is the path's start";
    EXPECT_NEAR(start.y, 15.0, 1e-9);
    FxPathGeometryInfo info;
    // A start value that no mask here has, so the 0 below must have been written by the call.
    info.roundness = 9;
    ASSERT_TRUE(h.pathGeometryInfo(&info, p, frame(0), nullptr));
    EXPECT_EQ(info.roundness, 0.0);
    // A rectangle reports its dimensions in size and leaves radius at zero; a circle does the
    // opposite. The style tells a plug-in which of the two to read.
    EXPECT_EQ(info.radius.x, 0.0);
    EXPECT_EQ(info.size.x, 40.0);
    EXPECT_EQ(info.size.y, 20.0);
    // The position appears in the last column of the matrix. Size stays in the mask's own space,
    // so a plug-in has to apply the transform itself.
    EXPECT_NEAR(info.transform.m[0][3], 10.0, 1e-9);
    EXPECT_NEAR(info.transform.m[1][3], 5.0, 1e-9);
}

TEST_F(PathHandlerTest, ACircleRunsFromVertexToVertexAndMeasuresItsQuadrants)
{
    QVFxGenerator* g = generator();
    // A roundness just under the 0.01 limit, where a quadrant is measured as two straight sides:
    // 100 + 100 = 200. The second mask has the full roundness of a true ellipse.
    QVRotoshape* corner = geometric(g, 4, 100, 100, 0.005);
    QVRotoshape* round = geometric(g, 4, 100, 50, 1.0);
    QVExtendaPathHandler& h = handler(g);
    EXPECT_EQ(h.styleOfPath(id(round), nullptr), std::uint64_t(kFxPathStyle_Circle));
    // Roundness below 0.01: the two sides of each quadrant's corner.
    for (std::uint32_t s = 0; s < 4; ++s)
        EXPECT_NEAR(h.lengthOfSegmentAtTime(s, id(corner), 0, nullptr), 200.0, 1e-9) << s;
    // Roundness 1: an ellipse of radii 100 and 50, a quarter of its
    // perimeter each (Ramanujan: π(3(a+b) − √((3a+b)(a+3b))) / 4), measured
    // by chords a degree apart.
    const double quarter = kPi * (3 * 150 - std::sqrt((300 + 50) * (100 + 150))) / 4;
    // The expected quarter is about 121.1. Chords run slightly inside the curve, so the measured
    // length falls a little short, which the tolerance of 0.05 allows for.
    for (std::uint32_t s = 0; s < 4; ++s)
        EXPECT_NEAR(h.lengthOfSegmentAtTime(s, id(round), 0, nullptr), quarter, 0.05) << s;
    const struct {
        double fraction;
        Point want;
    } points[] = {
        {0.0, {-100, 0}},
        {0.125, {-100 * std::sqrt(0.5), 50 * std::sqrt(0.5)}},
        {0.25, {0, 50}},
        {0.5, {100, 0}},
        {0.75, {0, -50}},
    };
    // Quadrants take a quarter of the parameter each, starting at the left, then the top, right
    // and bottom. 0.125 is the middle of the first: 45 degrees round, where both radii are scaled
    // by √½.
    for (const auto& c : points) {
        const FxPoint2D q = h.pointAtPercentageOfParameterAtTime(c.fraction, id(round), 0, nullptr);
        EXPECT_NEAR(q.x, c.want.x, 1e-9) << c.fraction;
        EXPECT_NEAR(q.y, c.want.y, 1e-9) << c.fraction;
    }
    FxVertex v;
    // Vertex 1 is the top of the ellipse, the same point that the fraction 0.25 gives above.
    ASSERT_TRUE(h.vertexAtTime(&v, 1, id(round), 0, nullptr));
    EXPECT_NEAR(v.position.x, 0.0, 1e-9);
    EXPECT_NEAR(v.position.y, 50.0, 1e-9);
    FxPathGeometryInfo info;
    ASSERT_TRUE(h.pathGeometryInfo(&info, id(round), frame(0), nullptr));
    EXPECT_EQ(info.roundness, 1.0);
    EXPECT_EQ(info.radius.x, 100.0);
    EXPECT_EQ(info.radius.y, 50.0);
    EXPECT_EQ(info.size.x, 0.0);
}

TEST_F(PathHandlerTest, LinearBezierAndXSplinePathsAreEvaluatedOnTheirVertices)
{
    QVFxGenerator* g = generator();
    QVRotoshape* square = mask(g, 0, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    QVRotoshape* open = mask(g, 0, {{0, 0}, {10, 0}}, true);
    // Closed with two vertices, so it has two segments and the fraction 0.5 is where the second
    // begins, at vertex 1.
    QVRotoshape* bezier = mask(g, 1, {{0, 0}, {30, 0}});
    // Tangents are offsets from their vertex. (0, 20) at (0, 0) and at (30, 0) puts the control
    // points at (0, 20) and (30, 20). The other two are set to zero explicitly, so the way back
    // doesn't depend on default tangents.
    bezier->getOutlineChannel().setOutputTangent(0, kCMTimeZero, 0, 20);
    bezier->getOutlineChannel().setInputTangent(1, kCMTimeZero, 0, 20);
    bezier->getOutlineChannel().setOutputTangent(1, kCMTimeZero, 0, 0);
    bezier->getOutlineChannel().setInputTangent(0, kCMTimeZero, 0, 0);
    QVRotoshape* spline = mask(g, 2, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    for (std::size_t i = 0; i < 4; ++i)
        spline->getOutlineChannel().biasVertex(i, kCMTimeZero, 0.0);
    // The handler has no style of its own for kind 3 and answers linear, yet measures the path as
    // a curve, so the reported style alone doesn't tell how its length comes about.
    QVRotoshape* catmull = mask(g, 3, {{0, 0}, {10, 0}, {10, 10}});
    QVExtendaPathHandler& h = handler(g);

    EXPECT_EQ(h.styleOfPath(id(square), nullptr), std::uint64_t(kFxPathStyle_Linear));
    EXPECT_EQ(h.styleOfPath(id(bezier), nullptr), std::uint64_t(kFxPathStyle_Bezier));
    EXPECT_EQ(h.styleOfPath(id(spline), nullptr), std::uint64_t(kFxPathStyle_XSpline));
    EXPECT_EQ(h.styleOfPath(id(catmull), nullptr), std::uint64_t(kFxPathStyle_Linear)) << "kind 3 is linear";
    EXPECT_FALSE(h.isPathOpenAtTime(id(square), 0, nullptr));
    EXPECT_TRUE(h.isPathOpenAtTime(id(open), 0, nullptr));

    // The fraction is multiplied by the number of segments; the whole part picks the segment and
    // the rest is the position in it. On the square, 0.625 × 4 = 2.5 is the middle of segment 2,
    // from (10, 10) to (0, 10), hence (5, 10).
    const struct {
        const char* what;
        QVRotoshape* mask;
        double fraction;
        Point want;
    } cases[] = {
        {"linear start", square, 0.0, {0, 0}},
        {"linear half of segment 0", square, 0.125, {5, 0}},
        {"linear segment 2", square, 0.625, {5, 10}},
        {"linear closing segment", square, 0.875, {0, 5}},
        {"linear at 1: the start again", square, 1.0, {0, 0}},
        {"bezier start", bezier, 0.0, {0, 0}},
        // B(½) = (Q0 + 3 Q1 + 3 Q2 + Q3) / 8 with Q1 = (0, 20), Q2 = (30, 20).
        {"bezier middle of segment 0", bezier, 0.25, {15, 15}},
        {"bezier segment 1 start", bezier, 0.5, {30, 0}},
        {"bezier at 1", bezier, 1.0, {0, 0}},
        // Both weights 0: segment k starts at vertex k + 1.
        {"x-spline at 0 is vertex 1", spline, 0.0, {10, 0}},
        {"x-spline segment 1 starts at vertex 2", spline, 0.25, {10, 10}},
        {"x-spline half of segment 0", spline, 0.125, {10, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FxPoint2D a = h.pointAtPercentageOfParameterAtTime(c.fraction, id(c.mask), 0, nullptr);
        FxPoint2D b{};
        FxError e{};
        ASSERT_TRUE(h.pointAtPercentageOfParameter(&b, c.fraction, id(c.mask), frame(0), &e));
        EXPECT_NEAR(a.x, c.want.x, 1e-9);
        EXPECT_NEAR(a.y, c.want.y, 1e-9);
        // Compared exactly, without a tolerance: the form returning a point and the form filling
        // one must arrive at the same value.
        EXPECT_EQ(a.x, b.x) << "both forms";
        EXPECT_EQ(a.y, b.y) << "both forms";
    }

    // Segment lengths: a straight side; the Bézier's first segment against
    // a fine sum of chords of the same curve.
    EXPECT_NEAR(h.lengthOfSegmentAtTime(0, id(square), 0, nullptr), 10.0, 1e-9);
    double chords = 0;
    Point previous{0, 0};
    // Sums 100000 short chords of the same cubic. Terms whose control coordinate is zero are left
    // out: x keeps the second control point and the end, y the two control points. At t = ½ this
    // gives (15, 15), as in the table above.
    for (int i = 1; i <= 100000; ++i) {
        const double t = i / 100000.0, s = 1 - t;
        const Point q{3 * s * t * t * 30 + t * t * t * 30, 3 * s * s * t * 20 + 3 * s * t * t * 20};
        chords += std::hypot(q.x - previous.x, q.y - previous.y);
        previous = q;
    }
    EXPECT_NEAR(h.lengthOfSegmentAtTime(0, id(bezier), 0, nullptr), chords, 0.1);
    // The Catmull-Rom path is measured on its sampled outline: at least the
    // chord, at most the chord with the detour of the neighbours.
    const double catmullLength = h.lengthOfSegmentAtTime(0, id(catmull), 0, nullptr);
    // The small allowance below 10 covers rounding in the sampled sum, since no curve between two
    // points is shorter than their chord.
    EXPECT_GE(catmullLength, 10.0 - 1e-6);
    EXPECT_LE(catmullLength, 12.0);

    // The vertex record of a free path: position, tangents, weight, style.
    FxVertex v;
    ASSERT_TRUE(h.vertexAtTime(&v, 0, id(bezier), 0, nullptr));
    // The mask has no transform here, so the tangent comes back exactly as it was set.
    EXPECT_EQ(v.outputTangent.y, 20.0);
    EXPECT_EQ(v.style, std::uint64_t(kFxPathStyle_Bezier));
    EXPECT_EQ(h.numberOfVerticesInPathAtTime(id(square), 0, nullptr), 4u);
}

TEST_F(PathHandlerTest, PointsAreTransformedWithTheMaskAndTangentsWithItsLinearPart)
{
    QVFxGenerator* g = generator();
    QVRotoshape* m = mask(g, 1, {{10, 0}, {0, 10}});
    m->getOutlineChannel().setOutputTangent(0, kCMTimeZero, 1, 2);
    m->getPositionChannel().setValue(kCMTimeZero, 100.0, -50.0, 0.0);
    m->getScaleChannel().setValue(kCMTimeZero, 2.0, 3.0, 1.0);
    QVExtendaPathHandler& h = handler(g);
    FxVertex v;
    ASSERT_TRUE(h.vertexAtTime(&v, 0, id(m), 0, nullptr));
    // Scale comes before position: x is 10 × 2 + 100 = 120 and y is 0 × 3 - 50 = -50. The other
    // order would give 220 and -150.
    EXPECT_NEAR(v.position.x, 120.0, 1e-9);
    EXPECT_NEAR(v.position.y, -50.0, 1e-9);
    // A tangent is a direction with a length and not a place, so (1, 2) becomes (2, 6) and the
    // position isn't added.
    EXPECT_NEAR(v.outputTangent.x, 2.0, 1e-9) << "scaled, not moved";
    EXPECT_NEAR(v.outputTangent.y, 6.0, 1e-9);
    // The straight length of a linear mask's segment under the scale.
    QVRotoshape* line = mask(g, 0, {{0, 0}, {3, 4}}, true);
    line->getScaleChannel().setValue(kCMTimeZero, 2.0, 2.0, 1.0);
    // The unscaled segment from (0, 0) to (3, 4) is 5 long, and doubling both axes makes it 10.
    // Lengths are therefore measured after the mask's transform.
    EXPECT_NEAR(h.lengthOfSegmentAtTime(0, id(line), 0, nullptr), 10.0, 1e-9);
    EXPECT_NEAR(h.lengthOfPathAtTime(id(line), 0, nullptr), 10.0, 0.01);
    // This fraction is of the distance travelled, not of the parameter. Half of 10 along the line
    // to (6, 8) ends at (3, 4).
    const FxPoint2D half = h.pointAtPercentageOfDistanceAtTime(0.5, id(line), 0, nullptr);
    EXPECT_NEAR(half.x, 3.0, 0.01);
    EXPECT_NEAR(half.y, 4.0, 0.01);
}

TEST_F(PathHandlerTest, NameSwitchesBlendModeAndColour)
{
    QVFxGenerator* g = generator();
    QVRotoshape* m = mask(g, 0, {{0, 0}, {1, 0}, {1, 1}});
    m->setName(KWString("Left eye"));
    QVExtendaPathHandler& h = handler(g);
    EXPECT_STREQ(h.nameOfPath(id(m), nullptr), "Left eye");
    const char* name = nullptr;
    ASSERT_TRUE(h.name(&name, id(m), nullptr));
    EXPECT_STREQ(name, "Left eye");
    EXPECT_FALSE(h.isPathInvertedAtTime(id(m), 0, nullptr));
    m->getShape().getInvertMaskChannel()->setValue(kCMTimeZero, 1.0);
    bool inverted = false;
    ASSERT_TRUE(h.isPathInverted(id(m), &inverted, frame(0), nullptr));
    EXPECT_TRUE(inverted);
    // Modes 0 to 3 are answered as they are; 4 lies outside that range and is answered as 0.
    for (const auto& [mode, answered] : {std::pair{0, 0u}, {1, 1u}, {2, 2u}, {3, 3u}, {4, 0u}}) {
        m->getShape().getMaskBlendModeChannel()->setValue(kCMTimeZero, double(mode));
        EXPECT_EQ(h.blendModeOfPath(id(m), nullptr), answered) << mode;
    }
    // Both colour setters, this one and setPathColor, end up writing the same channel. They are
    // given different values so that the second check can't pass on what the first call left.
    ASSERT_TRUE(h.setPathToColor(id(m), 3, nullptr));
    auto* color = dynamic_cast<QVChannel*>(m->getShape().getChannel(QVShape::kMaskColorID));
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->getValueAsInt(kCMTimeZero), 3);
    EXPECT_TRUE(h.setPathColor(id(m), 1, nullptr));
    EXPECT_EQ(color->getValueAsInt(kCMTimeZero), 1);
}

/// The outline drawn into an 8-bit bitmap of 64 × 48.
std::vector<std::uint8_t> drawn(QVFxGenerator* g)
{
    // Filled with 7, a value the drawing doesn't leave behind, so a pixel found at 0 was really
    // cleared by the plug-in and wasn't just zero from the start.
    std::vector<std::uint8_t> pixels(64 * 48 * 4, 7);
    FxBitmap bitmap;
    FxImageInfo info;
    info.width = 64;
    info.height = 48;
    info.depth = FxImageInfo::kDepth8;
    bitmap.setInfo(info);
    // The bitmap borrows the vector's memory, so the vector must keep its size and stay alive
    // until the render returns. Rows are 256 bytes with no padding between them.
    bitmap.data = pixels.data();
    bitmap.rowBytes = 64 * 4;
    FxRenderInfo render;
    EXPECT_TRUE(static_cast<FxGenerator*>(g->getPlugInObject())->renderOutput(&bitmap, render));
    return pixels;
}

TEST_F(PathHandlerTest, PathOutlineDrawsTheSameInItsOwnProcessAsHere)
{
    QVFxGenerator* here = generator(kOutlineUUID);
    QVFxGenerator* away = generator(kServiceOutlineUUID);
    // Makes sure that the comparison really spans two processes. If both generators were hosted
    // alike, equal pictures would prove nothing.
    ASSERT_FALSE(here->isXPCBasedPlugin());
    ASSERT_TRUE(away->isXPCBasedPlugin());
    // Both generators get masks of their own with the same numbers, since a handler doesn't see
    // the masks of another generator.
    for (QVFxGenerator* g : {here, away}) {
        geometric(g, 5, 40, 20, 0.0)->getPositionChannel().setValue(kCMTimeZero, -6.0, 0.0, 0.0);
        QVRotoshape* b = mask(g, 1, {{-20, -16}, {20, -16}});
        b->getOutlineChannel().setOutputTangent(0, kCMTimeZero, 0, -6);
        b->getOutlineChannel().setInputTangent(1, kCMTimeZero, 0, -6);
    }
    const std::vector<std::uint8_t> a = drawn(here);
    const std::vector<std::uint8_t> b = drawn(away);
    // PLEXA_DUMP_PATH_OUTLINE=file writes the drawing's alpha as a PGM,
    // top row first, to look at.
    if (const char* dump = std::getenv("PLEXA_DUMP_PATH_OUTLINE")) {
        std::ofstream out(dump, std::ios::binary);
        out << "P5 64 48 255\n";
        // Row 0 of the bitmap is the bottom of the picture and a PGM starts at the top, so the
        // rows are written in reverse.
        for (int y = 47; y >= 0; --y)
            for (int x = 0; x < 64; ++x)
                out.put(static_cast<char>(a[4 * (y * 64 + x)]));
    }
    EXPECT_TRUE(a == b) << "the same calls answer the same points in either process";
    // Alpha is the first of a pixel's four bytes, so the pixel's offset is used without an
    // addition. 255 means fully covered.
    auto lit = [&](int x, int y) { return a[4 * (y * 64 + x)] == 255; };
    // The rectangle's corners (−26, 10) and (14, −10) from the middle (32, 24).
    EXPECT_TRUE(lit(6, 34));
    // The mask is 40 × 20 about (-6, 0), so its lower right corner is (14, -10), and 32 + 14 = 46,
    // 24 - 10 = 14. The upper left one becomes (6, 34) in the same way.
    EXPECT_TRUE(lit(46, 14));
    EXPECT_FALSE(lit(32, 24)) << "inside stays clear";
    // Looks at a colour byte next to the alpha of a pixel inside the rectangle. It must be 0 and
    // no longer the 7 the buffer was filled with.
    EXPECT_EQ(a[4 * (24 * 64 + 32) + 1], 0);
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        count += a[i] == 255;
    // The rectangle's outline (2 × 40 + 2 × 20 pixels) and the Bézier's
    // two segments, about 2 × 45 pixels.
    EXPECT_GT(count, 160u);
    // The estimate is 120 + 90 = 210 pixels. The margin of 50 each way leaves room for shared
    // pixels and the curve's stepping, but catches a missing rectangle or a filled one, which
    // alone would cover about 800.
    EXPECT_LT(count, 260u);
}

} // namespace pathhandlertest
