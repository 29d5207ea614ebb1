/*
 * Hands out one shared token per texture key from a process-wide map guarded by a single mutex.
 * The map holds weak pointers, which getToken must promote before use.
 */
#include <Vantrix/VxTextureStore.h>

#include <kernwell/KWMutex.h>

#include <map>

namespace {

struct VxTextureStoreImpl {
    KWMutex lock;
    std::map<KWHash128, std::weak_ptr<VxTextureStoreToken::Impl>> tokens;
};

VxTextureStoreImpl& getTextureStoreInstance()
{
    // Lives to the end of the process: tokens may outlive static teardown.
    static auto* s = new VxTextureStoreImpl();
    return *s;
}

} // namespace

VxTextureStoreToken VxTextureStore::getToken(const VxTextureFactory& factory)
{
    // Factories without an implementation share defaultKey, so they must not reach the map.
    if (!VxTextureFactoryHelper::getImpl(factory))
        return VxTextureStoreToken();
    VxTextureStoreImpl& s = getTextureStoreInstance();
    KWLockGuard<KWMutex> hold(s.lock);
    const KWHash128 key = factory.getKey();
    const auto found = s.tokens.find(key);
    if (found != s.tokens.end()) {
        if (std::shared_ptr<VxTextureStoreToken::Impl> live = found->second.lock())
            return VxTextureStoreToken(live);
        // The emplace below would leave an existing entry in place, so the expired one has to go
        // first.
        s.tokens.erase(found);
    }
    // Construction starts the factory under the store's lock, so start must return quickly.
    VxTextureStoreToken token(VxTextureFactoryHelper::getImpl(factory));
    s.tokens.emplace(key, token.impl());
    return token;
}

std::size_t VxTextureStore::entryCount()
{
    VxTextureStoreImpl& s = getTextureStoreInstance();
    KWLockGuard<KWMutex> hold(s.lock);
    return s.tokens.size();
}
