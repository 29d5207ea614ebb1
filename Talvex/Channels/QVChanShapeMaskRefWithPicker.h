#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to a shape used as a mask: by default only the masks of
/// the owner's own scene node, with setAcceptMasksOnAllSceneNodes the masks of
/// any node.
class QV_EXPORT QVChanShapeMaskRefWithPicker : public QVChanObjectRefWithPicker {
public:
    /// The factory identifier appended to the accepted list.
    /// 712462A4-3239-11D7-8F84-00039389B702 (QVRotoshape)
    static constexpr KWUUID kRotoshapeFactoryID = qvChanRefClassID::kRotoshape;

    /// With the class's own factory.
    QVChanShapeMaskRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanShapeMaskRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags);
    /// As the forms without a value: the value is not used.
    QVChanShapeMaskRefWithPicker(double value, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                 std::uint64_t flags);
    QVChanShapeMaskRefWithPicker(QVFactory* factory, double value, const KWString& name, QVChannelFolder* parent,
                                 std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanShapeMaskRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (its lists and its mask option included), appended
    /// to `parent` unless it is null; appends nothing further.
    QVChanShapeMaskRefWithPicker(const QVChanShapeMaskRefWithPicker& other, QVChannelFolder* parent);
    /// A fresh picker of `factory` (empty name, next ID, flags 0, empty
    /// lists) with the prototype's mask option.
    QVChanShapeMaskRefWithPicker(QVFactory* factory, const QVChanShapeMaskRefWithPicker& prototype,
                                 QVChannelFolder* parent);
    ~QVChanShapeMaskRefWithPicker() override;

    /// The channel library's assignment.
    QVChanShapeMaskRefWithPicker& operator=(const QVChanShapeMaskRefWithPicker& other);

    /// A shape-mask reference copied from this one, without parent folder.
    QVChannelBase* clone() const override;
    /// The picker reference's test, then: a shape carrying the mask mark,
    /// and, unless masks of every node are accepted, a mask of the owner's
    /// scene node.
    bool canReferenceObject(const QVObjectManipulator* object) const override;

    void setAcceptMasksOnAllSceneNodes(bool accept) { _acceptMasksOnAllSceneNodes = accept; }
    bool getAcceptMasksOnAllSceneNodes() const { return _acceptMasksOnAllSceneNodes; }

private:
    void acceptOwnTypes();

    bool _acceptMasksOnAllSceneNodes = false;
};
