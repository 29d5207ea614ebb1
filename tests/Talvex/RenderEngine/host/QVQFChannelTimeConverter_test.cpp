// The per-thread time conversions of hosted effects, as the channel library
// sees them through the converter installed at load.

#include <Talvex/RenderEngine/Host/QVQFChannelTimeConverter.h>

#include <cmtime/CMTime.h>
#include <paramlink/QVChannelTimeConverter.h>

#include <gtest/gtest.h>

#include <thread>

namespace qvqfchanneltimeconverter_test {

// Checks that times inside hosted effects are converted by a stack of entries kept for each
// thread. The tests push an entry by constructing a QVQFTimeConverterSentry, whose scope ends it,
// and read the effect through the channel library's shared converter, the same object as
// QVQFChannelTimeConverter::shared(). The top entry decides: with none, or an inactive one, times
// come back unchanged. One test calls PushConversion and PopConversion directly on a second
// thread, to show that neither thread sees the other's entries.
CMTime sec(std::int64_t seconds)
{
    return CMTime{seconds, 1, kCMTimeFlags_Valid, 0};
}

TEST(QVQFChannelTimeConverter, IsTheChannelLibrarysConverterFromLoad)
{
    EXPECT_EQ(QVChannelTimeConverter::GetShared(), &QVQFChannelTimeConverter::shared());
}

TEST(QVQFChannelTimeConverter, ConvertsBothWaysAroundTheAnchors)
{
    const QVChannelTimeConverter& converter = *QVChannelTimeConverter::GetShared();
    EXPECT_FALSE(converter.isActive());
    EXPECT_EQ(converter.globalToLocalTime(nullptr, sec(103)), sec(103));
    {
        // The first two times are the anchors, local 10 for global 100, and the third is the local
        // seconds that pass for each global one. So 103 becomes 10 + (103 - 100) times 2 = 16, and
        // 16 goes back as 100 + (16 - 10) / 2 = 103.
        const QVQFTimeConverterSentry sentry(sec(10), sec(100), sec(2), CMTime{1, 24, kCMTimeFlags_Valid, 0});
        EXPECT_TRUE(converter.isActive());
        EXPECT_EQ(converter.globalToLocalTime(nullptr, sec(103)), sec(16));
        EXPECT_EQ(converter.localToGlobalTime(nullptr, sec(16)), sec(103));
        EXPECT_EQ(QVChannelTimeConverter::ToLocal(nullptr, sec(100)), sec(10));
        ASSERT_NE(QVQFChannelTimeConverter::GetCurrentConversion(), nullptr);
        EXPECT_EQ(QVQFChannelTimeConverter::GetCurrentConversion()->frameDuration,
                  (CMTime{1, 24, kCMTimeFlags_Valid, 0}));

        // A thread switched off converts nothing.
        QVChannelTimeConverter::SetEnabledForCurrentThread(false);
        EXPECT_FALSE(converter.isActive());
        EXPECT_EQ(converter.globalToLocalTime(nullptr, sec(103)), sec(103));
        QVChannelTimeConverter::SetEnabledForCurrentThread(true);
    }
    EXPECT_FALSE(converter.isActive());
}

TEST(QVQFChannelTimeConverter, ANestedIdentityHidesTheOuterConversionUntilItEnds)
{
    const QVChannelTimeConverter& converter = *QVChannelTimeConverter::GetShared();
    const QVQFTimeConverterSentry outer(sec(10), sec(100), sec(2), sec(1));
    {
        // A sentry without arguments still pushes an entry, but one with active false, so the
        // current conversion is not null while 103 and 16 both pass through unchanged.
        const QVQFTimeConverterSentry identity;
        EXPECT_FALSE(converter.isActive());
        EXPECT_EQ(converter.globalToLocalTime(nullptr, sec(103)), sec(103));
        EXPECT_EQ(converter.localToGlobalTime(nullptr, sec(16)), sec(16));
        ASSERT_NE(QVQFChannelTimeConverter::GetCurrentConversion(), nullptr);
        EXPECT_FALSE(QVQFChannelTimeConverter::GetCurrentConversion()->active);
    }
    EXPECT_TRUE(converter.isActive());
    EXPECT_EQ(converter.globalToLocalTime(nullptr, sec(103)), sec(16));
}

TEST(QVQFChannelTimeConverter, StacksBelongToTheirThreads)
{
    // Each result starts with a value its check rejects, so a thread body that never stored
    // anything would fail the test.
    bool seenElsewhere = true;
    bool activeElsewhere = true;
    bool emptyAfterPop = false;
    CMTime convertedElsewhere = kCMTimeInvalid;
    const QVQFTimeConverterSentry sentry(sec(10), sec(100), sec(2), sec(1));
    std::thread other([&] {
        // A thread that never pushed has no entry; one push and one pop later
        // neither; a pop too many does nothing.
        seenElsewhere = QVQFChannelTimeConverter::GetCurrentConversion() != nullptr;
        activeElsewhere = QVChannelTimeConverter::GetShared()->isActive();
        convertedElsewhere = QVChannelTimeConverter::ToLocal(nullptr, sec(103));
        QVQFChannelTimeConverter::PushConversion(sec(0), sec(0), sec(3), sec(1));
        QVQFChannelTimeConverter::PopConversion();
        QVQFChannelTimeConverter::PopConversion();
        emptyAfterPop = QVQFChannelTimeConverter::GetCurrentConversion() == nullptr;
    });
    // The join must come before the checks, as the other thread writes these locals by reference.
    other.join();
    EXPECT_FALSE(seenElsewhere);
    EXPECT_FALSE(activeElsewhere);
    EXPECT_EQ(convertedElsewhere, sec(103));
    EXPECT_TRUE(emptyAfterPop);
    // This thread's conversion is untouched by the other's.
    EXPECT_EQ(QVChannelTimeConverter::ToLocal(nullptr, sec(103)), sec(16));
}

} // namespace qvqfchanneltimeconverter_test
