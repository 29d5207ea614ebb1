#pragma once

// The graphics library's context and life calls, as the engine makes them.

#include <rasterine/Context.h>
#include <rasterine/RasterineExport.h>

#include <functional>

/// Makes the master context when there is none. Returns whether one exists
/// afterwards; when none can be made the reason goes to standard error.
RS_EXPORT bool RSInitRSContext();
/// Shared texture state: reads the device limits with the master context.
/// Does nothing without a master context.
RS_EXPORT void RSInitTextures();
/// At engine stop: purges (RSPurgeAll), releases the calling thread's own
/// context and the master context.
RS_EXPORT void RSCleanupRSContext();
/// Drops cached GPU resources: runs the purge functions in ascending order,
/// then empties the texture cache and the texture pool.
RS_EXPORT void RSPurgeAll();
/// Adds a function that every purge calls, in ascending order (equal orders
/// in the order added).
RS_EXPORT void RSAddPurge(std::function<void()> function, int order);

/// The master context; null when none was made (headless start).
RS_EXPORT Rasterine::Context* RSLMasterCGLContext();
/// The calling thread's own context (Rasterine::getPerThreadContext).
RS_EXPORT Rasterine::Context* RSGetPerThreadContext();
/// The context with the native handle, or null.
RS_EXPORT Rasterine::Context* RSFindContext(void* nativeHandle);

/// Makes the calling thread's own context current for a scope.
using RSPerThreadSetCurrentContextSentry = Rasterine::PerThreadContextSentry;
/// Makes a given context current for a scope.
using RSSetCurrentContextSentry = Rasterine::CurrentContextSentry;

/// Virtual screens of contexts.
class RS_EXPORT RSContext {
public:
    static void setVirtualScreen(Rasterine::Context* context, int screen);
    /// 0 for a null context.
    static int getVirtualScreen(const Rasterine::Context* context);
};
