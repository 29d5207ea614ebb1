#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelFolder.h>

#include <cstdint>
#include <map>

/// The container of audio tracks in the audio list: it owns its
/// descendants (audio tracks, or any scene node put here), keeps their root
/// channels in its root channel in list order, and registers them with its
/// scene while it is in one. It has no image of its own.
class QV_EXPORT QVAudioLayer : public QVSceneNode {
public:
    /// The members folder's channel ID (in the object folder, not saved).
    static constexpr std::uint32_t kMembersFolderID = 100;

    QVAudioLayer(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies every descendant through its own factory unless bit 0x1 of
    /// copyFlags is set.
    QVAudioLayer(const QVAudioLayer& source, std::uint32_t copyFlags);
    /// Deletes its descendants.
    ~QVAudioLayer() override;

    /// The scene node's assignment, then the members folder's; other must be
    /// a footage layer (std::bad_cast otherwise).
    QVSceneNode& operator=(const QVSceneNode& other) override;

    bool canHaveDescendants() const override;
    bool hasDescendants() const override;
    std::uint32_t numberOfDescendants() const override;
    /// The descendant reached after passing `index` audio tracks, or null.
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
    /// The media of every audio track among the members; the last answer,
    /// 0 without members.
    std::int64_t openMedia() override;

    /// The layer's own linked IDs, then each member's.
    void updateLinkedIDs(const std::map<std::uint32_t, std::uint32_t>& oldToNew) override;
    /// The layer's own; unless bit 0x1 of copyFlags is set, each member
    /// takes those of the member at its place in `other`.
    void copyLinkedIDs(const QVSceneNode& other, std::uint32_t copyFlags) override;
    /// The layer's own (copies made when copyFlags is not 0); unless bit
    /// 0x1 of copyFlags is set, each member with the member at its place in
    /// `source`.
    void copyLinkedObjects(QVSceneNode* source, QVPasteList* list, bool makeCopies, std::uint32_t copyFlags) override;
    /// Only audio tracks may be dragged in: moved (operation 2) when they
    /// are in a scene, copied (1) when not.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed, std::uint32_t* operation,
                   std::uint32_t* position, std::uint32_t itemCount) override;

    /// With descendants, the members' elements in list order, then the scene
    /// node's body. Members marked not saved are left out.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// The scene node's reading, then a member's element ("audioTrack", or
    /// "scenenode" by factory number) makes the member, which reads its own
    /// content.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    QVChannelFolder& getMembersFolder() { return _membersFolder; }

private:
    QVChannelFolder _membersFolder;
};
