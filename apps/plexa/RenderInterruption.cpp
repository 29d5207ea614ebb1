/*
 * Turns SIGTERM and SIGINT into a stop request that the rest of the run polls. While an instance
 * lives, its handler stores the first signal's number in one atomic, which the render loop, the
 * renderers' abort test and the file writers' stop test read. Its destructor puts back the actions
 * found at construction, such as those removeTemporariesOnStop installs, which end the process at
 * once. The remaining state serves test hooks read from environment variables, which raise or
 * await a signal at a chosen point.
 */
#include "RenderInterruption.h"

#include <kernwell/KWFileWriteStream.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace plexa {

namespace {

// 0 while no stop is asked for, else the number of the first signal; later signals leave it
// unchanged.
std::atomic<int> gRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler stores into an atomic int");

// There is room for one saved pair only, so two instances must not be alive at once.
struct sigaction gPreviousTerm, gPreviousInt;

// The test's "asked" point: the count of abortTest calls at which to wait
// (0: none), set once the test's frame is written.
constexpr long long kAskedAfterWritten = 40;
std::atomic<long long> gAskedPoint{0};
std::atomic<long long> gAsked{0};

// The write test point: 0 none, else the signal; gWriteTestWaits: wait for
// it from outside instead of raising it. Done once per run.
std::atomic<int> gWriteTestSignal{0};
std::atomic<bool> gWriteTestWaits{false};

/// Ends the process by signal with the default action, after removing the
/// temporary files being written.
void endBySignal(int signal)
{
    KWFileWriteStream::removeLiveTemporaries();
    struct sigaction byDefault{};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(signal, &byDefault, nullptr);
    // Blocked while this handler runs: delivered as it returns.
    ::raise(signal);
}

extern "C" void removeTemporariesAndEnd(int signal)
{
    endBySignal(signal);
}

/// The first file write's test point under PLEXA_TEST_ANY_WRITE_SIGNAL.
std::atomic<bool> gAnyWriteTestWaits{false};

// The exchange lets only the first write that asks wait here.
bool anyWriteTestPoint()
{
    if (gAnyWriteTestWaits.exchange(false)) {
        const std::string line = "plexa: test: waiting in a write\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        // The signal's handler ends the process.
        for (;;)
            ::pause();
    }
    // False lets the write go on: in this mode a stop ends the process from the handler instead of
    // abandoning the write.
    return false;
}

extern "C" void noteStopRequest(int signal)
{
    // A second request means "now": the default action ends the process,
    // the temporary files being written removed first.
    int expected = 0;
    // The exchange succeeds only from 0. With SIGTERM and then SIGINT, the first stores 15 and the
    // second finds 15, so the process ends by SIGINT.
    if (!gRequested.compare_exchange_strong(expected, signal))
        endBySignal(signal);
}

} // namespace

RenderInterruption::RenderInterruption()
{
    // Cleared before the handlers go in: a request left from an earlier instance would stop this
    // run at once, and clearing later could lose a new one.
    gRequested.store(0);
    gAskedPoint.store(0);
    gAsked.store(0);
    struct sigaction action{};
    action.sa_handler = noteStopRequest;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls go on: the request is seen at the next check.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &gPreviousTerm);
    ::sigaction(SIGINT, &action, &gPreviousInt);

    // "TERM:K:written" or "INT:K:writing"; anything else asks nothing.
    if (const char* hook = std::getenv("PLEXA_TEST_RENDER_SIGNAL")) {
        const std::string text(hook);
        const std::size_t first = text.find(':'), second = text.rfind(':');
        // "TERM:12:written" has its colons at 4 and 7, giving frame "12" and stage "written". With
        // a single colon both positions are equal and the hook is ignored.
        if (first != std::string::npos && second > first) {
            const std::string name = text.substr(0, first), stage = text.substr(second + 1);
            const std::string frame = text.substr(first + 1, second - first - 1);
            char* end = nullptr;
            const long long k = std::strtoll(frame.c_str(), &end, 10);
            const int signal = name == "TERM" ? SIGTERM : name == "INT" ? SIGINT : 0;
            // The frame must be a number to its last character: "12x" leaves end at the x and sets
            // nothing.
            if (signal && !frame.empty() && end && *end == '\0' &&
                (stage == "written" || stage == "writing" || stage == "wait" || stage == "asked" ||
                 stage == "checking")) {
                _testSignal = signal;
                _testFrame = k;
                // "wait" and "asked" also act once the frame is written, so they share that stage
                // and differ by the flags below.
                _testStage = stage == "writing"    ? Stage::writing
                             : stage == "checking" ? Stage::checking
                                                   : Stage::written;
                _testWaits = stage == "wait";
                _testAsked = stage == "asked";
            }
        }
    }
}

RenderInterruption::~RenderInterruption()
{
    if (_stopsFileWrites) {
        KWFileWriteStream::setStopTest(nullptr);
        gWriteTestSignal.store(0);
    }
    gAskedPoint.store(0);
    ::sigaction(SIGTERM, &gPreviousTerm, nullptr);
    ::sigaction(SIGINT, &gPreviousInt, nullptr);
}

int RenderInterruption::requested()
{
    return gRequested.load();
}

int RenderInterruption::abortTest()
{
    // Calls are counted only once testPoint has set a point, and the atomic increment lets exactly
    // one thread reach it.
    if (const long long point = gAskedPoint.load(); point > 0 && gAsked.fetch_add(1) + 1 == point) {
        const std::string line = "plexa: test: waiting in a render\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        while (!requested())
            ::usleep(1000);
    }
    return gRequested.load() != 0 ? 1 : 0;
}

void RenderInterruption::removeTemporariesOnStop()
{
    struct sigaction action{};
    action.sa_handler = removeTemporariesAndEnd;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    if (const char* hook = std::getenv("PLEXA_TEST_ANY_WRITE_SIGNAL"); hook && std::string(hook) == "TERM:wait") {
        gAnyWriteTestWaits.store(true);
        KWFileWriteStream::setStopTest(&anyWriteTestPoint);
    }
}

void RenderInterruption::stopFileWrites()
{
    _stopsFileWrites = true;
    gWriteTestSignal.store(0);
    if (const char* hook = std::getenv("PLEXA_TEST_WRITE_SIGNAL")) {
        const std::string text(hook);
        const int signal = text.rfind("TERM:", 0) == 0 ? SIGTERM : text.rfind("INT:", 0) == 0 ? SIGINT : 0;
        const std::string stage = signal ? text.substr(text.find(':') + 1) : std::string();
        if (stage == "raise" || stage == "wait") {
            // Stored before the signal, because fileWriteStopTest takes the signal first and then
            // reads this flag.
            gWriteTestWaits.store(stage == "wait");
            gWriteTestSignal.store(signal);
        }
    }
    KWFileWriteStream::setStopTest(&RenderInterruption::fileWriteStopTest);
}

bool RenderInterruption::fileWriteStopTest()
{
    // Taking the signal resets it to 0, so only one write acts on it. A raised signal is handled
    // before raise returns, so that same write already sees the request below.
    if (const int signal = gWriteTestSignal.exchange(0)) {
        if (gWriteTestWaits.load()) {
            const std::string line = "plexa: test: waiting in a write\n";
            [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
            while (!requested())
                ::usleep(1000);
        } else {
            ::raise(signal);
        }
    }
    return requested() != 0;
}

int RenderInterruption::reportStop(const char* command, const std::string& file, bool written)
{
    const int signal = requested();
    std::fprintf(stderr, "plexa: %s: stopped by %s: %s %s\n", command, nameOf(signal), file.c_str(),
                 written ? "written" : "not written");
    return exitCodeFor(signal);
}

const char* RenderInterruption::nameOf(int signal)
{
    return signal == SIGTERM ? "SIGTERM" : signal == SIGINT ? "SIGINT" : "a signal";
}

void RenderInterruption::testPoint(long long frame, Stage stage) const
{
    if (!_testSignal || frame != _testFrame || stage != _testStage)
        return;
    if (_testAsked) {
        // Arms abortTest and returns: with no calls counted yet the point is 40, so the 40th call
        // from now waits.
        gAskedPoint.store(gAsked.load() + kAskedAfterWritten);
        return;
    }
    if (!_testWaits) {
        ::raise(_testSignal);
        return;
    }
    while (!requested())
        ::usleep(1000);
}

} // namespace plexa
