/*
 * Passes log messages to a replaceable sink, or to stderr when none is set; LogCapture installs a
 * sink that collects them in memory. writef formats its arguments and calls write, which drops
 * messages below the minimum level and calls the sink under one process-wide lock. setSink takes
 * the same lock, so once it returns the old sink is no longer running.
 */
#include <runtime/Log.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace rt {
namespace {

std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}

Log::Sink& currentSink()
{
    static Log::Sink sink;
    return sink;
}

std::atomic<int>& minimum()
{
    // Read once, on first use. The variable counts even when it is set to an empty text.
    static std::atomic<int> level{std::getenv("PLEXA_LOG_DEBUG") ? 0 : 1};
    return level;
}

const char* levelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
    }
    return "?";
}

} // namespace

void Log::write(LogLevel level, const std::string& message)
{
    if (static_cast<int>(level) < minimum().load(std::memory_order_relaxed))
        return;
    // Held during the sink call and not recursive, so a sink must not log or call setSink.
    std::lock_guard<std::mutex> lock(logMutex());
    if (currentSink())
        currentSink()(level, message);
    else
        std::fprintf(stderr, "plexa [%s] %s\n", levelName(level), message.c_str());
}

void Log::writef(LogLevel level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measures only, on a copy, because vsnprintf uses up its argument list. "%d items" with 12
    // gives n = 8, and the second call writes 8 characters and the terminator.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    write(level, text);
}

Log::Sink Log::setSink(Sink sink)
{
    std::lock_guard<std::mutex> lock(logMutex());
    Sink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

void Log::setMinimumLevel(LogLevel level) { minimum().store(static_cast<int>(level)); }

LogLevel Log::minimumLevel() { return static_cast<LogLevel>(minimum().load()); }

struct LogCapture::State {
    mutable std::mutex mutex;
    std::vector<std::string> messages;
};

// Captures must end in reverse order of creation, since each puts back the sink and level it
// found.
LogCapture::LogCapture() : _state(new State), _previousLevel(Log::minimumLevel())
{
    State* state = _state;
    _previous = Log::setSink([state](LogLevel, const std::string& message) {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->messages.push_back(message);
    });
    Log::setMinimumLevel(LogLevel::Debug);
}

LogCapture::~LogCapture()
{
    // Must come before the delete, or another thread could still log into freed state.
    Log::setSink(std::move(_previous));
    Log::setMinimumLevel(_previousLevel);
    delete _state;
}

std::vector<std::string> LogCapture::messages() const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return _state->messages;
}

bool LogCapture::contains(const std::string& fragment) const
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    return std::any_of(_state->messages.begin(), _state->messages.end(),
                       [&](const std::string& m) { return m.find(fragment) != std::string::npos; });
}

void LogCapture::clear()
{
    std::lock_guard<std::mutex> lock(_state->mutex);
    _state->messages.clear();
}

} // namespace rt
