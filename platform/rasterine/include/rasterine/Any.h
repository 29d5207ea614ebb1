#pragma once

#include <rasterine/RasterineExport.h>

#include <type_traits>
#include <typeinfo>
#include <utility>

namespace Rasterine::Private {

/// A value of any copyable type, held through a pointer to a holder object.
///
/// Copies clone the held value. Types are told apart by the name of their
/// type record (see holds), so that a value stored by one library is found
/// by another that names the same type.
class RS_EXPORT Any {
public:
    /// The base of every holder.
    class RS_EXPORT Placeholder {
    public:
        virtual ~Placeholder();
        /// A new holder with a copy of the value.
        virtual Placeholder* clone() const = 0;
        /// The type record of the held value's type.
        virtual const std::type_info& type() const = 0;
    };

    /// Holds one T.
    template <class T>
    class Holder final : public Placeholder {
    public:
        explicit Holder(const T& value) : held(value) {}
        Placeholder* clone() const override { return new Holder(held); }
        const std::type_info& type() const override { return typeid(T); }

        T held;
    };

    Any() noexcept = default;

    template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
    Any(const T& value) // NOLINT: implicit, like a value of any type
        : _content(new Holder<std::decay_t<T>>(value))
    {
    }

    Any(const Any& other) : _content(other._content ? other._content->clone() : nullptr) {}
    Any(Any&& other) noexcept : _content(std::exchange(other._content, nullptr)) {}

    /// The stored value becomes a clone of other's; the old holder is destroyed.
    Any& operator=(const Any& other)
    {
        Any(other).swap(*this);
        return *this;
    }

    Any& operator=(Any&& other) noexcept
    {
        Any(std::move(other)).swap(*this);
        return *this;
    }

    ~Any() { delete _content; }

    void swap(Any& other) noexcept { std::swap(_content, other._content); }

    bool empty() const { return _content == nullptr; }

    /// The held value's type record; that of void when empty.
    const std::type_info& type() const { return _content ? _content->type() : typeid(void); }

    /// True when a value is held whose type has the same name as T's.
    template <class T>
    bool holds() const
    {
        return _content && sameTypeName(_content->type(), typeid(T));
    }

    /// The held value when holds<T>(), else null.
    template <class T>
    const T* get() const
    {
        using Stored = std::remove_cv_t<T>;
        return holds<T>() ? &static_cast<const Holder<Stored>*>(_content)->held : nullptr;
    }

    /// Compares the names of two type records as text.
    static bool sameTypeName(const std::type_info& a, const std::type_info& b);

private:
    Placeholder* _content = nullptr;
};

} // namespace Rasterine::Private
