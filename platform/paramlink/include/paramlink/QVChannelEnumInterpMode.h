#pragma once

#include <paramlink/ParamlinkExport.h>
#include <paramlink/QVChannelEnum.h>

/// The enumeration that selects how a compound channel interpolates between
/// its keys as a whole (the interpolation-mode component of a rotation). It
/// behaves as QVChannelEnum; only its factory (QVChannelEnumInterpMode_Factory)
/// differs, so that readers and the inspector recognise it. Its owner
/// supplies the items.
class PL_EXPORT QVChannelEnumInterpMode : public QVChannelEnum {
public:
    static const KWUUID kFactoryID;
    static const KWUUID kFactoryParentID;

    QVChannelEnumInterpMode(const KWString& items, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                            std::uint64_t flags, const QVChannelImpl* impl = nullptr,
                            const QVChannelInfo* info = nullptr);
    QVChannelEnumInterpMode(int defaultValue, const KWString& items, const KWString& name, QVChannelFolder* parent,
                            std::uint32_t id, std::uint64_t flags, const QVChannelImpl* impl = nullptr,
                            const QVChannelInfo* info = nullptr);
    /// No items, no parent folder, flags 0 (the factory's create operations).
    QVChannelEnumInterpMode(QVFactory* factory, const KWString& name, std::uint32_t id);
    QVChannelEnumInterpMode(const QVChannelEnumInterpMode& other, QVChannelFolder* parent);
    ~QVChannelEnumInterpMode() override;

    /// A copy without parent folder.
    QVChannelBase* clone() const override;
};
