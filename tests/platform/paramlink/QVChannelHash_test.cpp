// Hashes of channel trees reach files (freeze keys, cache file names) and key
// the render cache: the values below were recorded once and must never
// change. The trees are built from exact arithmetic only, so that every
// platform makes the same numbers.

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVChannelPosition.h>
#include <paramlink/QVChannelText.h>
#include <paramlink/QVCurve.h>
#include <paramlink/QVKeyframe.h>

#include <kernwell/KWHash128.h>
#include <kernwell/KWHashWriteStream.h>
#include <kernwell/KWHashWriteStreamRecycler.h>
#include <kernwell/KWString.h>

#include <cmtime/CMTime.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// n keys; every kind of keypoint attribute appears, tangents among them with
// numbers that print in fixed and in scientific form.
std::vector<QVKeyframe> makeKeys(int n, std::int32_t timescale)
{
    const std::uint32_t kinds[] = {kQVInterpolationLinear, kQVInterpolationBezier, kQVInterpolationConstant,
                                   kQVInterpolationBezier, kQVInterpolationEaseIn};
    const double odd[] = {1e21, -1e-7, 0.1, 123456789012345680.0, -2.5e-300, 1.0 / 3.0, 5e-324, 65536.0};
    std::vector<QVKeyframe> keys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        QVKeyframe& k = keys[static_cast<std::size_t>(i)];
        k.time = CMTimeMake(std::int64_t(i) * 37 + (i * i) % 11, timescale);
        k.value = double((i * 7919) % 1000) / 7.0 - 50.0;
        k.interpolation = kinds[i % 5];
        if (k.interpolation == kQVInterpolationBezier) {
            k.inTangentTime = -double(i % 5 + 1) / 3.0;
            k.inTangentValue = i % 4 == 0 ? odd[(i / 4) % 8] : double((i * 13) % 97) / 11.0 - 4.0;
            k.outTangentTime = double(i % 3 + 1) / 7.0;
            k.outTangentValue = i % 6 == 1 ? 0.0 : double((i * 31) % 89) / 3.0;
        }
        k.flags = i % 9 == 4 ? std::uint32_t(i % 16) : 0;
        k.enabled = i % 11 != 3;
        k.locked = i % 13 == 5;
    }
    return keys;
}

// An object: a root with its timing, a transform folder with a 3D position
// and a rotation, opacity, a Boolean, text, a collapsed folder, a channel
// that is never saved and one left out of state hashes. The animated curve
// has enough keys to cross any internal buffering of the hash stream.
struct Object {
    QVChannelObjectRootBase root{nullptr, "Layer \xC3\xA9", 1};
    QVChannelPosition* position;
    QVChannelDouble* rotation;
    QVChannelDouble* opacity;

    Object()
    {
        root.setTimeOffset(CMTimeMake(7, 30), true);
        root.setTimeExtent(KWTimeRange(CMTimeMake(7, 30), CMTimeMake(9000, 30)), true);
        auto* transform = new QVChannelFolder(nullptr, "Transform", &root, 2, 0);
        position = new QVChannelPosition("Position", transform, 3, 0, 3);
        rotation = new QVChannelDouble(0.0, "Rotation", transform, 7, 0);
        opacity = new QVChannelDouble(100.0, "Opacity", &root, 8, 0x10000);
        new QVChannelBool(true, "Visible", &root, 9, 0);
        new QVChannelText(KWString("Title \xE2\x80\x94 one"), "Text", &root, 10, 0);
        auto* filter = new QVChannelFolder(nullptr, "Blur", &root, 11, 0);
        filter->setFoldFlag(kQVFoldFlagCollapsed);
        auto* amount = new QVChannelDouble(2.5, "Amount", filter, 12, 0);
        auto* scratch = new QVChannelDouble(1.0, "Scratch", filter, 13, 0);
        scratch->setFlag(kQVChannelFlagNotSaved);
        auto* hidden = new QVChannelDouble(1.0, "Hidden", filter, 14, 0);
        hidden->setFlag(kQVChannelFlagNotHashed);

        dynamic_cast<QVChannel&>(*position->getChild(1)).setInitialValue(0.25, false);
        rotation->getCurve()->setKeyframes(makeKeys(900, 600));
        opacity->getCurve()->setKeyframes(makeKeys(7, 30000));
        opacity->setExtrapolation(kQVExtrapolationPingPong, 1);
        amount->setInitialValue(-3.0 / 8.0, false);
        hidden->getCurve()->setKeyframes(makeKeys(3, 1));
    }
};

KWHash128 staticHash(QVChannelBase& channel, KWHashWriteStream& stream)
{
    stream.reset();
    channel.writeHeader(stream, false);
    channel.writeBody(stream, false, true, true);
    stream.endElement();
    return stream.getHash();
}

}  // namespace

TEST(QVChannelHash, frozenStaticHashes)
{
    Object object;
    EXPECT_EQ(object.root.getHash().getUTF8String(), "05D6CB480D9DF36BA18B6B601A71386F") << "the whole object";
    EXPECT_EQ(object.rotation->getHash().getUTF8String(), "7747DB115E27BE3567FE64567142ADE9") << "900 keys";
    EXPECT_EQ(object.opacity->getHash().getUTF8String(), "60AB799CBA5400A380D47084D7AA4F01") << "7 keys, extrapolation";
    EXPECT_EQ(object.position->getHash().getUTF8String(), "C4DCE3B8E448ADCCDC325DBDE8B52E43") << "a compound channel";
}

TEST(QVChannelHash, frozenStateHashes)
{
    Object object;
    struct Case {
        CMTime t;
        const char* hash;
    };
    const Case cases[] = {
        {CMTimeMake(0, 600), "171E14D4F572EEE8A5E0271351600051"},
        {CMTimeMake(12345, 600), "643423210C4D8E1901C7AA76D5208CA3"},
        {CMTimeMake(100, 3), "0FC00EA9E2D3F451A87B7A51991F188D"},
    };
    for (const Case& c : cases) {
        KWHashWriteStream stream;
        object.root.calcHashForState(stream, c.t);
        EXPECT_EQ(stream.getHash().getUTF8String(), c.hash) << c.t.value;
    }
}

// A stream handed on between trees, as the cache does with recycled ones,
// hashes each tree as a fresh stream would.
TEST(QVChannelHash, reusedStreamsHashLikeFreshOnes)
{
    Object object;
    const KWHash128 whole = object.root.getHash();
    const KWHash128 rotation = object.rotation->getHash();
    KWHashWriteStreamRecycler recycler;
    auto stream = recycler.getWriteStream();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(staticHash(object.root, *stream), whole);
        EXPECT_EQ(staticHash(*object.rotation, *stream), rotation);
    }
    recycler.recycleStream(std::move(stream));
    stream = recycler.getWriteStream();
    EXPECT_EQ(staticHash(*object.rotation, *stream), rotation);
}
