#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>

#include <cstdint>

class QVChannelFactory;

/// The blend-mode enumeration of an element. It adds nothing to the
/// enumeration but its factory, so that the inspector and the project file
/// recognise it; the owner supplies items, tags (blend-mode codes) and default.
class QV_EXPORT QVChannelBlendMode : public QVChannelEnum {
public:
    /// The enumeration with the given factory.
    QVChannelBlendMode(const KWString& items, QVFactory* factory, const KWString& name, QVChannelFolder* parent,
                       std::uint32_t id, std::uint64_t flags);
    /// The enumeration with the blend-mode factory.
    QVChannelBlendMode(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                       std::uint64_t flags);
    /// The same with a default item, which is also the initial value.
    QVChannelBlendMode(int defaultItem, const KWString& items, const KWString& name, QVChannelFolder* parent,
                       std::uint32_t id, std::uint64_t flags);
    /// No items, no parent folder, flags 0 (the factory's create operations).
    QVChannelBlendMode(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChannelBlendMode(const QVChannelBlendMode& other, QVChannelFolder* parent);
    ~QVChannelBlendMode() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
};

/// The factory of QVChannelBlendMode (made on first use).
QV_EXPORT QVChannelFactory* getQVChannelBlendMode_FactoryBase();
