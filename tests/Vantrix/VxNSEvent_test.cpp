/*
 * Runs a VxNSEvent over a fake platform event and checks the codes, values and exceptions it makes
 * of the fake's fields. Several tests change a field after the event is built and ask again, so
 * the event has to read through its pointer at each call rather than keep a copy. A null view is
 * enough for what comes from the platform event alone; the modifier and location tests need a real
 * view, because held buttons and coordinates come through it.
 */
#include "VxViewTestSupport.h"

#include <kernwell/KWException.h>

#include <gtest/gtest.h>

using namespace vxview_test;

TEST(VxNSEvent, mapsEveryPlatformTypeToItsBit)
{
    // Types not listed below stay 0, so the loop also checks that gaps such as 0, 13 and 35 map to
    // no bit.
    int expected[36] = {};
    for (int t : {1, 3, 25})
        expected[t] = 1;
    for (int t : {6, 7, 27})
        expected[t] = 2;
    for (int t : {2, 4, 26})
        expected[t] = 4;
    expected[5] = 8;
    expected[8] = 16;
    expected[9] = 32;
    expected[22] = 64;
    expected[10] = 128;
    expected[11] = 256;
    expected[12] = 512;
    expected[16] = 4096;
    FakePlatformEvent p;
    VxNSEvent e(nullptr, &p);
    for (int t = 0; t <= 35; ++t) {
        p.type_ = t;
        EXPECT_EQ(e.type(), expected[t]) << "platform type " << t;
    }
    // A negative type cannot index the table, so it is checked apart from the loop.
    p.type_ = -1;
    EXPECT_EQ(e.type(), 0);
}

TEST(VxNSEvent, mapsButtonNumbersToBits)
{
    struct Case {
        long number;
        int bit;
    };
    FakePlatformEvent p;
    VxNSEvent e(nullptr, &p);
    // The bit is not 1 shifted by the number: button 1 gives 4 and button 2 gives 2. Numbers
    // without a bit give 0, while buttonNumber() still passes them on unchanged.
    for (Case c : {Case{0, 1}, Case{1, 4}, Case{2, 2}, Case{3, 0}, Case{-1, 0}, Case{31, 0}}) {
        p.buttonNumber_ = c.number;
        EXPECT_EQ(e.button(), c.bit) << c.number;
        EXPECT_EQ(e.buttonNumber(), c.number);
    }
}

TEST(VxNSEvent, modifierFlagsAreOneForBitsSixteenToTwentyOrAHeldButton)
{
    KWPtr<VxNSView> v = makeView(800, 600);
    FakePlatformEvent p;
    VxNSEvent e(v.get(), &p);
    struct Case {
        std::uint64_t flags;
        int answer;
    };
    // The answer is a plain 0 or 1, not the mask itself. Bits 15 and 21 lie just outside the
    // range, and 0xFFFF sets all sixteen bits below it at once.
    for (Case c : {Case{0, 0}, Case{1ull << 16, 1}, Case{1ull << 17, 1}, Case{1ull << 20, 1}, Case{1ull << 15, 0},
                   Case{1ull << 21, 0}, Case{0xFFFFull, 0}}) {
        p.modifiers = c.flags;
        EXPECT_EQ(e.modifierFlags(), c.answer) << std::hex << c.flags;
    }
    p.modifiers = 0;
    v->setButtonState(kVxLeftButton);
    EXPECT_EQ(e.modifierFlags(), 1); // no key, but a pressed button
}

TEST(VxNSEvent, theThreeErrors)
{
    FakePlatformEvent p;
    VxNSEvent e(nullptr, &p);
    p.subtype_ = 1;
    EXPECT_THROW(e.capabilityMask(), KWUnsupportedOperationException);
    for (int subtype : {2, 24}) {
        p.subtype_ = subtype;
        EXPECT_EQ(e.capabilityMask(), 0x55u);
    }
    p.pointingType = 4;
    EXPECT_THROW(e.pointingDeviceType(), KWException);
    p.pointingType = 3;
    EXPECT_EQ(e.pointingDeviceType(), 3u);
    // With a reason set the fake refuses characters(), and the exception must carry that text on
    // to the caller.
    p.reason = "no characters for a mouse event";
    try {
        e.characters();
        FAIL() << "characters did not throw";
    } catch (const KWUnsupportedOperationException& x) {
        EXPECT_NE(std::string(x.what()).find("no characters for a mouse event"), std::string::npos) << x.what();
    }
    EXPECT_EQ(e.charactersIgnoringModifiers(), VxString("a")); // no translation there
}

TEST(VxNSEvent, readsThePlatformValues)
{
    FakePlatformEvent p;
    VxNSEvent e(nullptr, &p);
    EXPECT_EQ(e.timestamp(), 12.5);
    EXPECT_EQ(e.characters(), VxString("a"));
    p.chars.clear();
    EXPECT_TRUE(e.characters().empty());
    EXPECT_TRUE(e.isARepeat());
    EXPECT_EQ(e.keyCode(), 36);
    EXPECT_EQ(e.clickCount(), 2);
    // The expected value is a float widened to double; double(0.3f) differs from 0.3, so comparing
    // with the double literal would fail.
    EXPECT_EQ(e.pressure(), double(0.3f));
    EXPECT_EQ(e.delta(), KWVector3<double>(1, -2, 3));
    EXPECT_EQ(e.absoluteLocation(), (std::array<std::int32_t, 3>{100, -200, 300}));
    EXPECT_EQ(e.rotation(), double(0.1f));
    EXPECT_EQ(e.tangentialPressure(), -0.5);
    EXPECT_EQ(e.tilt(), KWVector2<double>(0.25, -0.75));
    EXPECT_EQ(e.uniqueID(), 0x1234567890ull);
    EXPECT_EQ(e.tabletID(), 11u);
}

TEST(VxNSEvent, locationsGoThroughThePlatformView)
{
    KWPtr<VxNSView> v = makeView(800, 600);
    auto* platform = static_cast<FakePlatformView*>(v->view().get());
    platform->offset = KWVector2<double>(10, 20);
    platform->bounds_ = KWRect<double>(0, 0, 800, 600);
    FakePlatformEvent p;
    // Less the view's offset of (10, 20) this is (400, 300), the middle of the 800 by 600 bounds,
    // which is why the display location below is (0, 0).
    p.location = KWVector2<double>(410, 320);
    VxNSEvent e(v.get(), &p);
    EXPECT_EQ(e.deviceLocation(), KWVector2<double>(400, 300));
    const KWVector2<double> d = e.displayLocation();
    EXPECT_NEAR(d.x, 0, 1e-12);
    EXPECT_NEAR(d.y, 0, 1e-12);
    // The ray of the centre of a default camera's view runs along −z.
    KWRay3<double> r;
    e.ray(r);
    EXPECT_NEAR(r.direction.x, 0, 1e-12);
    EXPECT_NEAR(r.direction.y, 0, 1e-12);
    EXPECT_LT(r.direction.z, 0);
}
