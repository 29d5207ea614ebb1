#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to a footage item, filtered by the owner's footage
/// filters.
///
/// Every constructor builds the picker reference and then appends the class's
/// accepted identifiers; owners reconfigure it afterwards.
class QV_EXPORT QVChanFootageRefWithPicker : public QVChanSceneNodeRefWithPicker {
public:
    /// The factory identifiers appended to the accepted list, in order.
    /// 0D38AC82-F69B-11D6-B292-000393670732 (QVFootage)
    static constexpr KWUUID kFootageFactoryID = qvChanRefClassID::kFootage;

    /// With the class's own factory.
    QVChanFootageRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanFootageRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags);
    /// As the forms without a value: the value is not used.
    QVChanFootageRefWithPicker(double value, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                               std::uint64_t flags);
    QVChanFootageRefWithPicker(QVFactory* factory, double value, const KWString& name, QVChannelFolder* parent,
                               std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanFootageRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (lists, filters, flags, permissions), appended to
    /// `parent` unless it is null; the class's identifiers are appended
    /// again, so the copy holds them twice (the flags do not change).
    QVChanFootageRefWithPicker(const QVChanFootageRefWithPicker& other, QVChannelFolder* parent);
    /// A copy of the same class without parent folder, as the factory's copy
    /// operation makes it (a copied folder keeps the typed picker).
    QVChannelBase* clone() const override;
    /// A fresh picker of `factory` (empty name, next ID, flags 0, empty
    /// lists) with the class's identifiers; the prototype is not used.
    QVChanFootageRefWithPicker(QVFactory* factory, const QVChanFootageRefWithPicker& prototype,
                               QVChannelFolder* parent);
    ~QVChanFootageRefWithPicker() override;

private:
    void acceptOwnTypes();
};
