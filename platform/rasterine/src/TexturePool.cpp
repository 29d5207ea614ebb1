/*
 * Keeps textures whose last handle is gone so that a request of the same kind can reuse them
 * instead of allocating. A pooled TextureImpl puts its name back through returnToPool when
 * destroyed, and createTextureFromPool takes it out again. Entries nobody reuses are dropped by
 * idleTexturePool or clearTexturePool. One mutex guards the list, and GL names are released only
 * after it is unlocked.
 */
#include <rasterine/TexturePool.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>

#include "ContextImpl.h"
#include "TextureRegistry.h"

#include <epoxy/gl.h>

#include <mutex>
#include <optional>
#include <vector>

namespace Rasterine {

namespace {

struct IdleTexture {
    Private::TextureInfo info;
    std::uint64_t generation;
    std::uint64_t group;
    bool aged; // survived one idleTexturePool call
};

struct Pool {
    std::mutex mutex;
    std::vector<IdleTexture> idle;
};

Pool& pool()
{
    // Allocated once and never deleted, so textures destroyed during static destruction still find
    // a live mutex and list.
    static auto* instance = new Pool;
    return *instance;
}

bool sameKind(const Private::TextureInfo& a, const TextureDescription& b)
{
    return a.target == b.target && a.width == b.width && a.height == b.height
        && a.internalFormat == b.internalFormat && a.levels == b.levels;
}

void freeAll(std::vector<IdleTexture>& textures)
{
    for (const IdleTexture& texture : textures)
        releaseGLObject(texture.generation, texture.group, ObjectKind::texture, texture.info.name);
}

} // namespace

namespace Private {

void returnToPool(const TextureInfo& info, std::uint64_t generation, std::uint64_t group)
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    // A returned texture starts unaged, however often it was pooled before.
    p.idle.push_back(IdleTexture{info, generation, group, false});
}

} // namespace Private

TextureHandle createTextureFromPool(GL& gl, const TextureDescription& description)
{
    Context* context = description.context ? description.context : gl.context();
    const std::uint64_t group = context ? context->shareGroup() : 0;
    std::optional<IdleTexture> reused;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.mutex);
        for (auto it = p.idle.begin(); it != p.idle.end(); ++it) {
            // GL names mean something only within their share group, so an equal size and format
            // is not enough.
            if (it->group == group && sameKind(it->info, description)) {
                // Copied before the erase, which invalidates the iterator.
                reused = *it;
                p.idle.erase(it);
                break;
            }
        }
    }
    Private::TextureInfo info;
    if (reused) {
        info = reused->info;
    } else {
        info = Private::allocateTexture(gl, description);
    }
    // An earlier user may have changed the sampling state, so new and reused textures alike get it
    // set here. Pixels are not cleared, and the target is left with no texture bound.
    gl.bindTexture(info.target, info.name);
    gl.texParameteri(info.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.texParameteri(info.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.texParameteri(info.target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.texParameteri(info.target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.bindTexture(info.target, 0);
    auto impl = std::make_shared<Private::TextureImpl>(info, Private::TextureImpl::Release::toPool);
    Private::registerTexture(impl);
    return TextureHandle(std::move(impl));
}

TextureHandle createTexture(GL& gl, const TextureDescription& description)
{
    return TextureHandle::create(gl, description);
}

// Frees what has stayed idle since the previous call. A texture returned before call 1 is marked
// aged by it and freed by call 2; if it is reused and returned in between, call 2 only marks it
// again.
void idleTexturePool()
{
    std::vector<IdleTexture> expired;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.mutex);
        std::vector<IdleTexture> kept;
        for (IdleTexture& texture : p.idle) {
            if (texture.aged)
                expired.push_back(texture);
            else {
                texture.aged = true;
                kept.push_back(texture);
            }
        }
        p.idle.swap(kept);
    }
    freeAll(expired);
}

void clearTexturePool()
{
    std::vector<IdleTexture> all;
    {
        Pool& p = pool();
        std::lock_guard<std::mutex> guard(p.mutex);
        all.swap(p.idle);
    }
    freeAll(all);
}

std::size_t texturePoolIdleCount()
{
    Pool& p = pool();
    std::lock_guard<std::mutex> guard(p.mutex);
    return p.idle.size();
}

} // namespace Rasterine
