#pragma once

#include <rasterine/Any.h>
#include <rasterine/RasterineExport.h>

#include <cstddef>
#include <map>
#include <mutex>

namespace Rasterine::Private {

/// A map from keys to values of any type, safe to share between threads:
/// every get and set holds the lock for the whole lookup and copy, so the
/// lock should be a cheap one (a spin lock).
template <class Key, class Lock>
class RS_EXPORT AnyMap_Template {
public:
    AnyMap_Template() = default;
    AnyMap_Template(const AnyMap_Template&) = delete;
    AnyMap_Template& operator=(const AnyMap_Template&) = delete;

    /// True when a value of type T is stored under key; it is then copied to
    /// out. A missing key or a value of another type gives false and leaves
    /// out untouched. Types match by the names of their type records.
    template <class T>
    bool get(const Key& key, T& out) const
    {
        std::lock_guard<Lock> guard(_lock);
        const auto it = _values.find(key);
        if (it == _values.end())
            return false;
        const T* value = it->second.template get<T>();
        if (!value)
            return false;
        out = *value;
        return true;
    }

    /// Stores value under key, replacing whatever was stored there.
    template <class T>
    void set(const Key& key, T value)
    {
        std::lock_guard<Lock> guard(_lock);
        const Any temporary(value);
        _values[key] = temporary;
    }

    /// Removes every entry whose key satisfies predicate.
    template <class Predicate>
    void eraseIf(Predicate predicate)
    {
        std::lock_guard<Lock> guard(_lock);
        std::erase_if(_values, [&](const auto& entry) { return predicate(entry.first); });
    }

    std::size_t size() const
    {
        std::lock_guard<Lock> guard(_lock);
        return _values.size();
    }

private:
    mutable Lock _lock;
    std::map<Key, Any> _values;
};

} // namespace Rasterine::Private
