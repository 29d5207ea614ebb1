/*
 * Keeps a list of callbacks and calls the ones that match a posted notification by name and
 * object. One mutex guards both the list and the token counter. Posting copies the matching
 * entries under that mutex and calls them after releasing it, so a callback may itself add, remove
 * or post without deadlocking. Entries are shared, so one can outlive its removal while a delivery
 * still holds it.
 */
#include <runtime/NotificationCenter.h>

#include <kernwell/KWException.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace rt {

struct NotificationCenter::Registration {
    ObserverToken token;
    std::string name;
    const void* object;
    Callback callback;
    // Atomic because post reads it without the mutex while removeObserver may be setting it on
    // another thread.
    std::atomic<bool> removed{false};

    bool matches(const Notification& notification) const
    {
        // An empty name or a null object is a wildcard: name "A" with a null object matches "A"
        // from any sender, and an empty name with object p matches whatever is posted for p.
        // Objects are compared by address and not dereferenced here.
        return (name.empty() || name == notification.name) && (!object || object == notification.object);
    }
};

struct NotificationCenter::State {
    std::mutex mutex;
    ObserverToken nextToken = 1;
    std::vector<std::shared_ptr<Registration>> registrations;
};

NotificationCenter::NotificationCenter() : _state(std::make_unique<State>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed: observers may still post or unregister from static
    // destructors at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::ObserverToken NotificationCenter::addObserver(const std::string& name, const void* object,
                                                                  Callback callback)
{
    if (!callback)
        KW_THROW(KWIllegalArgumentException, "NotificationCenter::addObserver: no callback given");
    auto registration = std::make_shared<Registration>();
    registration->name = name;
    registration->object = object;
    registration->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(_state->mutex);
    // Taken under the mutex, so concurrent callers get different tokens: the first gets 1, the
    // next 2.
    registration->token = _state->nextToken++;
    _state->registrations.push_back(registration);
    return registration->token;
}

void NotificationCenter::removeObserver(ObserverToken token)
{
    std::shared_ptr<Registration> released; // its callback is destroyed outside the lock
    std::lock_guard<std::mutex> lock(_state->mutex);
    auto& registrations = _state->registrations;
    auto found = std::find_if(registrations.begin(), registrations.end(),
                              [token](const std::shared_ptr<Registration>& r) { return r->token == token; });
    if (found == registrations.end())
        return;
    // A delivery under way holds the registration in its snapshot; the flag
    // keeps it from calling the observer after this point.
    (*found)->removed.store(true);
    released = std::move(*found);
    registrations.erase(found);
}

void NotificationCenter::post(const std::string& name, void* object, NotificationUserInfo userInfo)
{
    post(Notification{name, object, std::move(userInfo)});
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard<std::mutex> lock(_state->mutex);
        for (const std::shared_ptr<Registration>& registration : _state->registrations) {
            if (registration->matches(notification))
                matching.push_back(registration);
        }
    }
    // Callbacks run on the posting thread in registration order. An observer added by one of them
    // is not in the snapshot and misses this notification.
    for (const std::shared_ptr<Registration>& registration : matching) {
        if (!registration->removed.load())
            registration->callback(notification);
    }
}

} // namespace rt
