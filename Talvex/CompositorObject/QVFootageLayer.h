#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelFolder.h>

/// The container of the media items in the media list: it owns its
/// descendants (footage items, or any scene node put here), keeps their root
/// channels in its root channel in list order, and registers them with its
/// scene while it is in one. It has no image of its own.
class QV_EXPORT QVFootageLayer : public QVSceneNode {
public:
    /// The members folder's channel ID (in the object folder, not saved).
    static constexpr std::uint32_t kMembersFolderID = 100;

    QVFootageLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies every descendant through its own factory unless bit 0x1 of
    /// copyFlags is set.
    QVFootageLayer(const QVFootageLayer& source, std::uint32_t copyFlags);
    /// Deletes its descendants.
    ~QVFootageLayer() override;

    /// The scene node's assignment, then the members folder's; other must be
    /// a footage layer (std::bad_cast otherwise).
    QVSceneNode& operator=(const QVSceneNode& other) override;

    bool canHaveDescendants() const override;
    bool hasDescendants() const override;
    std::uint32_t numberOfDescendants() const override;
    /// The descendant reached after passing `index` footage items, or null.
    QVObjectManipulator* getDescendantAtIndex(std::uint32_t index) override;
    /// After the sibling when it is a member, else first; its root channel
    /// after the sibling's, or first without a sibling.
    void addDescendantAfter(QVSceneNode* node, QVSceneNode* sibling) override;
    /// Before the sibling when it is a member, else last; its root channel
    /// before the sibling's, or last without a sibling.
    void addDescendantBefore(QVSceneNode* node, QVSceneNode* sibling) override;
    /// Hands a member back to the caller (not deleted); the node's root
    /// channel leaves the layer's root channel in any case.
    void removeDescendant(QVSceneNode* node) override;
    /// The duration of the layer's own time extent.
    CMTime getNaturalDuration() override;

    /// With descendants, the members' elements in list order, then the scene
    /// node's body. A member marked not saved is reported on the standard error
    /// stream and written all the same.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// The scene node's reading, then a member's element ("clip", or
    /// "scenenode" by factory number) makes the member, which reads its own
    /// content.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    QVChannelFolder& getMembersFolder() { return _membersFolder; }

private:
    QVChannelFolder _membersFolder;
};
