#pragma once

// How `plexa render` stops when asked to: SIGTERM (what a scheduler sends at
// a time limit or on cancel) and SIGINT (Ctrl-C) only note the request; the
// render loop looks at it between frames and around each write, the
// renderers ask it while they draw (the abort test), so the frames in
// flight are abandoned at once, and the run reports what was written.

#include <string>

namespace plexa {

/// The stop request of one render run: handlers for SIGTERM and SIGINT
/// while it lives, the previous ones put back after.
class RenderInterruption {
public:
    RenderInterruption();
    ~RenderInterruption();
    RenderInterruption(const RenderInterruption&) = delete;
    RenderInterruption& operator=(const RenderInterruption&) = delete;

    /// The signal that asked to stop, or 0. Safe from any thread.
    static int requested();
    /// Non-zero once a stop was asked for: an abort test for the renderer.
    static int abortTest();
    /// The exit status for the signal: 128 + its number (143 for SIGTERM,
    /// 130 for SIGINT), as a shell reports a command the signal ended.
    static int exitCodeFor(int signal) { return 128 + signal; }
    /// "SIGTERM" or "SIGINT".
    static const char* nameOf(int signal);
    /// How a command that writes one file ends when asked to stop: says on
    /// standard error "plexa: COMMAND: stopped by SIGTERM: FILE not written"
    /// (or "written", when it was complete before the stop) and answers the
    /// exit status for the signal asked for.
    static int reportStop(const char* command, const std::string& file, bool written);

    /// Where a test asks the run to signal itself (PLEXA_TEST_RENDER_SIGNAL
    /// "TERM:K:written" right after frame K is written, "INT:K:writing"
    /// while its temporary file is open) or to wait for a stop request from
    /// outside ("TERM:K:wait", after frame K is written): raises the signal,
    /// or waits, when frame and stage match. A signal raised here goes
    /// through the real handler. "TERM:K:asked" waits inside the renderers
    /// instead, in the frames after frame K: the 40th time they ask
    /// abortTest (from any thread) after frame K is written, the run says
    /// "plexa: test: waiting in a render" on standard error and waits there
    /// for the stop request from outside. "TERM:K:checking" raises it while
    /// the run checks the name of frame K, before anything renders.
    enum class Stage { writing, written, checking };
    void testPoint(long long frame, Stage stage) const;

    /// While this lives, every file written whole through a temporary
    /// (KWFileWriteStream: projects, the files `convert` and `text` write)
    /// asks for the stop request as its bytes go out and before its rename:
    /// a stop abandons the write, removes the temporary file and leaves the
    /// destination as it was (the writer throws; the command then reports
    /// the stop). A test asks, with PLEXA_TEST_WRITE_SIGNAL "TERM:raise",
    /// for the signal to be raised the first time a write asks, or with
    /// "TERM:wait" for the run to say "plexa: test: waiting in a write" on
    /// standard error there and wait for the stop request from outside.
    void stopFileWrites();
    /// The question file writes ask: whether a stop was requested.
    static bool fileWriteStopTest();

    /// For the whole run of plexa, set up first: while no command's own stop
    /// handling (an instance of this class) is in place, SIGTERM and SIGINT
    /// remove the temporary files being written
    /// (KWFileWriteStream::removeLiveTemporaries) and then end the process
    /// as the signal's default action does (status 143 or 130 to the shell),
    /// so that no command leaves a half-written file behind. A test asks,
    /// with PLEXA_TEST_ANY_WRITE_SIGNAL "TERM:wait", for the run to say
    /// "plexa: test: waiting in a write" on standard error in its first
    /// file write and wait there for the signal.
    static void removeTemporariesOnStop();

private:
    int _testSignal = 0;
    long long _testFrame = -1;
    Stage _testStage = Stage::written;
    bool _testWaits = false;
    bool _testAsked = false;
    bool _stopsFileWrites = false;
};

} // namespace plexa
