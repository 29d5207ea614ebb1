#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

/// The enumeration of retime modes.
class QV_EXPORT QVChannelEnumRetime : public QVChannelEnum {
public:
    /// Builds the enumeration part only: no items, no parent folder, flags 0.
    QVChannelEnumRetime(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// With its own factory, the items text before the name (as for every
    /// enumeration), appended to `parent` unless it is null.
    QVChannelEnumRetime(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                        std::uint64_t flags);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelEnumRetime(const QVChannelEnumRetime& other, QVChannelFolder* parent);
    ~QVChannelEnumRetime() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
