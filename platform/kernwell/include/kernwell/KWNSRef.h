#pragma once

#include <memory>
#include <utility>

/// A lock handle: shares the ownership of an object whose life keeps
/// something in place (a cache entry pinned, a resource held). Copies share
/// the same object; what it keeps is let go when the last copy goes. An empty
/// handle holds nothing.
class KWNSRef {
public:
    KWNSRef() = default;
    explicit KWNSRef(std::shared_ptr<void> object) : _object(std::move(object)) {}

    /// True when the handle holds nothing.
    bool isNull() const { return !_object; }
    explicit operator bool() const { return _object != nullptr; }
    /// Lets go of the held object (this copy only).
    void reset() { _object.reset(); }
    const std::shared_ptr<void>& get() const { return _object; }

    friend bool operator==(const KWNSRef& a, const KWNSRef& b) { return a._object == b._object; }
    friend bool operator!=(const KWNSRef& a, const KWNSRef& b) { return !(a == b); }

private:
    std::shared_ptr<void> _object;
};
