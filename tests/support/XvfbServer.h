#pragma once

// An X server of our own for the tests that open real windows: Xvfb on a
// free display number, 1280 × 1024 at 24 bits and 96 dpi, no TCP (room for
// a 1280 × 800 window with the menu bar above its content). It runs as a
// helper process (support/HelperProcess.h: its own process group, ended
// with the test however the test ends), started and stopped by its process
// id (never by name); DISPLAY and the Qt platform variables point at it
// while it lives, and the session bus address at none. A missing Xvfb is a
// failure that names the package to install, never a skip.

#include "support/HelperProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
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

    /// Starts the server and waits (at most a minute) until it accepts
    /// clients; on failure `error` says why (call with
    /// ASSERT_TRUE(server.start(error)) << error).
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
        // The write end goes to the server as descriptor 3.
        const bool started = _process.start({program, "-displayfd", "3", "-screen", "0", _screen, "-nolisten", "tcp",
                                              "-dpi", "96", "-noreset"},
                                            error, {}, fds[1]);
        ::close(fds[1]);
        // Xvfb writes the display number once it is ready for clients.
        std::string number;
        const bool ready = started && plexa::test::readLineWithin(fds[0], number, std::chrono::minutes(1));
        ::close(fds[0]);
        if (!started)
            return false;
        if (!ready || number.empty()) {
            error = (_process.running() ? "Xvfb was not ready within a minute" : "Xvfb exited before it was ready") +
                    std::string(": ") + _process.log();
            stop();
            return false;
        }
        _display = ":" + number;
        ::setenv("DISPLAY", _display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QT_XCB_GL_INTEGRATION", "xcb_egl", 1);
        // No session bus belongs to this display. Without an address the
        // toolkit's accessibility bridge has the D-Bus library fork a
        // `dbus-launch --autolaunch` for it on every window start: where
        // dbus-launch is installed that leaves a bus daemon behind for the
        // display, and under the thread sanitizer the forked child of the
        // many-threaded program can hang before it runs anything, and the
        // window with it (under the address sanitizer the child can wait for
        // ever on an allocator lock held at the fork). An address with
        // nothing behind it fails at once.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/plexa-test-display-has-no-session-bus", 1);
        return true;
    }

    /// Stops the server this object started, by its process id, and waits for it.
    void stop() { _process.stop(); }

    const std::string& display() const { return _display; }
    pid_t pid() const { return _process.pid(); }

private:
    plexa::test::HelperProcess _process;
    std::string _display;
    std::string _screen = "1280x1024x24";
};

/// The test program's one X server: started by the first caller, kept until
/// the program ends (the toolkit's application lives as long as the process
/// and stays on the display it opened). screen as XvfbServer takes it (""
/// for the default; a later caller asking for another size gets the running
/// server). False, with the reason in error, when it cannot start.
/// Starts the program's X server once, with `screen` ("WIDTHxHEIGHT") or
/// the default screen. A later call that needs a larger screen than the
/// running server has fails and says so: a test program whose suites need
/// different screens starts the largest first (from a global environment),
/// so that each suite sees the same screen alone as after the others.
inline bool startProgramXvfb(std::string& error, const std::string& screen = {})
{
    static std::unique_ptr<XvfbServer> server;
    static int runningWidth = 0, runningHeight = 0;
    int width = 1280, height = 1024;
    if (!screen.empty() && std::sscanf(screen.c_str(), "%dx%d", &width, &height) != 2) {
        error = "not a screen size: " + screen;
        return false;
    }
    if (server) {
        if (width <= runningWidth && height <= runningHeight)
            return true;
        error = "the program's X server has a " + std::to_string(runningWidth) + "x" + std::to_string(runningHeight) +
                " screen; " + screen + " is needed: start the largest screen first";
        return false;
    }
    auto made = std::make_unique<XvfbServer>(std::to_string(width) + "x" + std::to_string(height));
    if (!made->start(error))
        return false;
    server = std::move(made);
    runningWidth = width;
    runningHeight = height;
    return true;
}

} // namespace uitest
