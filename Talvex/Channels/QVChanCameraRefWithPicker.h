#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to a camera. The identifier sets no acceptance flag: the
/// inspector's menu narrows the choice to cameras.
///
/// Every constructor builds the picker reference and then appends the class's
/// accepted identifiers; owners reconfigure it afterwards.
class QV_EXPORT QVChanCameraRefWithPicker : public QVChanSceneNodeRefWithPicker {
public:
    /// The factory identifiers appended to the accepted list, in order.
    /// DE1A9415-BEB3-4E5F-B096-4D1528BEF14A (QVCamera)
    static constexpr KWUUID kCameraFactoryID = qvChanRefClassID::kCamera;

    /// With the class's own factory.
    QVChanCameraRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanCameraRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    /// As the forms without a value: the value is not used.
    QVChanCameraRefWithPicker(double value, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    QVChanCameraRefWithPicker(QVFactory* factory, double value, const KWString& name, QVChannelFolder* parent,
                              std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanCameraRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (lists, filters, flags, permissions), appended to
    /// `parent` unless it is null; the class's identifiers are appended
    /// again, so the copy holds them twice (the flags do not change).
    QVChanCameraRefWithPicker(const QVChanCameraRefWithPicker& other, QVChannelFolder* parent);
    /// A copy of the same class without parent folder, as the factory's copy
    /// operation makes it (a copied folder keeps the typed picker).
    QVChannelBase* clone() const override;
    /// A fresh picker of `factory` (empty name, next ID, flags 0, empty
    /// lists) with the class's identifiers; the prototype is not used.
    QVChanCameraRefWithPicker(QVFactory* factory, const QVChanCameraRefWithPicker& prototype, QVChannelFolder* parent);
    ~QVChanCameraRefWithPicker() override;

private:
    void acceptOwnTypes();
};
