#pragma once

#include <nimbrel/core/NBObject.h>

#include <type_traits>
#include <utility>

/// Counted reference to an `NBObject`; an empty reference means "nothing"
/// (for a node: nothing to draw). Wrapping a raw pointer takes a reference.
template <class T>
class NBRef {
public:
    NBRef() noexcept = default;
    NBRef(std::nullptr_t) noexcept {}
    NBRef(T* p) noexcept : _p(p) { if (_p) _p->Retain(); }
    NBRef(const NBRef& o) noexcept : NBRef(o._p) {}
    NBRef(NBRef&& o) noexcept : _p(std::exchange(o._p, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    NBRef(const NBRef<U>& o) noexcept : NBRef(o.get()) {}
    ~NBRef() { if (_p) _p->Release(); }

    NBRef& operator=(const NBRef& o) noexcept { NBRef(o).swap(*this); return *this; }
    NBRef& operator=(NBRef&& o) noexcept { NBRef(std::move(o)).swap(*this); return *this; }
    NBRef& operator=(T* p) noexcept { NBRef(p).swap(*this); return *this; }
    NBRef& operator=(std::nullptr_t) noexcept { reset(); return *this; }

    void reset() noexcept { NBRef().swap(*this); }
    void swap(NBRef& o) noexcept { std::swap(_p, o._p); }
    T* get() const noexcept { return _p; }
    T* operator->() const noexcept { return _p; }
    T& operator*() const noexcept { return *_p; }
    explicit operator bool() const noexcept { return _p != nullptr; }
    bool operator==(const NBRef& o) const noexcept { return _p == o._p; }
    bool operator==(const T* p) const noexcept { return _p == p; }

private:
    T* _p = nullptr;
};

/// Makes a new counted object held by one reference.
template <class T, class... A>
NBRef<T> NBMakeRef(A&&... args)
{
    return NBRef<T>(new T(std::forward<A>(args)...));
}
