#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

/// The dimension-type enumeration of a group (2D, 3D, 360); its owner supplies
/// the items.
class QV_EXPORT QVChannelEnumDimension : public QVChannelEnum {
public:
    /// Builds the enumeration part only: no items, no parent folder, flags 0.
    QVChannelEnumDimension(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelEnumDimension(const QVChannelEnumDimension& other, QVChannelFolder* parent);
    ~QVChannelEnumDimension() override;
};
