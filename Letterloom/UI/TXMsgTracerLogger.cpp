/*
 * Tallies typed text per input source and sends the tallies, and the language runs of pastes, to
 * the usage log. The current input source is one string shared by the whole process, while the
 * tallies and the pause switch belong to each logger, so a change of source affects what every
 * logger counts next.
 */
#include <Letterloom/UI/TXMsgTracerLogger.h>

#include <Talvex/Application/QVUsageLogging.h>

#include <runtime/UserDefaults.h>
#include <typeset/TSLanguageTagger.h>

#include <string>
#include <string_view>
#include <utility>

namespace {

std::string& inputSource()
{
    static std::string source = "keyboard";
    return source;
}

} // namespace

TXMsgTracerLogger::TXMsgTracerLogger(std::string source) : _uiSource(std::move(source)) {}

void TXMsgTracerLogger::setCurrentInputSource(std::string source) { inputSource() = std::move(source); }
const std::string& TXMsgTracerLogger::currentInputSource() { return inputSource(); }

void TXMsgTracerLogger::logTextInputLength(std::int64_t n)
{
    if (!_isLogging || inputSource().empty())
        return;
    _keyboardInputs[inputSource()] += n;
}

void TXMsgTracerLogger::logKeyboardInputSources()
{
    if (!_isLogging)
        return;
    // The tallies are not reset here, so a second call reports the same totals again plus anything
    // typed since; clear() starts them over.
    for (const auto& [source, count] : _keyboardInputs)
        QVMsgTracerLogTextLanguage(source.c_str(), static_cast<std::int32_t>(count), _uiSource.c_str(),
                                   rt::UserDefaults::kApplicationDomainName);
}

void TXMsgTracerLogger::logPaste(const KWString& text)
{
    // The languages of the paste's first 512 characters, one record per
    // run of one language, in text order; stretches of no recognisable
    // language make none. Reported also while paused.
    std::u16string_view head(text.utf16());
    if (head.size() > kPasteSampleLength) {
        head = head.substr(0, kPasteSampleLength);
        // A cut after unit 512 that splits a surrogate pair leaves 511 units; text of exactly 512
        // units is not cut.
        if (!head.empty() && head.back() >= 0xD800 && head.back() <= 0xDBFF)
            head.remove_suffix(1); // not half a character
    }
    const std::string source = _uiSource + "Paste";
    for (const TSLanguageTagger::Run& run : TSLanguageTagger::languageRuns(head))
        QVMsgTracerLogTextLanguage(run.tag.c_str(), run.length, source.c_str(), rt::UserDefaults::kApplicationDomainName);
}
