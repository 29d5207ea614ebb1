// The helper processes tests start beside themselves (support/HelperProcess.h)
// end with their whole group when stopped, and die with the test process
// when it ends without stopping them.

#include "support/HelperProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// A descriptor that becomes readable when process `pid` ends (not
/// necessarily a child of ours); -1 when it is gone already.
int watch(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

/// Whether the process watched by `pidfd` ends within a minute.
bool endsWithinAMinute(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, 60000) == 1;
}

TEST(HelperProcess, StoppingEndsTheProgramAndWhatItStarted)
{
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    plexa::test::HelperProcess helper;
    std::string error;
    // A shell that starts a long sleep of its own and tells us its number.
    ASSERT_TRUE(helper.start({"sh", "-c", "sleep 1000 & echo $! >&3; wait"}, error, {}, fds[1]))
        << error;
    ::close(fds[1]);
    std::string line;
    ASSERT_TRUE(plexa::test::readLineWithin(fds[0], line, std::chrono::minutes(1)));
    ::close(fds[0]);
    const int sleeper = watch(static_cast<pid_t>(std::stol(line)));
    ASSERT_GE(sleeper, 0);
    EXPECT_TRUE(helper.running());

    const pid_t pid = helper.pid();
    EXPECT_EQ(::getpgid(pid), pid) << "a process group of its own";
    helper.stop();
    EXPECT_FALSE(helper.running());
    EXPECT_EQ(::kill(pid, 0), -1) << "reaped";
    EXPECT_TRUE(endsWithinAMinute(sleeper)) << "the program's own child ends with it";
    ::close(sleeper);
}

TEST(HelperProcess, AHelperDiesWithATestThatEndsWithoutStoppingIt)
{
    // A stand-in for a test process (a child of ours) starts a helper,
    // reports its number, and ends at our word without stopping it, as a
    // test does that crashes or stops in a sanitizer report.
    int report[2], word[2];
    ASSERT_EQ(::pipe(report), 0);
    ASSERT_EQ(::pipe(word), 0);
    const pid_t test = ::fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        ::close(report[0]);
        ::close(word[1]);
        auto* helper = new plexa::test::HelperProcess; // never stopped
        std::string error;
        if (!helper->start({"sleep", "1000"}, error))
            ::_exit(1);
        const std::string number = std::to_string(helper->pid()) + "\n";
        if (::write(report[1], number.data(), number.size()) < 0)
            ::_exit(1);
        char c;
        if (::read(word[0], &c, 1) < 0)
            ::_exit(1);
        ::_exit(0);
    }
    ::close(report[1]);
    ::close(word[0]);
    std::string line;
    ASSERT_TRUE(plexa::test::readLineWithin(report[0], line, std::chrono::minutes(1)));
    ::close(report[0]);
    const int helper = watch(static_cast<pid_t>(std::stol(line)));
    ASSERT_GE(helper, 0);
    pollfd p{helper, POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "alive while the test lives";
    ASSERT_EQ(::write(word[1], "x", 1), 1);
    ::close(word[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(endsWithinAMinute(helper)) << "the helper dies with the test";
    ::close(helper);
}

} // namespace
