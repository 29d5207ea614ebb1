/*
 * Builds an exception's readable text from its class name, message and source position, and can
 * attach the call stack of the code that asked for it. getInfo composes the text, what caches it
 * as a C string, and report prints it with any captured frames. A failed assertion throws, while
 * kwAbortImpl ends the process.
 */
#include <kernwell/KWException.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>

KWException::KWException() = default;

KWException::KWException(const KWString& message) : _message(message) {}

KWException::KWException(const KWString& message, const KWString& file, int line)
    : _message(message), _file(file), _line(line)
{
}

KWException::KWException(const KWException& other) = default;
KWException& KWException::operator=(const KWException& other) = default;
KWException::~KWException() = default;

KWString KWException::className() const { return "KWException"; }

std::shared_ptr<const KWCallStackSymbols> KWException::callStackSymbols() const { return _callStack; }

KWString KWException::getInfo() const
{
    KWString info = className();
    if (!_message.empty()) {
        info.append(": ");
        info.append(_message);
    }
    if (_line != 0) {
        info.append(" (");
        info.append(_file);
        info.append(":");
        info.append(KWString::ssprintf("%d", _line));
        info.append(")");
    }
    return info;
}

const char* KWException::what() const noexcept
{
    // Built on first use and kept in the object, so the returned pointer outlives this call. An
    // exception leaving a noexcept function would terminate the program, so a failure yields an
    // empty string and the next call tries again.
    if (_description.empty()) {
        try {
            char* text = getInfo().createCStr();
            _description = text;
            std::free(text);
        } catch (...) {
            _description.clear();
        }
    }
    return _description.c_str();
}

void KWException::addCallStackSymbols()
{
    void* frames[128];
    const int count = backtrace(frames, 128);
    auto symbols = std::make_shared<KWCallStackSymbols>();
    // The names share one malloc block, so they are copied out before the single free. On null the
    // stored list stays empty and report prints no frames.
    if (char** names = backtrace_symbols(frames, count)) {
        // Frame 0 is this function itself.
        for (int i = 1; i < count; ++i)
            symbols->emplace_back(names[i]);
        std::free(names);
    }
    _callStack = std::move(symbols);
}

void KWException::report() const
{
    std::fprintf(stderr, "%s\n", what());
    if (_callStack) {
        for (const std::string& frame : *_callStack)
            std::fprintf(stderr, "\t%s\n", frame.c_str());
    }
}

// #Name keeps the reported name identical to the type's spelling.
#define KW_DEFINE_EXCEPTION(Name)                                                                  \
    Name::~Name() = default;                                                                       \
    KWString Name::className() const { return #Name; }

KW_DEFINE_EXCEPTION(KWIllegalArgumentException)
KW_DEFINE_EXCEPTION(KWBadIndexException)
KW_DEFINE_EXCEPTION(KWNotFoundException)
KW_DEFINE_EXCEPTION(KWAssertionException)
KW_DEFINE_EXCEPTION(KWUnsupportedOperationException)
KW_DEFINE_EXCEPTION(KWSystemException)
KW_DEFINE_EXCEPTION(KWDivideByZeroException)
KW_DEFINE_EXCEPTION(KWOutOfMemoryException)
KW_DEFINE_EXCEPTION(KWIOException)
KW_DEFINE_EXCEPTION(KWRenderAbortedException)

KWNullPointerException::KWNullPointerException(bool captureStack)
{
    if (captureStack)
        addCallStackSymbols();
}

KWNullPointerException::~KWNullPointerException() = default;

KWString KWNullPointerException::className() const { return "KWNullPointerException"; }

void throw_KWNullPointerException(bool captureStack) { throw KWNullPointerException(captureStack); }

void kwAssertionFailed(const char* text, const char* file, int line)
{
    // Keeps what follows the last slash: "src/a.cpp" becomes "a.cpp".
    const char* base = file ? std::strrchr(file, '/') : nullptr;
    throw KWAssertionException(text ? text : "", base ? base + 1 : (file ? file : ""), line);
}

void kwAbortImpl(const char* file, int line, const char* reason)
{
    std::fprintf(stderr, "File %s, line %d should not have been reached:\n\t%s\n", file ? file : "", line,
                 reason ? reason : "");
    std::fflush(stderr);
    // Ends the process without unwinding, so no destructor or catch block runs.
    std::abort();
}
