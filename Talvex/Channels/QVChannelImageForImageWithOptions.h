#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChannelMoveableImage.h>

#include <cstdint>

class QVChannelImageWithOptions;

/// The image sub-channel of an image well (QVChannelImageWithOptions): the
/// reference to the object whose pixels the well shows. It knows its well and
/// has it adjust its frame range when the referenced object changes.
class QV_EXPORT QVChannelImageForImageWithOptions : public QVChannelMoveableImage {
public:
    /// With the class's factory; the owner is the parent folder when that is
    /// an image well.
    QVChannelImageForImageWithOptions(const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                                      std::uint64_t flags);
    /// No parent folder, flags 0, no owner (the factory's prototype).
    QVChannelImageForImageWithOptions(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` without owner, appended to `parent` unless it is null.
    QVChannelImageForImageWithOptions(const QVChannelImageForImageWithOptions& other, QVChannelFolder* parent);
    ~QVChannelImageForImageWithOptions() override;

    /// A copy without parent folder and without owner.
    QVChannelBase* clone() const override;
    /// References the object with this ID through the reference's own rules
    /// (refused targets leave the value as it was, the dependency edge moves),
    /// then has the owning well adjust its frame range.
    void setObjectID(std::uint32_t id, bool flag = false) override;

    QVChannelImageWithOptions* getOwner() const { return _owner; }
    /// Set by the well that holds the channel.
    void setOwner(QVChannelImageWithOptions* owner) { _owner = owner; }

private:
    QVChannelImageWithOptions* _owner = nullptr;
};
