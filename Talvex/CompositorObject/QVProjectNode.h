#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <paramlink/QVChannelBool.h>
#include <paramlink/QVChannelFolder.h>

class QVRigWidgetAspectRatio;

/// The node that stands for the project itself: the first root node of every
/// scene, what the layer list and the inspector show for the project. It
/// holds the project's build-in and build-out switches, the aspect-ratio rig
/// widget (in a hidden, unsaved folder), and, while it belongs to a scene,
/// the scene's published-parameters folder as the last child of its object
/// folder, so that published parameters can be reordered there by drag and
/// drop. It can be neither deleted nor copied by the user and takes no
/// effects or behaviours.
class QV_EXPORT QVProjectNode : public QVSceneNode {
public:
    /// The aspect-ratio folder, ID 100, and the two switches, IDs 101 and 102
    /// (on), in the object folder; a new widget with an ID above the node's.
    QVProjectNode(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy of the switches; a copy of the other's widget (a new one when it
    /// has none).
    QVProjectNode(QVProjectNode& source, std::uint32_t copyFlags);
    /// Deletes the widget.
    ~QVProjectNode() override;

    /// A new project node: through the registered project-node factory when
    /// there is one, else built directly.
    static QVProjectNode* create(const KWString& name, std::uint32_t objectID);

    /// The node part, the switches and the widget of another project node.
    /// @throws std::bad_cast when other is not a project node.
    QVSceneNode& operator=(const QVSceneNode& other) override;

    /// The project's aspect-ratio rig widget, or null.
    QVRigWidgetAspectRatio* getAspectRatioWidget() const { return _aspectRatioWidget; }
    QVChannelFolder& getAspectRatioFolder() { return _aspectRatioFolder; }
    QVChannelBool& getBuildInEnable() { return _buildInEnable; }
    QVChannelBool& getBuildOutEnable() { return _buildOutEnable; }
    bool isReading() const { return _isReading; }

    // --- Scene-node operations ---------------------------------------------------------

    bool canHaveEffects() override;
    bool canHaveBehaviors() override;
    bool canDelete() const override;
    bool canCopy() const override;
    /// The widget's element first, then the node's body.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// Drops the widget: the file brings the project's own.
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// A "scenenode" child is the widget.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    void didFinishLoadingIntoScene() override;
    void didFinishLoadingIntoPlexaEffect() override;
    /// Lists the scene's published-parameters folder last in the object
    /// folder and registers the widget.
    void didAddToScene(QVScene* scene) override;
    /// Takes the published-parameters folder out of the object folder (the
    /// scene owns it) and, unless reading, unregisters the widget.
    void willRemoveFromScene(QVScene* scene) override;
    /// Gives the widget an ID above the node's.
    void didCreateCopyForCopyOnWrite() override;

    // --- Reordering published parameters ---------------------------------------------------

    /// Move (2) for a channel inside the published-parameters folder.
    std::uint32_t getSourceOperationMask(QVChannelBase* channel, bool flag) override;
    /// A published channel may go before or after another one, or onto a
    /// folder that is not a compound channel, never onto or into itself.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed, std::uint32_t* operation,
                   std::uint32_t* position, std::uint32_t itemCount) override;
    bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a,
                                 std::uint32_t b) override;
    /// Records the publish settings for undo, then moves the channel
    /// (position in op2: 1 onto, 2 before, 3 after the target).
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t op1, std::uint32_t op2,
                              std::uint32_t op3, std::uint32_t flags, const CMTime& t) override;

private:
    /// A new widget, named and numbered from the counter, first in the
    /// aspect-ratio folder and owned by this node.
    void createWidget();
    /// Puts the widget's root first in the aspect-ratio folder and makes this
    /// node its owner.
    void adoptWidget();
    /// Unregisters and deletes the widget.
    void dropWidget();
    /// The scene's published-parameters folder, or null.
    QVChannelFolder* publishedFolder() const;
    /// Whether channel lies inside the published-parameters folder.
    bool isPublishedChannel(const QVChannelBase* channel) const;

    QVRigWidgetAspectRatio* _aspectRatioWidget = nullptr;
    QVChannelFolder _aspectRatioFolder;
    QVChannelBool _buildInEnable;
    QVChannelBool _buildOutEnable;
    bool _isReading = false;
};
