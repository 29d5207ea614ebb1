// The finaliser of a render build tells each clip that served it once, when
// the build ends, and nests per thread.

#include <footloom/FLClipFinalizer.h>
#include <footloom/FLTestClip.h>

#include <gtest/gtest.h>

#include <thread>

namespace flclipfinalizertest {

class CountingClip : public FLTestClip {
public:
    CountingClip() = default;
    explicit CountingClip(int* counter) : external(counter) {}
    void finishBuild() override
    {
        ++finished;
        if (external)
            ++*external;
    }
    int finished = 0;
    int* external = nullptr;
};

TEST(FLClipFinalizer, FinishesEveryNotedClipOnceWhenTheBuildEnds)
{
    auto a = std::make_shared<CountingClip>();
    auto b = std::make_shared<CountingClip>();
    FLClipFinalizer::noteClip(a); // no build: nothing
    EXPECT_EQ(FLClipFinalizer::current(), nullptr);
    {
        int owner = 0;
        FLClipFinalizer build(&owner);
        EXPECT_EQ(FLClipFinalizer::current(), &build);
        EXPECT_EQ(build.getOwner(), &owner);
        FLClipFinalizer::noteClip(a);
        FLClipFinalizer::noteClip(b);
        FLClipFinalizer::noteClip(a);
        ASSERT_EQ(build.getClips().size(), 2u);
        EXPECT_EQ(build.getClips()[0], a);
        EXPECT_EQ(a->finished, 0);
    }
    EXPECT_EQ(a->finished, 1);
    EXPECT_EQ(b->finished, 1);
    EXPECT_EQ(FLClipFinalizer::current(), nullptr);
}

TEST(FLClipFinalizer, NestsPerThreadAndKeepsClipsAlive)
{
    std::weak_ptr<CountingClip> gone;
    int finished = 0;
    {
        FLClipFinalizer outer;
        {
            FLClipFinalizer inner;
            auto clip = std::make_shared<CountingClip>(&finished);
            gone = clip;
            FLClipFinalizer::noteClip(clip);
            // Another thread has no build of its own.
            std::thread([&] { EXPECT_EQ(FLClipFinalizer::current(), nullptr); }).join();
            EXPECT_TRUE(outer.getClips().empty());
            clip.reset();
            EXPECT_FALSE(gone.expired()); // the build holds it
        }
        // The inner build finished the clip once and let it go.
        EXPECT_EQ(finished, 1);
        EXPECT_TRUE(gone.expired());
        EXPECT_EQ(FLClipFinalizer::current(), &outer);
    }
    EXPECT_EQ(finished, 1);
}

} // namespace flclipfinalizertest
