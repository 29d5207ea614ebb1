#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

/// The blend-mode enumeration of an element; its owner supplies items and tags.
class QV_EXPORT QVChannelBlendMode : public QVChannelEnum {
public:
    /// No parent folder, flags 0.
    QVChannelBlendMode(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelBlendMode(const QVChannelBlendMode& other, QVChannelFolder* parent);
    ~QVChannelBlendMode() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};
