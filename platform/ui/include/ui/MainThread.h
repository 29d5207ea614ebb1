#pragma once

#include <ui/UiExport.h>

namespace ui {

/// Throws KWException naming `what` unless called on the main thread. Every
/// call into the interface layer that touches a window or a view checks.
UI_EXPORT void requireMainThread(const char* what);

/// Runs `work` as one toolkit event handler: an exception is logged as
/// "interface event failed: …" and goes no further. Answers whether the work
/// finished without one.
template <class F>
bool dispatchGuarded(F&& work);

UI_EXPORT void reportEventFailure(const char* what);

template <class F>
bool dispatchGuarded(F&& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        reportEventFailure(e.what());
    } catch (...) {
        reportEventFailure("unknown exception");
    }
    return false;
}

} // namespace ui

#include <exception>
