#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

class QVChannelFactory;

/// The enumeration of the layers of a layered image file that an image element
/// shows. It adds nothing to the enumeration but its factory, which every
/// channel of the class reports; the owner supplies the items.
class QV_EXPORT QVChannelEnumLayer : public QVChannelEnum {
public:
    /// Records may be null (the enumeration's shared ones apply).
    QVChannelEnumLayer(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                       std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info);
    /// With a default item, which is also the initial value.
    QVChannelEnumLayer(int defaultItem, const KWString& items, const KWString& name, QVChannelFolder* parent,
                       std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl, const QVChannelInfo* info);
    /// Builds the enumeration part only: no items, no parent folder, flags 0
    /// (the factory's create operations).
    QVChannelEnumLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelEnumLayer(const QVChannelEnumLayer& other, QVChannelFolder* parent);
    ~QVChannelEnumLayer() override;
};

/// The factory of QVChannelEnumLayer (made on first use).
QV_EXPORT QVChannelFactory* getQVChannelEnumLayer_FactoryBase();
