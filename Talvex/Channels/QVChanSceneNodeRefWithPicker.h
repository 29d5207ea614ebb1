#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>

#include <cstdint>

/// A picker reference to scene nodes, the base of the typed scene-node pickers.
/// It accepts no identifier of its own (no acceptance flag is set, so every
/// object passing the general steps may be chosen); its owner configures it.
///
/// Every constructor builds the picker reference and then appends the class's
/// accepted identifiers; owners reconfigure it afterwards.
class QV_EXPORT QVChanSceneNodeRefWithPicker : public QVChanObjectRefWithPicker {
public:
    /// With the class's own factory.
    QVChanSceneNodeRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanSceneNodeRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags);
    /// As the forms without a value: the value is not used.
    QVChanSceneNodeRefWithPicker(double value, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags);
    QVChanSceneNodeRefWithPicker(QVFactory* factory, double value, const KWString& name, QVChannelFolder* parent,
                                 std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanSceneNodeRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (lists, filters, flags, permissions), appended to
    /// `parent` unless it is null; the class's identifiers are appended
    /// again, so the copy holds them twice (the flags do not change).
    QVChanSceneNodeRefWithPicker(const QVChanSceneNodeRefWithPicker& other, QVChannelFolder* parent);
    /// A copy of the same class without parent folder, as the factory's copy
    /// operation makes it (a copied folder keeps the typed picker).
    QVChannelBase* clone() const override;
    /// A fresh picker of `factory` (empty name, next ID, flags 0, empty
    /// lists) with the class's identifiers; the prototype is not used.
    QVChanSceneNodeRefWithPicker(QVFactory* factory, const QVChanSceneNodeRefWithPicker& prototype,
                                 QVChannelFolder* parent);
    ~QVChanSceneNodeRefWithPicker() override;
};
