#pragma once

// Per-context stores: one slot per OpenGL context, made on first use in that
// context.

#include <Vantrix/VxGLState.h>

#include <kernwell/KWSpinLock.h>

#include <rasterine/Context.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

/// The key of a context's slot: its virtual screen, the context, and the
/// context's generation, so that a context made at a destroyed one's address
/// gets a slot of its own. Ordered by screen, then context, then generation.
struct VxContextKey {
    int virtualScreen = 0;
    const Rasterine::Context* context = nullptr;
    std::uint64_t generation = 0;

    friend bool operator<(const VxContextKey& a, const VxContextKey& b)
    {
        return std::tie(a.virtualScreen, a.context, a.generation) < std::tie(b.virtualScreen, b.context, b.generation);
    }
    friend bool operator==(const VxContextKey& a, const VxContextKey& b)
    {
        return a.virtualScreen == b.virtualScreen && a.context == b.context && a.generation == b.generation;
    }
};

/// The key of the calling thread's current context (all zero when none).
struct VxOpenGLContextGetter {
    VxContextKey operator()() const
    {
        const Rasterine::Context* context = VxGLState::getCurrentContext();
        if (!context)
            return {};
        return {context->getVirtualScreen(), context, context->generation()};
    }
};

/// Slots holding an owned X*: a new default-made X on first use, deleted
/// with the store.
template <class X>
struct VxPerContextObject_Traits {
    using Slot = X*;
    static Slot make() { return new X(); }
    static void destroy(Slot& slot)
    {
        delete slot;
        slot = nullptr;
    }
};

/// Slots holding an X by value, value-initialised on first use.
template <class X>
struct VxPerContextValue_Traits {
    using Slot = X;
    static Slot make() { return X(); }
    static void destroy(Slot&) {}
};

/// A map from context key to slot under a spin lock. Slots are never removed
/// while the store lives (also not when their context is destroyed); the
/// generation in the key keeps a later context from finding them.
template <class T, class Traits = VxPerContextValue_Traits<T>, class Getter = VxOpenGLContextGetter>
class VxPerContext {
public:
    VxPerContext() = default;
    VxPerContext(const VxPerContext&) = delete;
    VxPerContext& operator=(const VxPerContext&) = delete;

    ~VxPerContext()
    {
        for (auto& entry : _slots)
            Traits::destroy(entry.second);
    }

    /// The current context's slot, inserted when missing (created tells
    /// which). The reference stays valid for the store's life.
    T& get(bool& created)
    {
        const VxContextKey key = Getter()();
        std::lock_guard<KWSpinLock> guard(_lock);
        auto it = _slots.find(key);
        created = it == _slots.end();
        if (created)
            it = _slots.emplace(key, Traits::make()).first;
        return it->second;
    }

    T& get()
    {
        bool created = false;
        return get(created);
    }
    /// Stores value as the current context's slot, inserting it when missing.
    void set(const T& value)
    {
        const VxContextKey key = Getter()();
        std::lock_guard<KWSpinLock> guard(_lock);
        auto it = _slots.find(key);
        if (it == _slots.end())
            _slots.emplace(key, value);
        else
            it->second = value;
    }

    /// How many slots exist.
    std::size_t size() const
    {
        std::lock_guard<KWSpinLock> guard(_lock);
        return _slots.size();
    }

private:
    mutable KWSpinLock _lock;
    std::map<VxContextKey, T> _slots;
};

/// One owned X per context.
template <class X>
class VxPerContextObject {
public:
    /// The current context's X, made on first use.
    X& get()
    {
        bool created = false;
        return *_store.get(created);
    }
    X& get(bool& created) { return *_store.get(created); }

    VxPerContext<X*, VxPerContextObject_Traits<X>, VxOpenGLContextGetter>& store() { return _store; }

private:
    VxPerContext<X*, VxPerContextObject_Traits<X>, VxOpenGLContextGetter> _store;
};
