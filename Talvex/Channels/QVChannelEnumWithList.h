#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

/// An enumeration whose item list is edited item by item.
class QV_EXPORT QVChannelEnumWithList : public QVChannelEnum {
public:
    /// Builds the enumeration part only: no items, no parent folder, flags 0.
    QVChannelEnumWithList(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelEnumWithList(const QVChannelEnumWithList& other, QVChannelFolder* parent);
    ~QVChannelEnumWithList() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
