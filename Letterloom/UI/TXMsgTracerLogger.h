#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <kernwell/KWString.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

/// Counts, for one text-editing interface, the characters entered with each
/// keyboard input source, and reports the counts and the languages of
/// pasted text to the core's usage logging (QVMsgTracerLogTextLanguage),
/// which keeps them on this machine. The languages of a paste are told by
/// the text services' language tagger (TSLanguageTagger).
class TXUI_EXPORT TXMsgTracerLogger {
public:
    /// source names the owning interface in every report.
    explicit TXMsgTracerLogger(std::string source);

    void logTextInputLength(std::int64_t n);
    void logKeyboardInputSources();
    /// One record per language run of the paste's first kPasteSampleLength
    /// characters: the language code, the run's length, the source's name
    /// followed by "Paste", the application's identifier.
    void logPaste(const KWString& text);
    static constexpr std::size_t kPasteSampleLength = 512;
    void clear() { _keyboardInputs.clear(); }
    void pauseLogging() { _isLogging = false; }
    void resumeLogging() { _isLogging = true; }
    bool isLogging() const { return _isLogging; }

    const std::map<std::string, std::int64_t>& counts() const { return _keyboardInputs; }
    /// The input source typing is counted under; empty: none, not counted.
    static void setCurrentInputSource(std::string source);
    static const std::string& currentInputSource();

private:
    std::map<std::string, std::int64_t> _keyboardInputs;
    std::string _uiSource;
    bool _isLogging = true;
};
