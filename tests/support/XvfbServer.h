#pragma once

// An X server of our own for the tests that open real windows: Xvfb on a
// free display number, 1280 × 1024 at 24 bits and 96 dpi, no TCP (room for
// a 1280 × 800 window with the menu bar above its content). It is
// started and stopped by its process id (never by name); DISPLAY and the Qt
// platform variables point at it while it lives. A missing Xvfb is a
// failure that names the package to install, never a skip.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace uitest {

class XvfbServer {
public:
    XvfbServer() = default;
    /// A screen of another size ("WIDTHxHEIGHT", e.g. "1920x1200"), for
    /// windows larger than the default screen holds.
    explicit XvfbServer(std::string screen) : _screen(std::move(screen) + "x24") {}
    ~XvfbServer() { stop(); }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    /// Starts the server and waits until it accepts clients; on failure
    /// `error` says why (call with ASSERT_TRUE(server.start(error)) << error).
    bool start(std::string& error)
    {
        const char* candidates[] = {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"};
        std::string program;
        for (const char* c : candidates)
            if (::access(c, X_OK) == 0)
                program = c;
        if (program.empty()) {
            error = "Xvfb is not installed (Debian package xvfb; scripts/install-deps installs it)";
            return false;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            error = "cannot make a pipe for Xvfb";
            return false;
        }
        // The write end goes to the child as descriptor 3. The child is
        // told to end with this process, so that a test that crashes or is
        // killed leaves no server behind.
        const pid_t parent = ::getpid();
        _pid = ::fork();
        if (_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent)
                ::_exit(127);
            ::dup2(fds[1], 3);
            const char* argv[] = {program.c_str(), "-displayfd", "3", "-screen", "0", _screen.c_str(),
                                  "-nolisten", "tcp", "-dpi", "96", "-noreset", nullptr};
            ::execv(program.c_str(), const_cast<char**>(argv));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (_pid < 0) {
            ::close(fds[0]);
            _pid = -1;
            error = "cannot start " + program;
            return false;
        }
        // Xvfb writes the display number once it is ready for clients.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            stop();
            error = "Xvfb exited before it was ready";
            return false;
        }
        _display = ":" + number;
        ::setenv("DISPLAY", _display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_XCB_GL_INTEGRATION", "xcb_egl", 1);
        return true;
    }

    /// Stops the server this object started, by its process id, and waits for it.
    void stop()
    {
        if (_pid > 0) {
            ::kill(_pid, SIGTERM);
            int status = 0;
            ::waitpid(_pid, &status, 0);
            _pid = -1;
        }
    }

    const std::string& display() const { return _display; }
    pid_t pid() const { return _pid; }

private:
    pid_t _pid = -1;
    std::string _display;
    std::string _screen = "1280x1024x24";
};

} // namespace uitest
