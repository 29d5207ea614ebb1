#pragma once

#include <kernwell/KWString.h>
#include <kernwell/KernwellExport.h>

#include <exception>
#include <memory>
#include <string>
#include <vector>

/// The symbols of a captured call stack, innermost frame first.
using KWCallStackSymbols = std::vector<std::string>;

/// Base of every exception that crosses a library boundary.
///
/// An exception carries a message, optionally the source file and line of the
/// throw, and optionally the captured call stack. Its description (what `what`
/// returns) is the class name, then ": " and the message when there is one,
/// then " (file:line)" when the line is not 0. Copies share the captured stack.
class KW_EXPORT KWException : public std::exception {
public:
    KWException();
    explicit KWException(const KWString& message);
    KWException(const KWString& message, const KWString& file, int line);
    KWException(const KWException& other);
    KWException& operator=(const KWException& other);
    ~KWException() override;

    /// The description as UTF-8; built on the first call and cached, so it
    /// stays valid as long as the exception lives.
    const char* what() const noexcept override;
    /// The name of the dynamic class.
    virtual KWString className() const;
    /// The captured call stack, or null when none was captured.
    virtual std::shared_ptr<const KWCallStackSymbols> callStackSymbols() const;
    /// Writes the description (and the call stack, when captured) to the
    /// standard error stream.
    virtual void report() const;

    KWString getInfo() const;
    /// Captures the current call stack into this exception.
    void addCallStackSymbols();

    const KWString& message() const { return _message; }
    const KWString& file() const { return _file; }
    int line() const { return _line; }

private:
    std::shared_ptr<const KWCallStackSymbols> _callStack;
    KWString _message;
    KWString _file;
    int _line = 0;
    mutable std::string _description;
};

// Each subclass adds no fields: it has the three constructors of the base and
// its own class name.
#define KW_DECLARE_EXCEPTION(Name, Base)                                                           \
    class KW_EXPORT Name : public Base {                                                           \
    public:                                                                                        \
        Name() = default;                                                                          \
        explicit Name(const KWString& message) : Base(message) {}                                  \
        Name(const KWString& message, const KWString& file, int line) : Base(message, file, line) {} \
        ~Name() override;                                                                          \
        KWString className() const override;                                                       \
    }

KW_DECLARE_EXCEPTION(KWIllegalArgumentException, KWException);
KW_DECLARE_EXCEPTION(KWBadIndexException, KWIllegalArgumentException);
KW_DECLARE_EXCEPTION(KWNotFoundException, KWIllegalArgumentException);
KW_DECLARE_EXCEPTION(KWAssertionException, KWException);
KW_DECLARE_EXCEPTION(KWUnsupportedOperationException, KWException);
KW_DECLARE_EXCEPTION(KWSystemException, KWException);
KW_DECLARE_EXCEPTION(KWDivideByZeroException, KWException);
KW_DECLARE_EXCEPTION(KWOutOfMemoryException, KWException);
KW_DECLARE_EXCEPTION(KWIOException, KWException);
KW_DECLARE_EXCEPTION(KWRenderAbortedException, KWException);

/// Thrown for a null pointer where an object is required.
class KW_EXPORT KWNullPointerException : public KWException {
public:
    /// When captureStack is true the current call stack is captured.
    explicit KWNullPointerException(bool captureStack = false);
    ~KWNullPointerException() override;
    KWString className() const override;
};

/// Throws a KWNullPointerException; never returns.
KW_NORETURN KW_EXPORT void throw_KWNullPointerException(bool captureStack);

/// Throws a KWAssertionException carrying text, the bare source file name and
/// the line; never returns.
KW_NORETURN KW_EXPORT void kwAssertionFailed(const char* text, const char* file, int line);

/// Reports a code path that must not be reached and stops the process:
/// "File %s, line %d should not have been reached:\n\t" followed by the reason.
KW_NORETURN KW_EXPORT void kwAbortImpl(const char* file, int line, const char* reason);

/// Throws `ExceptionClass` with the message and the location of the throw.
#define KW_THROW(ExceptionClass, message) throw ExceptionClass((message), __FILE__, __LINE__)

/// Checks a condition that must hold; throws KWAssertionException with the
/// text and location when it does not.
#define KW_ASSERT(condition, text)                                                                 \
    do {                                                                                           \
        if (!(condition))                                                                          \
            kwAssertionFailed((text), __FILE__, __LINE__);                                        \
    } while (0)

#define KW_ABORT(reason) kwAbortImpl(__FILE__, __LINE__, (reason))
