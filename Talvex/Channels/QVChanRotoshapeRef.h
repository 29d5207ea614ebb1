#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <cstdint>

class QVRotoshape;

/// A scene-node reference restricted to shapes (masks included).
///
/// Everything else is the scene-node reference's: the value at time zero, the
/// dependency edge, the self and cycle tests, the file element.
class QV_EXPORT QVChanRotoshapeRef : public QVChanSceneNodeRef {
public:
    /// With the scene-node reference's factory.
    QVChanRotoshapeRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanRotoshapeRef(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                       std::uint64_t flags);
    QVChanRotoshapeRef(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                       std::uint64_t flags);
    QVChanRotoshapeRef(QVFactory* factory, double defaultValue, const KWString& name, QVChannelFolder* parent,
                       std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanRotoshapeRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of any scene-node reference, appended to `parent` unless it is
    /// null; adds the copied target's edge for the copy's owner.
    QVChanRotoshapeRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    /// A fresh channel of `factory` with the option flags of `other`.
    QVChanRotoshapeRef(QVFactory* factory, const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanRotoshapeRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// Refuses what is not accepted by the class, then asks the scene-node
    /// reference.
    bool canReferenceObject(const QVObjectManipulator* object) const override;

    /// The target when it is a QVRotoshape, else null.
    QVRotoshape* getRotoshape() const;
    /// setNode with the QVRotoshape (0 for null).
    void setRotoshape(QVRotoshape* node);
};
