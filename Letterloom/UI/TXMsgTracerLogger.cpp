#include <Letterloom/UI/TXMsgTracerLogger.h>

#include <Talvex/Application/QVUsageLogging.h>

#include <runtime/UserDefaults.h>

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
    for (const auto& [source, count] : _keyboardInputs)
        QVMsgTracerLogTextLanguage(source.c_str(), static_cast<std::int32_t>(count), _uiSource.c_str(),
                                   rt::UserDefaults::kApplicationDomainName);
}

void TXMsgTracerLogger::logPaste(const KWString& text)
{
    // The languages of a paste (of its first 512 characters) would be
    // reported, one record per tagged run; no linguistic tagger stands in
    // on this platform, so a paste names no language and makes no record.
    (void)text;
}
