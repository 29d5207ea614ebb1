#include "OstrelOpenCV.h"

#include <runtime/LazyLibrary.h>
#include <runtime/Log.h>

namespace ostrel {

namespace {

// An address inside libostrel: its module is looked for in the same folder.
const char kAnchor = 0;

} // namespace

OpenCVBackend* openCVBackend()
{
    static rt::LazyLibrary library(OSTREL_OPENCV_MODULE, &kAnchor);
    static OpenCVBackend* const backend = []() -> OpenCVBackend* {
        if (!library.load()) {
            rt::Log::error("Motion estimation is not available: " + library.error());
            return nullptr;
        }
        const auto entry = reinterpret_cast<decltype(&ostrelOpenCVBackend)>(library.symbol("ostrelOpenCVBackend"));
        return entry();
    }();
    return backend;
}

} // namespace ostrel
