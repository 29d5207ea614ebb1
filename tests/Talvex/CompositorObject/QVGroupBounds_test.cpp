// A group's bounds rectangle against its members' own readings: animated and
// constant members at random times, members left out (disabled, outside
// their time, transparent), and the constant matrices and opacities a member
// keeps, after every kind of edit.

#include <Talvex/CompositorObject/QVConstantValues.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformMath.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <paramlink/QVCurve.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace qvgroupbounds_test {

using Matrix = KWMatrix44Tmpl<double>;

/// A plain element with a w × h picture centred on its origin.
class Box : public QVElement {
public:
    Box(double w, double h) : QVElement(nullptr, "Box", 0), _w(w), _h(h) {}
    void getBounds(KWRect<double>* rect, const QVRenderState&) override { *rect = KWRect<double>(-_w / 2, -_h / 2, _w, _h); }

private:
    double _w;
    double _h;
};

KWVector3<double> triple(QVChannel3D& channel, const CMTime& t)
{
    KWVector3<double> v;
    v.x = channel.getX().getValueAsDouble(t);
    v.y = channel.getY().getValueAsDouble(t);
    v.z = channel.getZ().getValueAsDouble(t);
    return v;
}

// The member's local matrix from its channels, read one by one at the
// member's own time (the group and its members keep a pixel aspect ratio
// of 1).
Matrix localFromChannels(QVElement& e, const CMTime& global)
{
    const CMTime t = e.globalToLocalTime(global);
    QVTransformComponents c;
    c.position = triple(e.getPositionChannel(), t);
    c.rotation = triple(e.getRotationChannel(), t);
    c.scale = triple(e.getScaleChannel(), t);
    c.shear.x = e.getShearChannel().getX().getValueAsDouble(t);
    c.shear.y = e.getShearChannel().getY().getValueAsDouble(t);
    c.anchor = triple(e.getAnchorPointChannel(), t);
    return qvLocalTransformMatrix(c, 1.0, 1.0);
}

void unite(KWRect<double>& into, const KWRect<double>& r)
{
    if (r.isEmpty())
        return;
    if (into.isEmpty()) {
        into = r;
        return;
    }
    const double x0 = std::min(into.x, r.x), y0 = std::min(into.y, r.y);
    const double x1 = std::max(into.x + into.width, r.x + r.width);
    const double y1 = std::max(into.y + into.height, r.y + r.height);
    into = KWRect<double>(x0, y0, x1 - x0, y1 - y0);
}

// The group's bounds as its members' channels give them: active members
// whose opacity is not (nearly) 0, their rectangles through the group's
// flattening and their local matrices.
KWRect<double> expectedBounds(QVGroup& group, const std::vector<QVElement*>& members, const CMTime& time)
{
    QVRenderState state;
    state.time = time;
    Matrix f;
    group.getFlattenTransformMatrix(&f, state);
    state.localTransformOnly = 1;
    KWRect<double> all(0, 0, -1, -1);
    for (QVElement* e : members) {
        if (!e->isActiveAtTime(time, false, true, true))
            continue;
        const double opacity = e->getOpacityChannel().getValueAsDouble(e->globalToLocalTime(time));
        if (opacity > -1e-7 && opacity < 1e-7)
            continue;
        KWRect<double> bounds(0, 0, -1, -1);
        e->getBounds(&bounds, state);
        KWRect<double> r(0, 0, -1, -1);
        if (!(f * localFromChannels(*e, time)).transformRect(bounds, r))
            r.setEmpty();
        unite(all, r);
    }
    return all;
}

KWRect<double> groupBounds(QVGroup& group, const CMTime& time)
{
    QVRenderState state;
    state.time = time;
    KWRect<double> r(0, 0, -1, -1);
    group.getOriginalBounds(&r, state);
    return r;
}

struct Fixture {
    QVScene scene{nullptr};
    QVGroup* group = nullptr;
    std::vector<QVElement*> members;

    Fixture()
    {
        group = new QVGroup(nullptr, "Group", 0);
        scene.addRootNode(group);
        group->setPixelAspectRatio(1);
    }

    Box* add(double w, double h)
    {
        auto* box = new Box(w, h);
        group->addDescendantAfter(box, members.empty() ? nullptr : members.back());
        box->setPixelAspectRatio(1);
        box->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        members.push_back(box);
        return box;
    }
};

void key(QVChannel& channel, double seconds, double value)
{
    channel.getCurve()->setKeyframe(CMTimeMakeWithSeconds(seconds, 600), value);
}

} // namespace qvgroupbounds_test

using namespace qvgroupbounds_test;

TEST(QVGroupBounds, MembersCountAsTheirChannelsSayAtRandomTimes)
{
    // Each row sets up one member next to a constant one; the group's
    // bounds must be what the members' channels give, at every time.
    struct Row {
        const char* name;
        std::function<void(Box&)> setUp;
    };
    const Row rows[] = {
        {"constant", [](Box& b) { b.setTranslation(300, -40, 0, kCMTimeZero); }},
        {"rotated, scaled, sheared, anchored",
         [](Box& b) {
             b.setRotation(0.1, 0.2, 0.7, kCMTimeZero);
             b.getScaleChannel().setValue(kCMTimeZero, 1.5, 0.5, 1);
             b.getShearChannel().setValue(kCMTimeZero, 0.2, -0.1);
             b.getAnchorPointChannel().setValue(kCMTimeZero, 10, 20, 0);
         }},
        {"moving",
         [](Box& b) {
             key(b.getPositionChannel().getX(), 0, -500);
             key(b.getPositionChannel().getX(), 100, 500);
             key(b.getPositionChannel().getY(), 20, 0);
             key(b.getPositionChannel().getY(), 60, 900);
         }},
        {"turning and growing",
         [](Box& b) {
             key(b.getRotationChannel().getZ(), 0, 0);
             key(b.getRotationChannel().getZ(), 100, 6.2);
             key(b.getScaleChannel().getX(), 10, 0.1);
             key(b.getScaleChannel().getX(), 90, 3);
         }},
        {"fading out at half time",
         [](Box& b) {
             b.setTranslation(700, 0, 0, kCMTimeZero);
             key(b.getOpacityChannel(), 0, 1);
             key(b.getOpacityChannel(), 50, 0);
         }},
        {"shifted in time",
         [](Box& b) {
             key(b.getPositionChannel().getX(), 0, 0);
             key(b.getPositionChannel().getX(), 10, 1000);
             b.setTimeOffset(CMTimeMake(30, 1), true);
         }},
        {"active for a while",
         [](Box& b) {
             b.setTranslation(-900, 0, 0, kCMTimeZero);
             b.setTimeExtent(KWTimeRange(CMTimeMake(25, 1), CMTimeMake(30, 1)));
         }},
        {"disabled",
         [](Box& b) {
             b.setTranslation(-900, 0, 0, kCMTimeZero);
             b.disable(false);
         }},
        {"transparent",
         [](Box& b) {
             b.setTranslation(-900, 0, 0, kCMTimeZero);
             b.getOpacityChannel().setValue(kCMTimeZero, 0, false);
         }},
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int64_t> frame(-300, 3300);
    for (const Row& row : rows) {
        Fixture f;
        f.add(100, 60);
        Box& tested = *f.add(40, 80);
        row.setUp(tested);
        int seen = 0;
        for (int i = 0; i < 200; ++i) {
            const CMTime t = CMTimeMake(frame(random), 30);
            const KWRect<double> expected = expectedBounds(*f.group, f.members, t);
            EXPECT_EQ(groupBounds(*f.group, t), expected) << row.name << " at frame " << t.value;
            seen += expected != expectedBounds(*f.group, {f.members.front()}, t) ? 1 : 0;
        }
        // The rows that leave the member out for good never change the
        // bounds; the others do, some of the time.
        const std::string name = row.name;
        if (name == "disabled" || name == "transparent")
            EXPECT_EQ(seen, 0) << row.name;
        else
            EXPECT_GT(seen, 0) << row.name;
    }
}

TEST(QVGroupBounds, ConstantMembersFollowEveryEdit)
{
    // A member without keys keeps its matrix and opacity between readings;
    // each edit must show in the next reading all the same.
    struct Row {
        const char* name;
        std::function<void(Fixture&, Box&)> edit;
    };
    const Row rows[] = {
        {"new position", [](Fixture&, Box& b) { b.setTranslation(-250, 75, 0, kCMTimeZero); }},
        {"new rotation", [](Fixture&, Box& b) { b.setRotation(0.4, kCMTimeZero); }},
        {"new scale", [](Fixture&, Box& b) { b.getScaleChannel().getY().setValue(kCMTimeZero, 4); }},
        {"new shear", [](Fixture&, Box& b) { b.getShearChannel().getX().setValue(kCMTimeZero, 0.5); }},
        {"new anchor", [](Fixture&, Box& b) { b.getAnchorPointChannel().getX().setValue(kCMTimeZero, 33); }},
        {"key written into the curve",
         [](Fixture&, Box& b) {
             key(b.getPositionChannel().getX(), 0, 0);
             key(b.getPositionChannel().getX(), 100, 2000);
         }},
        {"keys removed again",
         [](Fixture&, Box& b) {
             key(b.getPositionChannel().getX(), 0, 0);
             key(b.getPositionChannel().getX(), 100, 2000);
             b.getPositionChannel().getX().reset();
         }},
        {"curve copied from another", [](Fixture& f, Box& b) {
             *b.getPositionChannel().getY().getCurve() = *f.members.front()->getPositionChannel().getY().getCurve();
         }},
        {"own pixel aspect ratio", [](Fixture&, Box& b) { b.setPixelAspectRatio(2); }},
        {"group's pixel aspect ratio", [](Fixture& f, Box&) { f.group->setPixelAspectRatio(0.5); }},
        {"made transparent", [](Fixture&, Box& b) { b.getOpacityChannel().setValue(kCMTimeZero, 0, false); }},
        {"fading", [](Fixture&, Box& b) {
             key(b.getOpacityChannel(), 0, 0);
             key(b.getOpacityChannel(), 100, 1);
         }},
    };
    const CMTime times[] = {CMTimeMake(1, 30), CMTimeMake(1500, 30), CMTimeMake(2999, 30)};
    for (const Row& row : rows) {
        Fixture f;
        f.add(100, 60)->setTranslation(10, -1000, 0, kCMTimeZero);
        Box& tested = *f.add(40, 80);
        tested.setTranslation(500, 200, 0, kCMTimeZero);
        for (const CMTime& t : times)
            groupBounds(*f.group, t); // kept now
        row.edit(f, tested);
        for (const CMTime& t : times) {
            const bool aspectRow = std::string(row.name).find("aspect") != std::string::npos;
            if (aspectRow) {
                // The reference assumes ratios of 1: compare with the
                // member's own matrix, which reads its channels afresh.
                QVRenderState state;
                state.time = t;
                state.localTransformOnly = 1;
                Matrix kept, fresh;
                tested.getTransformMatrix(&kept, state);
                groupBounds(*f.group, t);
                tested.getTransformMatrix(&fresh, state);
                EXPECT_EQ(kept, fresh) << row.name;
                EXPECT_NE(kept, localFromChannels(tested, t)) << row.name;
                continue;
            }
            EXPECT_EQ(groupBounds(*f.group, t), expectedBounds(*f.group, f.members, t)) << row.name;
            EXPECT_EQ(tested.getOpacity(t), tested.getOpacityChannel().getValueAsDouble(t)) << row.name;
        }
    }
}

TEST(QVGroupBounds, EveryCurveAndChainEditAdvancesTheValueGeneration)
{
    // Reading changes nothing; every kind of edit moves the generation on.
    QVGroup group(nullptr, "Group", 0);
    QVChannel& x = group.getPositionChannel().getX();
    const struct {
        const char* name;
        std::function<void()> edit;
    } rows[] = {
        {"value", [&] { x.setValue(kCMTimeZero, 5); }},
        {"key into the curve", [&] { key(x, 1, 7); }},
        {"reset", [&] { x.reset(); }},
        {"curve assigned", [&] { *x.getCurve() = *group.getPositionChannel().getY().getCurve(); }},
        {"limits", [&] { x.setMax(10); }},
    };
    for (const auto& row : rows) {
        const std::uint64_t before = QVChannel::valueGeneration();
        x.getValueAsDouble(CMTimeMake(3, 1));
        EXPECT_EQ(QVChannel::valueGeneration(), before) << row.name;
        row.edit();
        EXPECT_GT(QVChannel::valueGeneration(), before) << row.name;
    }
}

TEST(QVGroupBounds, KeptValuesAreWholeUnderConcurrentWrites)
{
    // Writers keep rows of equal values at the same generation; readers
    // must never see a mixed row.
    QVConstantValues<18> kept;
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::atomic<int> found{0};
    const double first[18] = {};
    kept.write(1, first);
    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            double row[18];
            for (int i = 0; !stop.load(); ++i) {
                std::fill(row, row + 18, static_cast<double>(w * 1000000 + i));
                kept.write(1, row);
                // Leave the readers a window now and then, also on a
                // loaded machine where writers could hold every slice.
                if (i % 64 == 0)
                    std::this_thread::yield();
            }
        });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&] {
            double row[18];
            // At least 200,000 reads, and on until some succeed (bounded).
            for (int i = 0; i < 200000 || (found.load() == 0 && i < 100000000); ++i)
                if (kept.read(1, row)) {
                    ++found;
                    if (std::any_of(row, row + 18, [&](double v) { return v != row[0]; }))
                        ++mixed;
                }
        });
    threads[2].join();
    threads[3].join();
    stop = true;
    threads[0].join();
    threads[1].join();
    EXPECT_EQ(mixed.load(), 0);
    EXPECT_GT(found.load(), 0);
    // With the writers gone, the last row written is there, whole.
    double row[18];
    ASSERT_TRUE(kept.read(1, row));
    EXPECT_TRUE(std::all_of(row, row + 18, [&](double v) { return v == row[0]; }));
    EXPECT_FALSE(kept.read(2, row)); // another generation finds nothing
    kept.clear();
    EXPECT_FALSE(kept.read(1, row));
}

TEST(QVGroupBounds, TheElementsFormsGiveTheGroupsRectangle)
{
    // Callers that hold the group as an element (the render's boundary of
    // its source, the element's image bounds) read the same rectangle as the
    // group's own form.
    Fixture f;
    f.add(100, 60)->setTranslation(30, -10, 0, kCMTimeZero);
    f.add(40, 80);
    QVRenderState state;
    const KWRect<double> expected = groupBounds(*f.group, kCMTimeZero);
    ASSERT_FALSE(expected.isEmpty());
    QVElement& element = *f.group;
    KWRect<double> original(0, 0, -1, -1);
    element.getOriginalBounds(original, state);
    EXPECT_EQ(original, expected);
    KWRect<double> image(0, 0, -1, -1);
    element.getImageBounds(&image, state);
    EXPECT_EQ(image, expected);
}

TEST(QVGroupBounds, AFrozenGroupIsAsLargeAsItsFreezeFootage)
{
    // The footage's picture, 301 × 201, comes first: before the fixed size
    // of a 2D group and before the members. A group switched to render live,
    // or unfrozen while it still names the footage, is measured as usual.
    enum Freeze { kNone, kFrozen, kFrozenLive, kUnfrozenKeepingFootage };
    struct Case {
        const char* what;
        Freeze freeze;
        bool fixedSize;
        bool valid;
        KWRect<double> expected;
    };
    const Case cases[] = {
        {"frozen", kFrozen, false, true, KWRect<double>(-150.5, -100.5, 301, 201)},
        {"frozen with a fixed size", kFrozen, true, true, KWRect<double>(-150.5, -100.5, 301, 201)},
        {"not frozen", kNone, false, false, KWRect<double>(-20, -10, 40, 20)},
        {"fixed size, not frozen", kNone, true, false, KWRect<double>(-50, -25, 101, 51)},
        {"frozen, rendering live", kFrozenLive, false, false, KWRect<double>(-20, -10, 40, 20)},
        {"unfrozen, footage still named", kUnfrozenKeepingFootage, false, false, KWRect<double>(-20, -10, 40, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QVScene scene(nullptr);
        auto* footage = new QVFootage(nullptr, KWString("Freeze"), 0);
        scene.addRootNode(footage);
        footage->getFixedWidthChannel().setValue(kCMTimeZero, 301, false);
        footage->getFixedHeightChannel().setValue(kCMTimeZero, 201, false);
        auto* group = new QVGroup(nullptr, "Frozen", 0);
        scene.addRootNode(group);
        group->setPixelAspectRatio(1);
        group->setDimensionType(QVGroup::kDimension2D, false);
        auto* box = new Box(40, 20);
        group->addDescendantAfter(box, nullptr);
        box->setPixelAspectRatio(1);
        box->setTimeExtent(KWTimeRange(kCMTimeZero, CMTimeMake(100, 1)));
        if (c.fixedSize) {
            group->setFixedSizeDefaults(101, 51);
            group->getFixedResolutionChannel().setValue(kCMTimeZero, 1, false);
        }
        if (c.freeze != kNone) {
            group->setFreezeFootage(footage);
            EXPECT_TRUE(group->isFrozen()) << "the footage freezes the group";
        }
        if (c.freeze == kFrozenLive)
            group->setFlags(group->getFlags() | kQVSceneNodeFrozenRendersLive);
        if (c.freeze == kUnfrozenKeepingFootage)
            group->unfreeze();
        EXPECT_EQ(group->hasValidFreezeFootage(), c.valid);
        KWRect<double> rect(0, 0, -1, -1);
        group->getOriginalBounds(&rect, QVRenderState());
        EXPECT_EQ(rect, c.expected);
    }
}
