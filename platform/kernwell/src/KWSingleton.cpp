#include <kernwell/KWSingleton.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<KWSingleton*> singletons; // in registration order
    bool exitHookInstalled = false;
};

// Never destroyed: singletons may come and go during the static destruction
// that follows the teardown.
Registry& registry()
{
    static Registry* theRegistry = new Registry;
    return *theRegistry;
}

void teardownAtExit() { KWSingleton::destroyAll(); }

} // namespace

KWSingleton::KWSingleton(unsigned order) : _order(order)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.singletons.push_back(this);
    // Arranged with the first singleton, so every static object constructed
    // after it (statics that are singletons too) is destroyed before the
    // teardown runs.
    if (!r.exitHookInstalled) {
        r.exitHookInstalled = true;
        std::atexit(&teardownAtExit);
    }
}

namespace {

void unregister(KWSingleton* singleton, std::vector<KWSingleton*>& singletons)
{
    for (auto it = singletons.end(); it != singletons.begin();) {
        --it;
        if (*it == singleton) {
            singletons.erase(it);
            break;
        }
    }
}

} // namespace

KWSingleton::~KWSingleton()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    unregister(this, r.singletons);
}

void KWSingleton::keepUntilProcessEnd()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    unregister(this, r.singletons);
}

bool KWSingleton::isRegistered() const
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    for (const KWSingleton* singleton : r.singletons)
        if (singleton == this)
            return true;
    return false;
}

void KWSingleton::destroyAll()
{
    Registry& r = registry();
    for (;;) {
        KWSingleton* next = nullptr;
        {
            std::lock_guard<std::mutex> guard(r.mutex);
            if (r.singletons.empty())
                return;
            // Lowest number first; among equals the newest.
            auto chosen = r.singletons.begin();
            for (auto it = r.singletons.begin(); it != r.singletons.end(); ++it)
                if ((*it)->_order <= (*chosen)->_order)
                    chosen = it;
            next = *chosen;
            r.singletons.erase(chosen);
        }
        // Outside the lock: the destructor may make or destroy singletons.
        delete next;
    }
}
