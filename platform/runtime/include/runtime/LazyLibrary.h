#pragma once

#include <runtime/RuntimeExport.h>

#include <atomic>
#include <mutex>
#include <string>

namespace rt {

/// A shared library opened the first time something asks for it, instead of
/// when the program starts.
///
/// The media back ends (movie codecs, PDF, computer vision, sound servers)
/// bring in well over a hundred libraries between them, and binding them
/// costs every process a tenth of a second whether it reads a movie or not.
/// A layer that needs one names it here and opens it on its first call:
///
///     rt::LazyLibrary& avformat() {
///         static rt::LazyLibrary library("libavformat.so.59");
///         return library;
///     }
///
/// `name` is either a library's soname, looked up the way the dynamic
/// loader looks up a dependency, or, with `besideLibraryOf`, the file name of
/// a module installed in the same folder as the library that holds the given
/// address (a back end split out of a library of ours).
///
/// The library is opened with RTLD_LOCAL: its symbols are reached through
/// `symbol` only, so that two back ends never bind each other's names.
/// `load` and `symbol` may be called from any thread.
class RT_EXPORT LazyLibrary {
public:
    explicit LazyLibrary(std::string name);
    LazyLibrary(std::string fileName, const void* besideLibraryOf);
    ~LazyLibrary();
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    /// Opens the library once; false when it cannot be opened (then
    /// `error` says why, naming the library). Later calls answer the first
    /// call's outcome.
    bool load();
    /// Why the library could not be opened: empty while it could.
    std::string error();
    /// What the library was asked for by (the soname or the module's path).
    const std::string& name() const { return m_name; }

    /// The address of `symbolName`, loading the library first. A library
    /// that cannot be opened, or lacks the symbol, is a broken installation
    /// (the build found both): the process stops with a message naming the
    /// library and the symbol, rather than calling through a null pointer.
    /// Callers that can report a failure call `load` first.
    void* symbol(const char* symbolName);

private:
    std::string m_name;
    std::once_flag m_once;
    std::atomic<void*> m_handle{nullptr};
    std::mutex m_errorLock;
    std::string m_error;
};

} // namespace rt

/// Calls a C function of a lazily opened library as if it were linked:
/// after the library's header,
///
///     #define avformat_open_input RT_LAZY_FUNCTION(avformat(), avformat_open_input)
///
/// turns every call `avformat_open_input(...)` into a call through the
/// function's address, looked up once per call site. The function keeps its
/// declared type, so the compiler checks every call as before.
#define RT_LAZY_FUNCTION(library, fn)                                                    \
    ([]() noexcept {                                                                     \
        static const auto address = reinterpret_cast<decltype(&::fn)>((library).symbol(#fn)); \
        return address;                                                                  \
    }())
