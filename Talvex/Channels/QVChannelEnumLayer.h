#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

/// The enumeration of the layers of a layered image file that an image element
/// shows; its owner supplies the items.
class QV_EXPORT QVChannelEnumLayer : public QVChannelEnum {
public:
    /// Builds the enumeration part only: no items, no parent folder, flags 0.
    QVChannelEnumLayer(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelEnumLayer(const QVChannelEnumLayer& other, QVChannelFolder* parent);
    ~QVChannelEnumLayer() override;
};
