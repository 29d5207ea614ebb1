// Shape Wriggle, Shape Randomize and Shape Oscillate on the vertices of a
// shape in a 30 fps scene: what each channel receives, the seeds of
// vertices, links and copies, the mirrored tangent, the centres of the
// oscillation (a point, a sloped, horizontal and vertical baseline), the
// alternate phase, the inspector's hidden settings and the legacy timing of
// old project files.

#include "../Parameter/ParameterTestKit.h"

#include <Behaviors/Shape/QVShapeOscillateBehaviorOSC.h>

#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelPercent.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelSeed.h>
#include <paramlink/QVChannelVertexFolder.h>

#include <cmath>
#include <numbers>
#include <atomic>
#include <regex>
#include <thread>
#include <vector>

namespace bhshapetest {
namespace {

using bhparamtest::frame;
constexpr std::uint32_t kValue = QVChannelVertexFolder::kValueID;
constexpr std::uint32_t kIn = QVChannelVertexFolder::kInTangentID;
constexpr std::uint32_t kOut = QVChannelVertexFolder::kOutTangentID;

class ShapeBehaviorTest : public bhparamtest::ParameterFixture {
protected:
    /// A shape with `points` as its vertices, each with tangents (3, 4) out
    /// and (−3, −4) in.
    QVRotoshape* shapeWith(const std::vector<std::pair<double, double>>& points)
    {
        auto* shape = dynamic_cast<QVRotoshape*>(
            _app.createSceneNode(behtest::builtInClass("QVRotoshape_Factory"), KWString("Shape"), 0));
        EXPECT_NE(shape, nullptr);
        scene().addRootNode(shape);
        for (std::size_t i = 0; i < points.size(); ++i)
            shape->addVertex(int(i), points[i].first, points[i].second);
        for (std::size_t i = 0; i < points.size(); ++i)
            for (bool y : {false, true}) {
                channel(shape, i, y, kOut)->setValue(kCMTimeZero, y ? 4.0 : 3.0);
                channel(shape, i, y, kIn)->setValue(kCMTimeZero, y ? -4.0 : -3.0);
            }
        return shape;
    }
    /// Six vertices on a circle of radius 50 about (cx, cy).
    QVRotoshape* circle(double cx, double cy)
    {
        std::vector<std::pair<double, double>> points;
        for (int i = 0; i < 6; ++i) {
            const double a = i * std::numbers::pi / 3;
            points.emplace_back(cx + 50 * std::cos(a), cy + 50 * std::sin(a));
        }
        return shapeWith(points);
    }
    static QVChannel* channel(QVRotoshape* shape, std::size_t vertex, bool y, std::uint32_t id)
    {
        return dynamic_cast<QVChannel*>(shape->getVertexFolder(vertex, y)->getChildWithID(id));
    }
    static double value(QVRotoshape* shape, std::size_t vertex, bool y, std::uint32_t id, double f)
    {
        return channel(shape, vertex, y, id)->getValueAsDouble(frame(f));
    }
    /// A behaviour of `factory` on `shape` over frames [0, frames).
    template <class B>
    B* attachTo(QVRotoshape* shape, QVBehaviorFactory* factory, double frames = 300)
    {
        auto* b = dynamic_cast<B*>(factory->createBehavior(factory->description(), 0));
        EXPECT_NE(b, nullptr);
        shape->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(frames)), true);
        shape->addBehavior(b, nullptr);
        b->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(frames)), true);
        return b;
    }
    /// Reads back `text` with the file's version replaced by `version`.
    QVDocument& readAsVersion(std::string text, const char* version)
    {
        const std::size_t at = text.find("<qvml version=\"");
        EXPECT_NE(at, std::string::npos);
        const std::size_t end = text.find('"', at + 15);
        text.replace(at + 15, end - at - 15, version);
        return read(text);
    }
    template <class B>
    static B* firstOf(QVDocument& document)
    {
        for (QVSceneNode* node : document.getScene()->getRootNodes())
            for (QVBehavior* behavior : node->getBehaviors())
                if (auto* found = dynamic_cast<B*>(behavior))
                    return found;
        return nullptr;
    }
};

// --- Shape Wriggle -----------------------------------------------------------------------------

TEST_F(ShapeBehaviorTest, WriggleStartsAtTheIncomingValueAndStaysWithinTheOctaveSum)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {100, 0}, {100, 100}});
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance, 90);
    w->getApplyToChannel()->setValue(kCMTimeZero, 2);
    w->getPreserveAngleChannel()->setValue(kCMTimeZero, 0);
    // Octave weights 1, ½, ¼ ... of ten octaves.
    const double sum = (1 - std::pow(0.5, 10)) / 0.5;
    const std::pair<double, double> base[] = {{0, 0}, {100, 0}, {100, 100}};
    bool moved = false;
    for (std::size_t v = 0; v < 3; ++v)
        for (bool y : {false, true}) {
            const double in = y ? base[v].second : base[v].first;
            EXPECT_EQ(value(shape, v, y, kValue, 0), in) << v;
            EXPECT_EQ(value(shape, v, y, kOut, 0), y ? 4.0 : 3.0) << v;
            for (double f : {7.0, 31.0, 60.0, 89.0}) {
                const double got = value(shape, v, y, kValue, f);
                EXPECT_GE(got, in + 100 * (1 - sum) / 2 - 1e-9) << v << " " << f;
                EXPECT_LE(got, in + 100 * (1 + sum) / 2 + 1e-9) << v << " " << f;
                moved = moved || got != in;
            }
            // After the behaviour's extent it is not active.
            EXPECT_EQ(value(shape, v, y, kValue, 95), in) << v;
        }
    EXPECT_TRUE(moved);
}

TEST_F(ShapeBehaviorTest, WriggleAppliesToPointsTangentsOrBoth)
{
    struct Case {
        int applyTo;
        bool points, tangents;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{2, true, true}}) {
        QVRotoshape* shape = shapeWith({{0, 0}, {100, 0}});
        auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
        w->getApplyToChannel()->setValue(kCMTimeZero, c.applyTo);
        w->getPreserveAngleChannel()->setValue(kCMTimeZero, 0);
        EXPECT_EQ(value(shape, 1, false, kValue, 40) != 100.0, c.points) << c.applyTo;
        EXPECT_EQ(value(shape, 1, false, kOut, 40) != 3.0, c.tangents) << c.applyTo;
        EXPECT_EQ(value(shape, 1, true, kIn, 40) != -4.0, c.tangents) << c.applyTo;
        EXPECT_EQ(w->affectsChannel(channel(shape, 0, false, kValue)), c.points) << c.applyTo;
        EXPECT_EQ(w->affectsChannel(channel(shape, 0, false, kIn)), c.tangents) << c.applyTo;
    }
}

TEST_F(ShapeBehaviorTest, PreservedAngleMirrorsTheOutTangent)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {100, 0}, {50, 80}});
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    w->getApplyToChannel()->setValue(kCMTimeZero, 2);
    // An in-tangent of its own, which the mirror replaces.
    channel(shape, 1, false, kIn)->setValue(kCMTimeZero, 17.0);
    for (std::size_t v = 0; v < 3; ++v)
        for (bool y : {false, true})
            for (double f : {0.0, 12.0, 55.0, 140.0}) {
                const double out = value(shape, v, y, kOut, f);
                EXPECT_EQ(value(shape, v, y, kIn, f), -out) << v << " " << y << " " << f;
            }
}

TEST_F(ShapeBehaviorTest, VerticesGetTheirOwnNoiseAndCopiesTheSame)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {0, 0}, {0, 0}});
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    for (double f : {20.0, 50.0}) {
        EXPECT_NE(value(shape, 0, false, kValue, f), value(shape, 1, false, kValue, f)) << f;
        EXPECT_NE(value(shape, 1, false, kValue, f), value(shape, 2, false, kValue, f)) << f;
        // X and Y of one vertex share the coordinate channel's ID and seed.
        EXPECT_EQ(value(shape, 1, false, kValue, f), value(shape, 1, true, kValue, f)) << f;
    }
    // A copy on a second shape wriggles like the first; a new one does not.
    QVRotoshape* other = shapeWith({{0, 0}, {0, 0}, {0, 0}});
    other->getRootChannel()->setTimeExtent(KWTimeRange(frame(0), frame(300)), true);
    auto* copy = dynamic_cast<QVShapeWriggleBehavior*>(
        QVShapeWriggleBehavior_Factory::_instance->createBehaviorCopy(w, kQVCopyNewID));
    ASSERT_NE(copy, nullptr);
    other->addBehavior(copy, nullptr);
    QVRotoshape* third = shapeWith({{0, 0}, {0, 0}, {0, 0}});
    attachTo<QVShapeWriggleBehavior>(third, QVShapeWriggleBehavior_Factory::_instance);
    for (std::size_t v = 0; v < 3; ++v) {
        EXPECT_EQ(value(other, v, false, kValue, 33), value(shape, v, false, kValue, 33)) << v;
        EXPECT_NE(value(third, v, false, kValue, 33), value(shape, v, false, kValue, 33)) << v;
    }
}

TEST_F(ShapeBehaviorTest, LinkGivesAVertexsChannelsOneNoise)
{
    for (bool link : {false, true}) {
        QVRotoshape* shape = shapeWith({{10, 20}, {30, 40}});
        auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
        w->getApplyToChannel()->setValue(kCMTimeZero, 2);
        w->getPreserveAngleChannel()->setValue(kCMTimeZero, 0);
        w->getLinkChannel()->setValue(kCMTimeZero, link ? 1 : 0);
        const double point = value(shape, 1, false, kValue, 45) - 30;
        const double out = value(shape, 1, false, kOut, 45) - 3;
        const double in = value(shape, 1, false, kIn, 45) + 3;
        // Equal up to the rounding of adding the same amount to other values.
        const bool same = std::fabs(point - out) < 1e-9 && std::fabs(out - in) < 1e-9;
        EXPECT_EQ(same, link) << point << " " << out << " " << in;
    }
}

TEST_F(ShapeBehaviorTest, ApplyModesShareOneNoise)
{
    // At frame 40 every octave is past its first lattice cell, so the four
    // modes see the same noise s: add 100 + 100 n, subtract 100 − 100 n,
    // multiply 100 × 1 × n, add and subtract 100 + 100 s, with n = (s + 1) / 2.
    auto at = [this](int mode) {
        QVRotoshape* shape = shapeWith({{100, 0}});
        auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
        w->getSeedChannel()->setValue(kCMTimeZero, 777);
        w->getApplyModeChannel()->setValue(kCMTimeZero, mode);
        return value(shape, 0, false, kValue, 40);
    };
    const double n = (at(0) - 100) / 100;
    EXPECT_GT(n, 0.0);
    EXPECT_LT(n, 1.0);
    EXPECT_NEAR(at(1), 100 - 100 * n, 1e-9);
    EXPECT_NEAR(at(2), 100 * n, 1e-9);
    EXPECT_NEAR(at(3), 100 + 100 * (2 * n - 1), 1e-9);
    EXPECT_EQ(at(7), 100.0) << "an unknown mode leaves the value";
}

TEST_F(ShapeBehaviorTest, ApplyModeShowsOffsetOrMultiplier)
{
    QVRotoshape* shape = shapeWith({{0, 0}});
    auto* a = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    auto* b = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    auto hidden = [](QVChannelBase* c) { return c->testFlag(kQVChannelFlagHiddenForNow); };
    a->getApplyModeChannel()->setValue(kCMTimeZero, 2);
    QVBehaviorPtrList one{a};
    a->updateHiddenFlags(one);
    EXPECT_TRUE(hidden(a->getOffsetChannel()));
    EXPECT_FALSE(hidden(a->getMultiplierChannel()));
    QVBehaviorPtrList both{a, b};
    a->updateHiddenFlags(both);
    for (QVShapeWriggleBehavior* w : {a, b}) {
        EXPECT_FALSE(hidden(w->getOffsetChannel()));
        EXPECT_FALSE(hidden(w->getMultiplierChannel()));
    }
    a->getApplyModeChannel()->setValue(kCMTimeZero, 0);
    a->updateHiddenFlags(both);
    for (QVShapeWriggleBehavior* w : {a, b}) {
        EXPECT_FALSE(hidden(w->getOffsetChannel()));
        EXPECT_TRUE(hidden(w->getMultiplierChannel()));
    }
    EXPECT_TRUE(a->isRebuildUIChannel(a->getApplyModeChannel()));
    EXPECT_FALSE(a->isRebuildUIChannel(a->getOffsetChannel()));
}

TEST_F(ShapeBehaviorTest, RandomizeHasItsOwnDefaults)
{
    QVRotoshape* shape = shapeWith({{0, 0}});
    auto* r = attachTo<QVShapeRandomizeBehavior>(shape, QVShapeRandomizeBehavior_Factory::_instance);
    EXPECT_EQ(r->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 10.0);
    EXPECT_EQ(r->getFrequencyChannel()->getValueAsDouble(kCMTimeZero), 10.0);
    EXPECT_TRUE(r->getPhaseChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_FALSE(r->getPhaseChannel()->isStateModified());
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    EXPECT_EQ(w->getOffsetChannel()->getValueAsDouble(kCMTimeZero), 100.0);
    EXPECT_FALSE(w->getPhaseChannel()->testFlag(kQVChannelFlagHidden));
    EXPECT_EQ(w->getSeedChannel()->getValueAsDouble(kCMTimeZero), double(w->getRootChannel()->getID()));
}

TEST_F(ShapeBehaviorTest, AssigningAnotherKindThrowsAfterTheBasePart)
{
    QVRotoshape* shape = shapeWith({{0, 0}});
    auto* w = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    QVBehavior& asW = *w;
    QVBehavior& asO = *o;
    EXPECT_THROW(asW = asO, std::bad_cast);
    EXPECT_THROW(asO = asW, std::bad_cast);
    auto* other = attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    other->getNoisinessChannel()->setValue(kCMTimeZero, 0.25);
    asW = static_cast<QVBehavior&>(*other);
    EXPECT_EQ(w->getNoisinessChannel()->getValueAsDouble(kCMTimeZero), 0.25);
    EXPECT_EQ(w->getSeedChannel()->getValueAsDouble(kCMTimeZero),
              other->getSeedChannel()->getValueAsDouble(kCMTimeZero));
}

TEST_F(ShapeBehaviorTest, OldProjectsUseTheLegacyTiming)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {10, 0}});
    attachTo<QVShapeWriggleBehavior>(shape, QVShapeWriggleBehavior_Factory::_instance);
    attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    const std::string text = save(*_document);
    // Files of those versions do not hold the switch.
    const std::string withoutSwitch =
        std::regex_replace(text, std::regex("<parameter name=\"Hidden Channel\" id=\"3(09|12)\"[^>]*/>"), "");
    ASSERT_NE(withoutSwitch, text);
    struct Case {
        const char* version;
        bool legacy;
    };
    for (const Case& c : {Case{"5.6", true}, Case{"4.9", true}, Case{"5.7", false}}) {
        QVDocument& reopened = readAsVersion(withoutSwitch, c.version);
        auto* w = firstOf<QVShapeWriggleBehavior>(reopened);
        auto* o = firstOf<QVShapeOscillateBehavior>(reopened);
        ASSERT_NE(w, nullptr) << c.version;
        ASSERT_NE(o, nullptr) << c.version;
        EXPECT_EQ(w->getHiddenChannel()->getValueAsDouble(kCMTimeZero) != 0, c.legacy) << c.version;
        EXPECT_EQ(o->getHiddenChannel()->getValueAsDouble(kCMTimeZero) != 0, c.legacy) << c.version;
    }
    // A current file keeps its settings through a save and a read.
    QVDocument& again = read(text);
    const std::string second = save(again);
    const auto behaviours = [](const std::string& t) {
        const std::size_t from = t.find("<behavior name=\"Shape Oscillate\"");
        return t.substr(from, t.find("</scenenode>", from) - from);
    };
    EXPECT_EQ(behaviours(second), behaviours(text));
}

// --- Shape Oscillate ---------------------------------------------------------------------------

/// Signed distance of vertex v from (cx, cy) along its own starting
/// direction.
double along(QVRotoshape* shape, std::size_t v, double cx, double cy, double f, double startX, double startY)
{
    const double dx = startX - cx;
    const double dy = startY - cy;
    const double r = std::hypot(dx, dy);
    auto* cX = dynamic_cast<QVChannel*>(shape->getVertexFolder(v, false)->getChildWithID(kValue));
    auto* cY = dynamic_cast<QVChannel*>(shape->getVertexFolder(v, true)->getChildWithID(kValue));
    return ((cX->getValueAsDouble(frame(f)) - cx) * dx + (cY->getValueAsDouble(frame(f)) - cy) * dy) / r;
}

TEST_F(ShapeBehaviorTest, OscillateSwingsACircleAboutItsBasePoint)
{
    for (bool alternate : {false, true}) {
        QVRotoshape* shape = circle(20, -10);
        auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 400);
        o->getBasePointChannel()->setValue(kCMTimeZero, 20, -10);
        o->getAlternatePhaseChannel()->setValue(kCMTimeZero, alternate ? 1 : 0);
        // 10 cycles a minute: a cycle is 180 frames.
        struct Probe {
            double frame, distance; // for even vertices
        };
        for (const Probe& p : {Probe{0, 50}, Probe{45, 150}, Probe{90, 50}, Probe{135, -50}, Probe{30, 50 + 100 * std::sin(std::numbers::pi / 3)}}) {
            for (std::size_t v = 0; v < 6; ++v) {
                const double a = v * std::numbers::pi / 3;
                const double sx = 20 + 50 * std::cos(a);
                const double sy = -10 + 50 * std::sin(a);
                const double want = (alternate && v % 2 == 1) ? 100 - p.distance : p.distance;
                EXPECT_NEAR(along(shape, v, 20, -10, p.frame, sx, sy), want, 1e-6)
                    << "alternate " << alternate << " vertex " << v << " frame " << p.frame;
            }
        }
        // Tangents travel unchanged.
        EXPECT_EQ(value(shape, 2, false, kOut, 45), 3.0);
        EXPECT_EQ(value(shape, 2, true, kIn, 45), -4.0);
        EXPECT_FALSE(o->affectsChannel(channel(shape, 0, false, kOut)));
    }
}

TEST_F(ShapeBehaviorTest, OscillateAboutABaselineMovesAlongThePerpendicular)
{
    struct Case {
        const char* what;
        double x0, y0, x1, y1;
        double px, py;   // the vertex
        double fx, fy;   // the foot of its perpendicular
    };
    const Case cases[] = {
        {"horizontal", -300, 0, 300, 0, 40, 30, 40, 0},
        {"vertical", 10, -50, 10, 50, 40, 30, 10, 30},
        {"start equal to end: vertical", 10, 5, 10, 5, 40, 30, 10, 30},
        {"sloped y = x", 0, 0, 100, 100, 0, 40, 20, 20},
    };
    for (const Case& c : cases) {
        QVRotoshape* shape = shapeWith({{c.px, c.py}, {c.fx, c.fy}});
        auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 400);
        o->getOscillateAroundChannel()->setValue(kCMTimeZero, 1);
        o->getBaselineStartChannel()->setValue(kCMTimeZero, c.x0, c.y0);
        o->getBaselineEndChannel()->setValue(kCMTimeZero, c.x1, c.y1);
        o->getAmplitudeChannel()->setValue(kCMTimeZero, 10);
        // A quarter cycle: 10 further from the line, along the perpendicular.
        const double r = std::hypot(c.px - c.fx, c.py - c.fy);
        const double s = (10 + r) / r;
        EXPECT_NEAR(value(shape, 0, false, kValue, 45), c.fx + (c.px - c.fx) * s, 1e-9) << c.what;
        EXPECT_NEAR(value(shape, 0, true, kValue, 45), c.fy + (c.py - c.fy) * s, 1e-9) << c.what;
        // A vertex on the line stays where it is.
        EXPECT_NEAR(value(shape, 1, false, kValue, 45), c.fx, 1e-9) << c.what;
        EXPECT_NEAR(value(shape, 1, true, kValue, 45), c.fy, 1e-9) << c.what;
    }
}

TEST_F(ShapeBehaviorTest, OscillateWaveShapesAndAnUnknownShape)
{
    struct Case {
        int shape;
        double frame, want; // distance from the base point
    };
    // Vertex at (50, 0) about (0, 0), amplitude 100, 180-frame cycle.
    const Case cases[] = {
        {1, 20, 150},  {1, 120, -50}, // square
        {2, 45, 100},  {2, 135, 0},   // sawtooth: 2x, then 2x − 2
        {3, 45, 150},  {3, 90, 50},   // triangle
        {9, 45, 50},                  // unknown: stays
    };
    for (const Case& c : cases) {
        QVRotoshape* shape = shapeWith({{50, 0}});
        auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 400);
        o->getWaveShapeChannel()->setValue(kCMTimeZero, c.shape, false);
        EXPECT_NEAR(value(shape, 0, false, kValue, c.frame), c.want, 1e-6) << c.shape << " " << c.frame;
    }
}

TEST_F(ShapeBehaviorTest, OscillateComputesAVertexOnceForXAndY)
{
    QVRotoshape* shape = shapeWith({{30, 40}});
    attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 400);
    // X first, then Y from the cache: one point on the ray through (30, 40).
    const double x = value(shape, 0, false, kValue, 60);
    const double y = value(shape, 0, true, kValue, 60);
    EXPECT_NEAR(y / x, 40.0 / 30.0, 1e-12);
    EXPECT_NEAR(std::hypot(x, y), 50 + 100 * std::sin(2 * std::numbers::pi / 3), 1e-6);
    // Y first at another time gives the same kind of point.
    const double y2 = value(shape, 0, true, kValue, 61);
    const double x2 = value(shape, 0, false, kValue, 61);
    EXPECT_NEAR(y2 / x2, 40.0 / 30.0, 1e-12);
}

TEST_F(ShapeBehaviorTest, OscillateAroundShowsThePointOrTheBaseline)
{
    QVRotoshape* shape = shapeWith({{0, 0}});
    auto* a = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    auto* b = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    auto hidden = [](QVChannelBase* c) { return c->testFlag(kQVChannelFlagHiddenForNow); };
    QVBehaviorPtrList one{a};
    a->updateHiddenFlags(one);
    EXPECT_FALSE(hidden(a->getBasePointChannel()));
    EXPECT_TRUE(hidden(a->getBaselineStartChannel()));
    EXPECT_TRUE(hidden(a->getBaselineEndChannel()));
    a->getOscillateAroundChannel()->setValue(kCMTimeZero, 1);
    a->updateHiddenFlags(one);
    EXPECT_TRUE(hidden(a->getBasePointChannel()));
    EXPECT_FALSE(hidden(a->getBaselineStartChannel()));
    QVBehaviorPtrList both{a, b};
    a->updateHiddenFlags(both);
    for (QVShapeOscillateBehavior* o : {a, b})
        for (QVChannelBase* c : {static_cast<QVChannelBase*>(o->getBasePointChannel()),
                                 static_cast<QVChannelBase*>(o->getBaselineStartChannel()),
                                 static_cast<QVChannelBase*>(o->getBaselineEndChannel())})
            EXPECT_FALSE(hidden(c));
    EXPECT_TRUE(a->isRebuildUIChannel(a->getOscillateAroundChannel()));
}

TEST_F(ShapeBehaviorTest, RenderThreadsSeeTheOldOrTheNewPointWhileTheMainThreadMovesIt)
{
    // Vertex 0 about the base point (0, 0), at 30 or 40 on the X axis; the
    // oscillated X at frame 45 (a quarter cycle) is 130 or 140, Y stays 0.
    QVRotoshape* shape = shapeWith({{30, 0}, {0, 60}});
    attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance, 1800);
    QVChannel* x = channel(shape, 0, false, kValue);
    QVChannel* y = channel(shape, 0, true, kValue);
    ASSERT_NEAR(x->getValueAsDouble(frame(45)), 130, 1e-9);
    std::atomic<int> wrong{0};
    auto render = [&] {
        std::vector<double> xs(8), ys(8);
        QVCurveNode outside; // not in the chain: the whole chain
        for (int round = 0; round < 200; ++round) {
            x->getSamples(&outside, frame(45), frame(180), 8, nullptr, xs.data());
            y->getSamples(&outside, frame(45), frame(180), 8, nullptr, ys.data());
            for (double v : xs)
                if (std::abs(v - 130) > 1e-9 && std::abs(v - 140) > 1e-9)
                    wrong.fetch_add(1);
            for (double v : ys)
                if (std::abs(v) > 1e-9)
                    wrong.fetch_add(1);
        }
    };
    std::thread first(render), second(render);
    for (int i = 0; i < 200; ++i) {
        channel(shape, 0, false, kValue)->setValue(kCMTimeZero, i % 2 ? 30.0 : 40.0);
        settle();
    }
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_NEAR(x->getValueAsDouble(frame(45)), 130, 1e-9) << "the last position set";
}

TEST_F(ShapeBehaviorTest, TheOscillateControlShowsThePointOrTheBaselineByTheViewersMode)
{
    QVRotoshape* shape = shapeWith({{0, 0}, {10, 0}});
    auto* o = attachTo<QVShapeOscillateBehavior>(shape, QVShapeOscillateBehavior_Factory::_instance);
    o->getBasePointChannel()->setValue(kCMTimeZero, 20, -10);
    o->getBaselineStartChannel()->setValue(kCMTimeZero, -30, 5);
    o->getBaselineEndChannel()->setValue(kCMTimeZero, 40, 5);
    QVShapeOscillateBehaviorOSC control(nullptr, nullptr, nullptr, o->getRootChannel());
    ASSERT_EQ(control.getBehavior(), o);
    ASSERT_EQ(control.getRotoshape(), shape);
    QVRenderState state(kCMTimeZero);
    KWMatrix44Tmpl<double> view; // identity: world units are view pixels
    view(0, 3) = 100;            // moved right by 100
    using C = QVShapeOscillateBehaviorOSC;
    struct Case {
        int around;
        std::uint32_t flags;
        int mode;
        std::vector<std::int32_t> handles;
        bool line;
        const char* what;
    };
    const Case cases[] = {
        {0, 1, 0, {C::kBasePoint}, false, "around the point: one handle"},
        {0, 0, 0, {}, false, "mode without bit 1: no handles"},
        {0, 5, 0, {C::kBasePoint}, false, "around the point: never a line"},
        {1, 1, 0, {C::kBaselineStart, C::kBaselineEnd}, false, "baseline: two handles"},
        {1, 5, 0, {C::kBaselineStart, C::kBaselineEnd}, true, "bit 4: the dashed line"},
        {1, 5, 2, {C::kBaselineStart, C::kBaselineEnd}, false, "never while picking"},
        {1, 4, 0, {}, true, "the line alone"},
    };
    for (const Case& c : cases) {
        o->getOscillateAroundChannel()->setValue(kCMTimeZero, c.around);
        const C::Pass pass = control.drawOverlay(state, view, c.mode, c.flags, false);
        std::vector<std::int32_t> parts;
        for (int i = 0; i < pass.count; ++i)
            parts.push_back(pass.handles[i].part);
        EXPECT_EQ(parts, c.handles) << c.what;
        EXPECT_EQ(pass.line, c.line) << c.what;
    }
    // Placed through the shape's transform and the view matrix.
    o->getOscillateAroundChannel()->setValue(kCMTimeZero, 0);
    const C::Pass point = control.drawOverlay(state, view, 0, 1, false);
    ASSERT_EQ(point.count, 1);
    EXPECT_DOUBLE_EQ(point.handles[0].x, 120);
    EXPECT_DOUBLE_EQ(point.handles[0].y, -10);
    EXPECT_FALSE(point.handles[0].pressed);
    o->getOscillateAroundChannel()->setValue(kCMTimeZero, 1);
    const C::Pass line = control.drawOverlay(state, view, 0, 1, false);
    EXPECT_DOUBLE_EQ(line.handles[0].x, 70);
    EXPECT_DOUBLE_EQ(line.handles[1].x, 140);
}

} // namespace
} // namespace bhshapetest
