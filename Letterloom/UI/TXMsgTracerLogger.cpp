#include <Letterloom/UI/TXMsgTracerLogger.h>

#include <utility>

namespace {

std::string& inputSource()
{
    static std::string source = "keyboard";
    return source;
}

TXMsgTracerLogger::Sink& sink()
{
    static TXMsgTracerLogger::Sink s;
    return s;
}

} // namespace

TXMsgTracerLogger::TXMsgTracerLogger(std::string source) : _uiSource(std::move(source)) {}

void TXMsgTracerLogger::setCurrentInputSource(std::string source) { inputSource() = std::move(source); }
const std::string& TXMsgTracerLogger::currentInputSource() { return inputSource(); }
void TXMsgTracerLogger::setSink(Sink s) { sink() = std::move(s); }

void TXMsgTracerLogger::logTextInputLength(std::int64_t n)
{
    if (!_isLogging || inputSource().empty())
        return;
    _keyboardInputs[inputSource()] += n;
}

void TXMsgTracerLogger::logKeyboardInputSources()
{
    if (!_isLogging || !sink())
        return;
    for (const auto& [source, count] : _keyboardInputs)
        sink()(source, static_cast<std::int32_t>(count), _uiSource, "org.plexa.Plexa");
}

void TXMsgTracerLogger::logPaste(const KWString& text)
{
    // No language tagger stands in on this platform: a paste names no
    // language and so makes no record. Only the first 512 characters would
    // be looked at.
    (void)text;
}
