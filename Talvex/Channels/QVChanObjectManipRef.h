#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannel.h>

#include <cstdint>

class QVObjectManipulator;

/// A reference to another object of the project (scene node, behaviour, effect...):
/// the channel's value is the object ID of the target, 0 for none.
class QV_EXPORT QVChanObjectManipRef : public QVChannel {
public:
    /// No parent folder, flags 0.
    QVChanObjectManipRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other`, appended to `parent` unless it is null.
    QVChanObjectManipRef(const QVChanObjectManipRef& other, QVChannelFolder* parent);
    ~QVChanObjectManipRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;

    /// The target's object ID: the value at time zero.
    std::uint32_t getObjectID() const;
    /// Whether the channel may point at `object`: not null, in the same
    /// scene as the channel's owner (both without one counts as the same),
    /// and, with an owner, allowed by it (canChanRefBeSetTo).
    virtual bool canReferenceObject(const QVObjectManipulator* object) const;
};
