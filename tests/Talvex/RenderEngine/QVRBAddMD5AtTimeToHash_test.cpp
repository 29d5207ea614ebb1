// The digest of a host clip's frame joins a render hash only where the clip
// has that frame.

#include <Talvex/RenderEngine/QVRBAddMD5AtTimeToHash.h>

#include "support/HostMediaFake.h"

#include <reelbase/HostBridge.h>
#include <reelbase/HostBridgeFake.h>
#include <reelbase/RBSVContext.h>

#include <kernwell/KWHashWriteStream.h>

#include <gtest/gtest.h>

#include <memory>

namespace qvrbaddmd5test {

/// The fake host combines a stretch's digest with an offset by adding the
/// offset to its low half.
std::shared_ptr<HostBridgeFake> digestingHost()
{
    auto host = std::make_shared<HostBridgeFake>();
    host->setCompositeMD5([](const RBMD5& md5, std::int64_t offset) {
        return RBMD5{md5.low + static_cast<std::uint64_t>(offset), md5.high};
    });
    return host;
}

// Writes the digest's four words in index order into a fresh stream. The result equals a tested
// stream's hash only if that stream took the same words in the same order and nothing else.
KWHash128 hashOfWords(const RBMD5& md5)
{
    KWHashWriteStream stream;
    for (int i = 0; i < 4; ++i)
        stream.writeValue(md5.word(i));
    return stream.getHash();
}

// Hash of a stream that nothing was written to: a tested stream that still has this value is taken
// to have had nothing added.
KWHash128 emptyHash()
{
    return KWHashWriteStream().getHash();
}

TEST(QVRBAddMD5AtTimeToHash, AddsTheDigestOnlyWhereTheClipHasTheFrame)
{
    // The scope keeps the fake host installed until the test ends. Without a host that combines
    // digests, even the rows that should add would leave the stream empty.
    HostBridge::Scope scope(digestingHost());
    struct Row {
        const char* what;
        KWTimeRange range;
        CMTime time;
        bool adds;
    };
    // A range is a start and a duration, so start 10 with duration 10 covers 10 up to but not
    // including 20: 15 adds, 20 does not. A duration of zero switches the range check off, so 2
    // and 25 both add.
    const Row rows[] = {
        {"the range's start", KWTimeRange(CMTimeMake(10, 1), CMTimeMake(10, 1)), CMTimeMake(10, 1), true},
        {"inside", KWTimeRange(CMTimeMake(10, 1), CMTimeMake(10, 1)), CMTimeMake(15, 1), true},
        {"the range's end", KWTimeRange(CMTimeMake(10, 1), CMTimeMake(10, 1)), CMTimeMake(20, 1), false},
        {"before", KWTimeRange(CMTimeMake(10, 1), CMTimeMake(10, 1)), CMTimeMake(9, 1), false},
        {"after", KWTimeRange(CMTimeMake(10, 1), CMTimeMake(10, 1)), CMTimeMake(25, 1), false},
        {"a zero-duration range, far after", KWTimeRange(CMTimeMake(10, 1), kCMTimeZero), CMTimeMake(25, 1), true},
        {"a zero-duration range, before", KWTimeRange(CMTimeMake(10, 1), kCMTimeZero), CMTimeMake(2, 1), true},
    };
    for (const Row& row : rows) {
        hostfake::SourceVideo source;
        source.range = row.range;
        source.offsetBase = 10;
        RBSVContext* context = new RBSVContext();
        KWHashWriteStream stream;
        QVRBAddMD5AtTimeToHash(&source, context, row.time, stream);
        if (row.adds) {
            // The offset is counted from the source's base of 10: time 15 adds 5 to the low half.
            // Time 2 gives -8, which wraps as an unsigned number, so the sum is still the low half
            // minus 8.
            const RBMD5 expected{source.md5.low + static_cast<std::uint64_t>(row.time.value - 10), source.md5.high};
            EXPECT_EQ(stream.getHash(), hashOfWords(expected)) << row.what;
            // Has to stop the test on a mismatch, because the next checks read element 0 of the
            // recorded calls.
            ASSERT_EQ(source.askedTimes.size(), 1u) << row.what;
            EXPECT_EQ(CMTimeCompare(source.askedTimes[0], row.time), 0) << row.what;
            EXPECT_EQ(source.askedContexts[0], context) << row.what << ": the video context is handed on";
        } else {
            EXPECT_EQ(stream.getHash(), emptyHash()) << row.what;
            EXPECT_TRUE(source.askedTimes.empty()) << row.what << ": the host is not asked";
        }
        context->release();
    }
}

TEST(QVRBAddMD5AtTimeToHash, AddsNothingWhenTheHostHasNothing)
{
    hostfake::SourceVideo source;
    // The range covers 0 to 10 and each call asks for time 1, so the range is never the reason
    // that nothing is added.
    source.range = KWTimeRange(kCMTimeZero, CMTimeMake(10, 1));
    {
        // Off host: the null bridge combines no digest.
        KWHashWriteStream stream;
        QVRBAddMD5AtTimeToHash(&source, nullptr, CMTimeMake(1, 1), stream);
        EXPECT_EQ(stream.getHash(), emptyHash()) << "the null bridge";
    }
    // From here on the host can combine digests, so an empty hash in the next two blocks comes
    // from the clip argument itself.
    HostBridge::Scope scope(digestingHost());
    {
        KWHashWriteStream stream;
        QVRBAddMD5AtTimeToHash(nullptr, nullptr, CMTimeMake(1, 1), stream);
        EXPECT_EQ(stream.getHash(), emptyHash()) << "no clip";
    }
    {
        source.hasDigest = false;
        KWHashWriteStream stream;
        QVRBAddMD5AtTimeToHash(&source, nullptr, CMTimeMake(1, 1), stream);
        EXPECT_EQ(stream.getHash(), emptyHash()) << "no digest record";
    }
}

} // namespace qvrbaddmd5test
