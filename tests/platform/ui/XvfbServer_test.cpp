/*
 * Starts a private X server, checks that clients can reach it through the environment and its
 * socket, then stops it and probes its process id, which is read before the stop.
 */
#include "support/XvfbServer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/stat.h>

namespace {

TEST(XvfbServer, StartsReadyForClientsAndStopsItsOwnProcess)
{
    uitest::XvfbServer server;
    std::string error;
    ASSERT_TRUE(server.start(error)) << error;
    ASSERT_EQ(server.display().front(), ':');
    EXPECT_EQ(std::string(std::getenv("DISPLAY")), server.display());
    EXPECT_EQ(std::string(std::getenv("QT_XCB_GL_INTEGRATION")), "xcb_egl");
    // Ready means its socket is there.
    struct stat st {};
    // Dropping the colon turns a display of ":99" into socket X99.
    const std::string socket = "/tmp/.X11-unix/X" + server.display().substr(1);
    EXPECT_EQ(::stat(socket.c_str(), &st), 0) << socket;
    const pid_t pid = server.pid();
    server.stop();
    EXPECT_EQ(::kill(pid, 0), -1); // reaped: no such process left
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
