// The phase times of a frame: added by the threads bound to it, each phase
// exclusive of the phases timed inside it, nothing without a binding.

#include <kernwell/KWFramePhases.h>

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

namespace kwframephasestest {

/// Work that takes a measurable moment, the same every time.
double busyWork()
{
    volatile double sum = 0.0;
    for (int i = 0; i < 200000; ++i)
        sum = sum + i * 1e-9;
    return sum;
}

TEST(KWFramePhases, AddsGetsAndNamesEachPhase)
{
    const char* names[] = {"decode", "build", "draw", "readBack", "encode", "write"};
    KWFramePhases phases;
    for (int p = 0; p < KWFramePhases::kPhaseCount; ++p) {
        EXPECT_STREQ(KWFramePhases::nameOf(static_cast<KWFramePhases::Phase>(p)), names[p]);
        phases.add(static_cast<KWFramePhases::Phase>(p), 0.25 * (p + 1));
    }
    // Nothing for what is no time or no phase.
    phases.add(KWFramePhases::kDraw, -1.0);
    phases.add(KWFramePhases::kDraw, std::numeric_limits<double>::quiet_NaN());
    phases.add(KWFramePhases::kPhaseCount, 5.0);
    EXPECT_DOUBLE_EQ(phases.get(KWFramePhases::kDraw), 0.75);
    EXPECT_DOUBLE_EQ(phases.total(), 0.25 * 21);
    const KWFramePhases copy = phases;
    EXPECT_DOUBLE_EQ(copy.get(KWFramePhases::kWrite), 1.5);
    phases.reset();
    EXPECT_EQ(phases.total(), 0.0);
    EXPECT_DOUBLE_EQ(copy.total(), 0.25 * 21);
}

TEST(KWFramePhases, ScopesCountForTheBoundFrameOnlyAndNestExclusively)
{
    KWFramePhases frame;
    {
        const KWFramePhases::Scope unbound(KWFramePhases::kDraw);
        busyWork();
    }
    EXPECT_EQ(frame.total(), 0.0) << "no frame bound: nothing recorded";

    const auto start = std::chrono::steady_clock::now();
    {
        const KWFramePhases::Bind bind(&frame);
        EXPECT_EQ(KWFramePhases::current(), &frame);
        const KWFramePhases::Scope build(KWFramePhases::kBuild);
        busyWork();
        {
            const KWFramePhases::Scope decode(KWFramePhases::kDecode);
            busyWork();
            // Another thread works for no frame meanwhile.
            std::thread other([] {
                EXPECT_EQ(KWFramePhases::current(), nullptr);
                const KWFramePhases::Scope alone(KWFramePhases::kEncode);
                busyWork();
            });
            other.join();
        }
        busyWork();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(KWFramePhases::current(), nullptr) << "the binding ends with its scope";
    EXPECT_GT(frame.get(KWFramePhases::kBuild), 0.0);
    EXPECT_GT(frame.get(KWFramePhases::kDecode), 0.0);
    EXPECT_EQ(frame.get(KWFramePhases::kEncode), 0.0);
    // Exclusive: the decoding inside the build is not counted twice.
    EXPECT_LE(frame.get(KWFramePhases::kBuild) + frame.get(KWFramePhases::kDecode), wall);
}

TEST(KWFramePhases, ABindingRestoresTheOneBeforeIt)
{
    KWFramePhases outer, inner;
    const KWFramePhases::Bind first(&outer);
    {
        const KWFramePhases::Bind second(&inner);
        EXPECT_EQ(KWFramePhases::current(), &inner);
        {
            const KWFramePhases::Bind none(nullptr);
            EXPECT_EQ(KWFramePhases::current(), nullptr);
        }
        EXPECT_EQ(KWFramePhases::current(), &inner);
    }
    EXPECT_EQ(KWFramePhases::current(), &outer);
}

} // namespace kwframephasestest
