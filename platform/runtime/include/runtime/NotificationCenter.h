#pragma once

#include <runtime/RuntimeExport.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace rt {

/// Extra values a notification carries, by key.
using NotificationUserInfo = std::map<std::string, std::string>;

/// What observers receive: the name, the object that posted (compared by
/// address only, never owned) and the user info.
struct Notification {
    std::string name;
    void* object = nullptr;
    NotificationUserInfo userInfo;
};

/// A name-based notification centre: posters and observers meet by name
/// and/or object without knowing each other.
///
/// Delivery is synchronous, on the posting thread, to the matching observers
/// in the order they were added. Observers added during a delivery are not
/// called by it; observers removed during a delivery (by themselves or by
/// another observer) are not called after their removal. An exception thrown
/// by an observer reaches the poster and ends that delivery.
///
/// Registration and posting are safe from any thread. After removeObserver
/// returns, no delivery calls that observer again; a call already running on
/// another thread may still be finishing.
class RT_EXPORT NotificationCenter {
public:
    using Callback = std::function<void(const Notification& notification)>;
    /// Identifies a registration; 0 is never handed out.
    using ObserverToken = std::uint64_t;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    /// The process-wide centre (never destroyed).
    static NotificationCenter& defaultCenter();

    /// Calls `callback` for notifications named `name` ("" for any name) from
    /// `object` (null for any object).
    /// @throws KWIllegalArgumentException when the callback is empty.
    ObserverToken addObserver(const std::string& name, const void* object, Callback callback);
    /// Ends a registration; nothing for an unknown or already removed token.
    void removeObserver(ObserverToken token);

    void post(const std::string& name, void* object = nullptr, NotificationUserInfo userInfo = {});
    void post(const Notification& notification);

private:
    struct Registration;
    struct State;
    std::unique_ptr<State> _state;
};

} // namespace rt
