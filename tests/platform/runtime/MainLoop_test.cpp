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
