/*
 * Plain functions in front of the shared GL contexts: they start the master context, capture the
 * driver limits through it, look contexts up and shut them down. A sorted list of purge callbacks
 * is kept here too; RSPurgeAll() runs it before emptying the texture cache and the pool.
 * RSInitTextures() does nothing until a master context exists.
 */
#include <rasterine/RSContext.h>

#include <rasterine/RSTextureCache.h>
#include <rasterine/TexturePool.h>

#include "ContextImpl.h"

#include <kernwell/KWException.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

struct Purge {
    std::function<void()> function;
    int order;
};

std::mutex gPurgeMutex;
std::vector<Purge>& purges()
{
    static auto* list = new std::vector<Purge>;
    return *list;
}

} // namespace

bool RSInitRSContext()
{
    try {
        // Failure to get a context becomes false plus a message on stderr, so callers need no
        // handler for standard exceptions.
        return Rasterine::createMasterContext() != nullptr;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Rasterine: no OpenGL context: %s\n", error.what());
        return false;
    }
}

void RSInitTextures()
{
    Rasterine::Context* master = Rasterine::masterContext();
    if (!master || Rasterine::limitsCaptured())
        return;
    try {
        Rasterine::CurrentContextSentry sentry(master);
        Rasterine::captureLimitsFromCurrentContext();
    } catch (const KWException&) {
        // The master is busy on another thread; the limits come later.
    }
}

void RSCleanupRSContext()
{
    // The purge comes first, so that callbacks and caches let go of their textures before the
    // contexts are released.
    RSPurgeAll();
    Rasterine::releasePerThreadContext();
    Rasterine::setMasterContext(nullptr);
}

void RSPurgeAll()
{
    std::vector<Purge> list;
    {
        std::lock_guard<std::mutex> guard(gPurgeMutex);
        // Working on a copy lets the callbacks run unlocked: one may call RSAddPurge() without a
        // deadlock, and its addition waits for the next purge.
        list = purges();
    }
    for (const Purge& purge : list)
        if (purge.function)
            purge.function();
    RSTextureCache::instance().clear();
    Rasterine::clearTexturePool();
}

void RSAddPurge(std::function<void()> function, int order)
{
    std::lock_guard<std::mutex> guard(gPurgeMutex);
    auto& list = purges();
    // upper_bound keeps callbacks of equal order in order of arrival: adding 5 to 1, 5, 9 puts it
    // between 5 and 9.
    const auto position =
        std::upper_bound(list.begin(), list.end(), order, [](int value, const Purge& p) { return value < p.order; });
    list.insert(position, Purge{std::move(function), order});
}

Rasterine::Context* RSLMasterCGLContext()
{
    return Rasterine::masterContext();
}

Rasterine::Context* RSGetPerThreadContext()
{
    return Rasterine::getPerThreadContext();
}

Rasterine::Context* RSFindContext(void* nativeHandle)
{
    return Rasterine::findContext(nativeHandle);
}

void RSContext::setVirtualScreen(Rasterine::Context* context, int screen)
{
    if (context)
        context->setVirtualScreen(screen);
}

int RSContext::getVirtualScreen(const Rasterine::Context* context)
{
    return context ? context->getVirtualScreen() : 0;
}
