#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

/// Counts, for one text-editing interface, the characters entered with each
/// keyboard input source, and reports the counts and the languages of
/// pasted text to usage logging. The system's message tracing and
/// linguistic tagger have no stand-in here, so the reports go to a sink
/// that does nothing unless a test installs one.
class TXUI_EXPORT TXMsgTracerLogger {
public:
    /// One report: (language or input source, count, source, application).
    using Sink = std::function<void(const std::string&, std::int32_t, const std::string&, const std::string&)>;

    /// source names the owning interface in every report.
    explicit TXMsgTracerLogger(std::string source);

    void logTextInputLength(std::int64_t n);
    void logKeyboardInputSources();
    void logPaste(const KWString& text);
    void clear() { _keyboardInputs.clear(); }
    void pauseLogging() { _isLogging = false; }
    void resumeLogging() { _isLogging = true; }
    bool isLogging() const { return _isLogging; }

    const std::map<std::string, std::int64_t>& counts() const { return _keyboardInputs; }
    /// The input source typing is counted under; empty: none, not counted.
    static void setCurrentInputSource(std::string source);
    static const std::string& currentInputSource();
    /// The reports' receiver (none: reports are dropped).
    static void setSink(Sink sink);

private:
    std::map<std::string, std::int64_t> _keyboardInputs;
    std::string _uiSource;
    bool _isLogging = true;
};
