#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanObjectRefWithPicker.h>
#include <Talvex/Channels/QVChanRefClassIDs.h>

#include <kernwell/KWUUID.h>

#include <cstdint>

/// A picker reference to the object whose tracking data a tracking behaviour
/// uses. It accepts elements at first; owners add other kinds (behaviours,
/// lights, cameras) and take some out again.
///
/// Its test replaces the picker reference's: it checks exact identifiers with
/// checkFactoryUUID and ignores the acceptance flags, the self-reference
/// permission and the footage filters. Constructors also make the channel
/// update its default value with every target and allow dependency cycles.
class QV_EXPORT QVChanTrackerMixedRefWithPicker : public QVChanObjectRefWithPicker {
public:
    /// The factory identifier appended to the accepted list.
    /// 05B553B9-0CA3-11D7-B6B7-000393670732 (QVElement)
    static constexpr KWUUID kElementFactoryID = qvChanRefClassID::kElement;

    /// With the class's own factory.
    QVChanTrackerMixedRefWithPicker(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                    std::uint64_t flags);
    QVChanTrackerMixedRefWithPicker(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                    std::uint64_t flags);
    /// As the forms without a value: the value is not used.
    QVChanTrackerMixedRefWithPicker(double value, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                    std::uint64_t flags);
    QVChanTrackerMixedRefWithPicker(QVFactory* factory, double value, const KWString& name, QVChannelFolder* parent,
                                    std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanTrackerMixedRefWithPicker(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (its lists included), appended to `parent` unless it
    /// is null; the element identifier is appended again and the settings
    /// start over (the same node refused, cycles allowed).
    QVChanTrackerMixedRefWithPicker(const QVChanTrackerMixedRefWithPicker& other, QVChannelFolder* parent);
    /// A fresh picker of `factory` with the class's settings; the prototype
    /// is not used.
    QVChanTrackerMixedRefWithPicker(QVFactory* factory, const QVChanTrackerMixedRefWithPicker& prototype,
                                    QVChannelFolder* parent);
    ~QVChanTrackerMixedRefWithPicker() override;

    /// A copy of the same class without parent, with this one's lists and
    /// settings (copies of the folders that hold it keep a tracker
    /// reference).
    QVChannelBase* clone() const override;

    /// The picker reference's assign, then, from a tracker reference, its
    /// allowsSameSceneNode.
    bool assign(const QVChannelBase* other) override;
    /// The general test (same scene, the owner's permission); not the owner
    /// itself; both have a scene node; not on the owner's scene node unless
    /// allowsSameSceneNode; a behaviour owner's canReferenceBehavior; unless
    /// cycles are allowed, no candidate that depends on the owner's node.
    /// Then the first of these that accepts decides: a behaviour by its own
    /// factory identifier, an image element by the element or image-element
    /// identifier, an element by the element identifier, a light, a camera
    /// (a failed test falls through to the next that applies).
    bool canReferenceObject(const QVObjectManipulator* object) const override;
    /// The picker reference's copy, then, from a tracker reference, its
    /// allowsSameSceneNode.
    bool copy(const QVChannelBase* other) override;
    using QVChanObjectRefWithPicker::copy;

    void setAllowsSameSceneNode(bool allows) { _allowsSameSceneNode = allows; }
    bool getAllowsSameSceneNode() const { return _allowsSameSceneNode; }

private:
    void acceptOwnTypes();
    void takeSameSceneNode(const QVChannelBase* other);

    bool _allowsSameSceneNode = false;
};
