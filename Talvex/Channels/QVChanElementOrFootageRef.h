#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Channels/QVChanSceneNodeRef.h>

#include <cstdint>

class QVImageNode;

/// A scene-node reference to an element or a footage item used as an image
/// source: any object made by a factory of the element or the footage kind.
///
/// Everything else is the scene-node reference's: the value at time zero, the
/// dependency edge, the self and cycle tests, the file element.
class QV_EXPORT QVChanElementOrFootageRef : public QVChanSceneNodeRef {
public:
    /// With its own factory.
    QVChanElementOrFootageRef(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    QVChanElementOrFootageRef(double defaultValue, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    QVChanElementOrFootageRef(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                              std::uint64_t flags);
    QVChanElementOrFootageRef(QVFactory* factory, double defaultValue, const KWString& name, QVChannelFolder* parent,
                              std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0 (the factory's create operations).
    QVChanElementOrFootageRef(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of any scene-node reference, appended to `parent` unless it is
    /// null; adds the copied target's edge for the copy's owner.
    QVChanElementOrFootageRef(const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    /// A fresh channel of `factory` with the option flags of `other`.
    QVChanElementOrFootageRef(QVFactory* factory, const QVChanSceneNodeRef& other, QVChannelFolder* parent);
    ~QVChanElementOrFootageRef() override;

    /// A copy of the same class without parent folder.
    QVChannelBase* clone() const override;
    /// Refuses what is not accepted by the class, then asks the scene-node
    /// reference.
    bool canReferenceObject(const QVObjectManipulator* object) const override;

    /// The target seen as an image node, or null.
    QVImageNode* getImageNode() const;
    /// Points at the image node's scene node; clears the reference when the
    /// image node is not a scene node.
    void setImageNode(QVImageNode* node);
};
