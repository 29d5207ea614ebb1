#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to a shape (the path of a motion path, of text on a
/// path, of a filter's path parameter). The identifier sets no acceptance
/// flag: the inspector's menu narrows the choice to shapes.
///
/// Every constructor builds the picker reference and then appends the class's
/// accepted identifiers; owners reconfigure it afterwards.
class QV_EXPORT QVChanRotoshapeRefWithPicker : public QVChanSceneNodeRefWithPicker {
public:
    /// The factory identifiers appended to the accepted list, in order.
    /// 712462A4-3239-11D7-8F84-00039389B702 (QVRotoshape)
    static constexpr KWUUID kRotoshapeFactoryID = qvChanRefClassID::kRotoshape;

    /// With the class's own factory.
    QVChanRotoshapeRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanRotoshapeRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags);
    /// As the forms without a value: the value is not used.
    QVChanRotoshapeRefWithPicker(double value, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags);
    QVChanRotoshapeRefWithPicker(QVFactory* factory, double value, const KWString& name, QVChannelFolder* parent,
                                 std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanRotoshapeRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (lists, filters, flags, permissions), appended to
    /// `parent` unless it is null; the class's identifiers are appended
    /// again, so the copy holds them twice (the flags do not change).
    QVChanRotoshapeRefWithPicker(const QVChanRotoshapeRefWithPicker& other, QVChannelFolder* parent);
    /// A copy of the same class without parent folder, as the factory's copy
    /// operation makes it (a copied folder keeps the typed picker).
    QVChannelBase* clone() const override;
    /// A fresh picker of `factory` (empty name, next ID, flags 0, empty
    /// lists) with the class's identifiers; the prototype is not used.
    QVChanRotoshapeRefWithPicker(QVFactory* factory, const QVChanRotoshapeRefWithPicker& prototype,
                                 QVChannelFolder* parent);
    ~QVChanRotoshapeRefWithPicker() override;

private:
    void acceptOwnTypes();
};
