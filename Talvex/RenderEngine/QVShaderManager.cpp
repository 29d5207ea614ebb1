/*
 * Keeps shaders in a map guarded by a spin lock and reached through one atomic pointer. Lookups
 * and changes touch the map under the lock, while deletions wait until it is released. The
 * graphics library's purge, registered during static initialisation, reads the same pointer and
 * does nothing while it is null.
 */
#include <Talvex/RenderEngine/QVShaderManager.h>

#include <rasterine/RSContext.h>
#include <rasterine/RSShader.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

std::atomic<QVShaderManager*> gShaderManager{nullptr};

/// The graphics library's purge empties the store (when there is one).
const bool gShaderManagerPurgeAdded = [] {
    RSAddPurge(
        [] {
            if (QVShaderManager* manager = gShaderManager.load(std::memory_order_acquire))
                manager->purgeAll();
        },
        0);
    return true;
}();

} // namespace

QVShaderManager::QVShaderManager() : KWSingleton(60) {}

QVShaderManager::~QVShaderManager()
{
    purgeAll();
    // Clears the global pointer only if it still names this manager; compare_exchange_strong needs
    // a writable expected value, hence the local.
    QVShaderManager* self = this;
    gShaderManager.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

QVShaderManager* QVShaderManager::getInstance()
{
    static std::once_flag once;
    std::call_once(once, [] { gShaderManager.store(new QVShaderManager, std::memory_order_release); });
    return gShaderManager.load(std::memory_order_acquire);
}

void QVShaderManager::addShader(const char* name, RSShader* shader)
{
    if (!name)
        return;
    RSShader* replaced = nullptr;
    {
        std::lock_guard<KWSpinLock> guard(lock);
        const auto it = shaders.find(name);
        if (it != shaders.end()) {
            // Adding the same pointer again must not delete it, since it goes straight back into
            // the map.
            if (it->second != shader)
                replaced = it->second;
            // Erasing first lets emplace succeed and keeps the new name pointer as key instead of
            // the old one.
            shaders.erase(it);
        }
        shaders.emplace(name, shader);
    }
    delete replaced;
}

RSShader* QVShaderManager::getShader(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard<KWSpinLock> guard(lock);
    const auto it = shaders.find(name);
    // The store still owns the result: a later replacement or purge deletes it.
    return it == shaders.end() ? nullptr : it->second;
}

void QVShaderManager::purgeAll()
{
    std::vector<RSShader*> doomed;
    {
        std::lock_guard<KWSpinLock> guard(lock);
        doomed.reserve(shaders.size());
        for (const auto& entry : shaders)
            doomed.push_back(entry.second);
        shaders.clear();
    }
    for (RSShader* shader : doomed)
        delete shader;
}
