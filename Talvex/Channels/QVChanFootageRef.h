#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <cstdint>

class QVFootage;

/// A scene-node reference restricted to footage items.
///
/// Everything else is the scene-node reference's: the value at time zero, the
/// dependency edge, the self and cycle tests, the file element.
class QV_EXPORT QVChanFootageRef : public QVChanSceneNodeRef {
public:
    /// With the scene-node reference's factory.
    QVChanFootageRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanFootageRef(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                     std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanFootageRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of any scene-node reference, appended to `parent` unless it is
    /// null; adds the copied target's edge for the copy's owner.
    QVChanFootageRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanFootageRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// Refuses what is not footage, and footage without layers while image
    /// layers are required, then asks the scene-node reference.
    bool canReferenceObject(const QVObjectManipulator* object) const override;

    /// Only footage with image layers (a layer count that is not 0) is
    /// accepted. Off unless set; copies of the reference keep it.
    bool getRequiresImageLayers() const { return _requiresImageLayers; }
    void setRequiresImageLayers(bool on) { _requiresImageLayers = on; }

    /// The target when it is a QVFootage, else null.
    QVFootage* getFootage() const;
    /// setNode with the QVFootage (0 for null).
    void setFootage(QVFootage* node);

private:
    bool _requiresImageLayers = false;
};
