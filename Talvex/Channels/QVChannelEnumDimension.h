#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

class QVChannelFactory;

/// The dimension-type enumeration of a group (0 2D, 1 3D, 2 360). It adds
/// nothing to the enumeration but its factory, which every channel of the class
/// reports; the owner supplies the items.
class QV_EXPORT QVChannelEnumDimension : public QVChannelEnum {
public:
    /// The record may be null (the enumeration's shared one applies).
    QVChannelEnumDimension(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                           std::uint64_t flags, const QVChannelImpl* impl);
    /// With a default item, which is also the initial value.
    QVChannelEnumDimension(int defaultItem, const KWString& items, const KWString& name, QVChannelFolder* parent,
                           std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl);
    /// Builds the enumeration part only: no items, no parent folder, flags 0
    /// (the factory's create operations).
    QVChannelEnumDimension(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelEnumDimension(const QVChannelEnumDimension& other, QVChannelFolder* parent);
    ~QVChannelEnumDimension() override;
};

/// The factory of QVChannelEnumDimension (made on first use).
QV_EXPORT QVChannelFactory* getQVChannelEnumDimension_FactoryBase();
