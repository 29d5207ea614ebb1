#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

using namespace rt;

namespace {

bool askFromAnotherThread()
{
    bool answer = true;
    std::thread([&] { answer = MainLoop::isMainThread(); }).join();
    return answer;
}

TEST(MainLoop, InstallMakesTheCallingThreadTheMainThread)
{
    auto loop = std::make_unique<ManualLoop>();
    MainLoop::install(loop.get());
    EXPECT_EQ(MainLoop::main(), loop.get());
    EXPECT_TRUE(MainLoop::isMainThread());
    EXPECT_FALSE(askFromAnotherThread());

    // Installed from another thread, that thread becomes the main thread.
    std::thread([&] { MainLoop::install(loop.get()); }).join();
    EXPECT_FALSE(MainLoop::isMainThread());
    MainLoop::install(loop.get());
    EXPECT_TRUE(MainLoop::isMainThread());

    // A destroyed loop removes itself; the main thread stays.
    loop.reset();
    EXPECT_EQ(MainLoop::main(), nullptr);
    EXPECT_TRUE(MainLoop::isMainThread());
}

// A loop stops being the main loop before its own parts go: work still
// waiting in it is dropped with the loop, and what that work held finds no
// main loop (and so posts nowhere) rather than the loop half taken apart.
TEST(MainLoop, ALoopBeingDestroyedIsNoLongerTheMainLoopWhenItsWaitingWorkGoes)
{
    struct Probe {
        MainLoop** seen;
        bool* posted;
        ~Probe()
        {
            *seen = MainLoop::main();
            *posted = MainLoop::postToMain([] {});
        }
    };
    MainLoop* seen = nullptr;
    bool posted = true;
    {
        ManualLoop loop;
        MainLoop::install(&loop);
        auto probe = std::make_shared<Probe>(Probe{&seen, &posted});
        seen = &loop;
        loop.post([probe] {});
        probe.reset(); // only the waiting work holds it now
        ASSERT_EQ(seen, &loop);
    }
    EXPECT_EQ(seen, nullptr);
    EXPECT_FALSE(posted);
}

TEST(MainLoopDeathTest, WithoutALoopTheFirstThreadToAskIsTheMainThread)
{
    // Runs in a fresh process, where nobody has asked yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool workerIsMain = false;
            std::thread([&] { workerIsMain = MainLoop::isMainThread(); }).join();
            const bool ok = workerIsMain && !MainLoop::isMainThread() && MainLoop::main() == nullptr;
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
