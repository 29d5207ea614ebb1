#include <kernwell/KWPrint.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

// The formatted text of format and args (empty when formatting fails).
std::string formatted(const char* format, va_list args)
{
    if (format == nullptr)
        return {};
    char small[512];
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (needed < 0) {
        va_end(again);
        return text;
    }
    if (static_cast<std::size_t>(needed) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(needed));
    } else {
        text.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(text.data(), text.size(), format, again);
        text.resize(static_cast<std::size_t>(needed));
    }
    va_end(again);
    return text;
}

void writeOut(const std::string& indent, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(KWConsoleLock());
    if (!indent.empty())
        std::fwrite(indent.data(), 1, indent.size(), stdout);
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

std::recursive_mutex& KWConsoleLock()
{
    // Never destroyed: diagnostics may print from static destructors.
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

void KWPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    writeOut({}, text);
}

void KWPrintIndent(int depth, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const std::string text = formatted(format, args);
    va_end(args);
    const int steps = depth > 0 ? depth : 0;
    writeOut(std::string(static_cast<std::size_t>(steps) * kKWPrintIndentWidth, ' '), text);
}
