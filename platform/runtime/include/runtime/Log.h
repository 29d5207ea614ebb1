#pragma once

#include <runtime/RuntimeExport.h>

#include <functional>
#include <string>
#include <vector>

namespace rt {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

/// Process-wide logging. Messages go to standard error unless a sink is
/// installed (tests install one to capture or mute expected messages).
/// Safe from any thread; the sink is called under the log's lock.
class RT_EXPORT Log {
public:
    using Sink = std::function<void(LogLevel level, const std::string& message)>;

    static void write(LogLevel level, const std::string& message);
    static void debug(const std::string& message) { write(LogLevel::Debug, message); }
    static void info(const std::string& message) { write(LogLevel::Info, message); }
    static void warning(const std::string& message) { write(LogLevel::Warning, message); }
    static void error(const std::string& message) { write(LogLevel::Error, message); }

    /// printf-style convenience.
    static void writef(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

    /// Installs a sink and returns the previous one; an empty sink restores
    /// standard error.
    static Sink setSink(Sink sink);
    /// Messages below this level are dropped (default: Info; Debug when the
    /// environment variable PLEXA_LOG_DEBUG is set).
    static void setMinimumLevel(LogLevel level);
    static LogLevel minimumLevel();
};

/// Captures every message while it lives (restores the previous sink after).
class RT_EXPORT LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Messages captured so far, in order.
    std::vector<std::string> messages() const;
    bool contains(const std::string& fragment) const;
    void clear();

private:
    struct State;
    State* _state;
    Log::Sink _previous;
    LogLevel _previousLevel;
};

} // namespace rt
