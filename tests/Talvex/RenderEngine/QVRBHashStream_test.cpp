// A host stream's frame identity: the time mapping before the clip's digest.

#include <Talvex/RenderEngine/QVRBHashStream.h>

#include "support/HostMediaFake.h"

#include <reelbase/HostBridge.h>
#include <reelbase/HostBridgeFake.h>

#include <kernwell/KWHashWriteStream.h>

#include <gtest/gtest.h>

#include <memory>

namespace qvrbhashstreamtest {

// Checks how a document time becomes the time a clip is asked for, and that the clip's digest then
// reaches the hash. Each test installs the fake host built here, wraps a fake clip in a fake
// stream and calls the function once or twice. The fake effect and the fake clip record the times
// they are asked for, so both steps of the mapping are checked apart from the hash. The host has
// to be in scope before the call, since it does the combining of digest and offset.
std::shared_ptr<HostBridgeFake> digestingHost()
{
    auto host = std::make_shared<HostBridgeFake>();
    host->setCompositeMD5([](const RBMD5& md5, std::int64_t offset) {
        return RBMD5{md5.low + static_cast<std::uint64_t>(offset), md5.high};
    });
    return host;
}

KWHash128 emptyHash()
{
    return KWHashWriteStream().getHash();
}

TEST(QVRBHashStream, MapsTheTimeThroughTheEffectAndTheOffset)
{
    HostBridge::Scope scope(digestingHost());
    struct Row {
        const char* what;
        CMTime time;
        CMTime shift;  // the effect's component time is the time plus this
        CMTime offset; // invalid: none
        CMTime effectAsked;
        CMTime clipAsked;
    };
    // With time 5, shift 10 and offset 4 the effect is asked for 5 and the clip for 5 + 10 - 4 =
    // 11. The negative row fixes the order: -3 becomes 0 before the effect sees it, so the clip
    // gets 0 + 2 = 2 and not a clamped -1.
    const Row rows[] = {
        {"a plain time", CMTimeMake(5, 1), kCMTimeZero, kCMTimeInvalid, CMTimeMake(5, 1), CMTimeMake(5, 1)},
        {"a negative time counts as zero", CMTimeMake(-3, 1), CMTimeMake(2, 1), kCMTimeInvalid, kCMTimeZero,
         CMTimeMake(2, 1)},
        {"the effect's mapping", CMTimeMake(5, 1), CMTimeMake(10, 1), kCMTimeInvalid, CMTimeMake(5, 1),
         CMTimeMake(15, 1)},
        {"a valid offset is taken off", CMTimeMake(5, 1), CMTimeMake(10, 1), CMTimeMake(4, 1), CMTimeMake(5, 1),
         CMTimeMake(11, 1)},
    };
    for (const Row& row : rows) {
        hostfake::SourceVideo source;
        source.range = KWTimeRange(kCMTimeZero, kCMTimeZero); // takes every time
        hostfake::StreamVideo stream(&source);
        hostfake::PlexaEffect effect;
        effect.shift = row.shift;
        KWHashWriteStream hash;
        QVRBHashStream(&effect, &stream, row.time, row.offset, nullptr, hash);
        ASSERT_EQ(effect.askedTimes.size(), 1u) << row.what;
        EXPECT_EQ(CMTimeCompare(effect.askedTimes[0], row.effectAsked), 0) << row.what;
        ASSERT_EQ(source.askedTimes.size(), 1u) << row.what;
        EXPECT_EQ(CMTimeCompare(source.askedTimes[0], row.clipAsked), 0) << row.what;
        // Shows only that something was written for the frame; the digest's exact words are not
        // compared here.
        EXPECT_NE(hash.getHash(), emptyHash()) << row.what;
    }
}

TEST(QVRBHashStream, WithoutAnEffectTheTimeIsTheAllZeroValue)
{
    HostBridge::Scope scope(digestingHost());
    hostfake::SourceVideo source;
    hostfake::StreamVideo stream(&source);
    KWHashWriteStream hash;
    // Time 7 is passed so that a time carried through without an effect would show up in the
    // clip's record.
    QVRBHashStream(nullptr, &stream, CMTimeMake(7, 1), kCMTimeInvalid, nullptr, hash);
    ASSERT_EQ(source.askedTimes.size(), 1u);
    const CMTime t = source.askedTimes[0];
    // The fields are compared one by one because this value is not kCMTimeZero, which has a
    // timescale of 1 and its valid flag set.
    EXPECT_EQ(t.value, 0);
    EXPECT_EQ(t.timescale, 0);
    EXPECT_EQ(t.flags, 0u);
}

TEST(QVRBHashStream, NoStreamOrNoClipAddsNothing)
{
    HostBridge::Scope scope(digestingHost());
    hostfake::PlexaEffect effect;
    // Both calls write to this one stream, so the single comparison at the end covers the null
    // stream and the stream without a clip.
    KWHashWriteStream hash;
    QVRBHashStream(&effect, nullptr, CMTimeMake(1, 1), kCMTimeInvalid, nullptr, hash);
    EXPECT_TRUE(effect.askedTimes.empty()) << "nothing is asked without a stream";
    hostfake::StreamVideo clipless(nullptr);
    QVRBHashStream(&effect, &clipless, CMTimeMake(1, 1), kCMTimeInvalid, nullptr, hash);
    EXPECT_EQ(hash.getHash(), emptyHash());
}

} // namespace qvrbhashstreamtest
