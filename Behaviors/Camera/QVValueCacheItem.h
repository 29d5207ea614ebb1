#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <memory>

/// The base of a result kept in a QVValueCache: a double key (the
/// behaviour's progress) followed by the payload of the concrete item.
/// Concrete items derive from QVValueCacheItemOf, which supplies the copy.
class BH_EXPORT QVValueCacheItem {
public:
    explicit QVValueCacheItem(double itemKey = 0) : key(itemKey) {}
    QVValueCacheItem(const QVValueCacheItem&) = default;
    QVValueCacheItem& operator=(const QVValueCacheItem&) = default;
    virtual ~QVValueCacheItem();

    /// A copy of the same class.
    virtual std::unique_ptr<QVValueCacheItem> clone() const = 0;
    /// Copies `other`, which is of the same class, into this item; false
    /// (nothing copied) for another class.
    virtual bool assignFrom(const QVValueCacheItem& other) = 0;

    double key;
};

/// A concrete item's copy and assignment.
template <class Derived>
class QVValueCacheItemOf : public QVValueCacheItem {
public:
    using QVValueCacheItem::QVValueCacheItem;
    std::unique_ptr<QVValueCacheItem> clone() const override
    {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
    bool assignFrom(const QVValueCacheItem& other) override
    {
        const auto* same = dynamic_cast<const Derived*>(&other);
        if (!same)
            return false;
        static_cast<Derived&>(*this) = *same;
        return true;
    }
};
