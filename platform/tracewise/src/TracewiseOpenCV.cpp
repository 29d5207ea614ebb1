#include "TracewiseOpenCV.h"

#include <runtime/LazyLibrary.h>
#include <runtime/Log.h>

namespace tracewise {

namespace {

// An address inside libtracewise: its module is looked for in the same
// folder.
const char kAnchor = 0;

} // namespace

OpenCVBackend* openCVBackend()
{
    static rt::LazyLibrary library(TRACEWISE_OPENCV_MODULE, &kAnchor);
    static OpenCVBackend* const backend = []() -> OpenCVBackend* {
        if (!library.load()) {
            rt::Log::error("Tracking is not available: " + library.error());
            return nullptr;
        }
        const auto entry =
            reinterpret_cast<decltype(&tracewiseOpenCVBackend)>(library.symbol("tracewiseOpenCVBackend"));
        return entry();
    }();
    return backend;
}

} // namespace tracewise
