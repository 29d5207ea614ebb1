#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <cstdint>

class QVElement;

/// A scene-node reference restricted to elements.
///
/// Everything else is the scene-node reference's: the value at time zero, the
/// dependency edge, the self and cycle tests, the file element.
class QV_EXPORT QVChanElementRef : public QVChanSceneNodeRef {
public:
    /// With the scene-node reference's factory.
    QVChanElementRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanElementRef(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                     std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanElementRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of any scene-node reference, appended to `parent` unless it is
    /// null; adds the copied target's edge for the copy's owner.
    QVChanElementRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanElementRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// Refuses what is not accepted by the class, then asks the scene-node
    /// reference.
    bool canReferenceObject(const QVObjectManipulator* object) const override;

    /// The target when it is a QVElement, else null.
    QVElement* getElement() const;
    /// setNode with the QVElement (0 for null).
    void setElement(QVElement* node);
};
