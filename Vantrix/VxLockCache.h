#pragma once

#include <map>
#include <memory>
#include <mutex>

/// One lock per key, handed out as sentries. A key's lock lives only while
/// sentries refer to it: the cache keeps weak references, and an expired
/// entry is dropped the next time its key is asked for.
///
/// A sentry lets go of its lock under the cache's own mutex. When the last
/// holder of a key has let go and the next one gets a fresh lock, that
/// mutex orders the two: what the first did under the key's lock is seen
/// by the second, as with one lock.
template <class Key, class Lock>
class VxLockCache {
public:
    /// Holds one key's lock locked from construction to destruction.
    class LockSentry {
    public:
        LockSentry(std::shared_ptr<Lock> lock, std::shared_ptr<std::mutex> guard)
            : _lock(std::move(lock)), _guard(std::move(guard))
        {
            _lock->lock();
            _locked = true;
        }
        LockSentry(LockSentry&& other) noexcept
            : _lock(std::move(other._lock)), _guard(std::move(other._guard)), _locked(other._locked)
        {
            other._locked = false;
        }
        LockSentry(const LockSentry&) = delete;
        LockSentry& operator=(const LockSentry&) = delete;
        LockSentry& operator=(LockSentry&&) = delete;
        ~LockSentry()
        {
            if (_locked) {
                _lock->unlock();
                _locked = false;
            }
            if (_lock) {
                std::lock_guard<std::mutex> guard(*_guard);
                _lock.reset();
            }
        }

    private:
        std::shared_ptr<Lock> _lock;
        std::shared_ptr<std::mutex> _guard; // the cache's mutex, shared so a sentry may outlive the cache
        bool _locked = false;
    };

    VxLockCache() = default;
    VxLockCache(const VxLockCache&) = delete;
    VxLockCache& operator=(const VxLockCache&) = delete;

    /// A sentry holding the key's lock (made when no sentry holds it).
    LockSentry getLock(const Key& key)
    {
        std::shared_ptr<Lock> lock;
        {
            std::lock_guard<std::mutex> guard(*_mutex);
            auto it = _locks.find(key);
            if (it != _locks.end()) {
                lock = it->second.lock();
                if (!lock)
                    _locks.erase(it);
            }
            if (!lock) {
                lock = std::make_shared<Lock>();
                _locks.emplace(key, lock);
            }
        }
        return LockSentry(std::move(lock), _mutex);
    }

    /// Entries in the map, expired ones included (for tests).
    std::size_t size() const
    {
        std::lock_guard<std::mutex> guard(*_mutex);
        return _locks.size();
    }

private:
    std::shared_ptr<std::mutex> _mutex = std::make_shared<std::mutex>();
    std::map<Key, std::weak_ptr<Lock>> _locks;
};
