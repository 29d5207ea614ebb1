#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/CompositorObject/QVSceneNode.h>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class QVChannelFolder;
class QVDocument;
class QVDragManager;
class QVDropTargetInfo;
class QVRigWidget;

/// A rig: the root-level node that holds widgets driving many channels at
/// once, and nothing else. Its widgets are its descendants, front first; their
/// root channels sit in the "Channel Widgets" folder (ID 100) in the same
/// order. The rig owns its widgets.
class QV_EXPORT QVRig : public QVSceneNode {
public:
    static constexpr std::uint32_t kWidgetsFolderID = 100;

    QVRig(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies the widgets too, in order, unless copy flag 1 is set.
    QVRig(const QVRig& source, std::uint32_t copyFlags);
    /// Takes each widget out (and out of the scene) and deletes it.
    ~QVRig() override;

    bool canHaveEffects() override { return false; }
    bool canHaveBehaviors() override { return false; }
    bool canHaveDescendants() const override { return true; }
    bool canCopy() const override { return false; }

    /// Makes a rig named "Rig Name", places it (addToDocument), selects it
    /// and records it for undo; null when no rig can be made.
    static QVRig* AddNewRigToDocument(QVDocument* document);
    /// Places the rig at root level: right before the frontmost rig there,
    /// else as a new root node.
    void addToDocument(QVDocument* document);
    /// A named widget of `kind` (1 to 4) at the front of the rig, recorded
    /// for undo; null for another kind.
    QVRigWidget* createWidget(std::uint32_t kind);
    /// A new widget of `kind` rigging `channel`, as one undo step; the
    /// widget, or null outside a scene with a document.
    QVRigWidget* addChannelToNewWidget(QVChannelBase* channel, std::uint32_t kind);

    /// Inserts `widget` at the front.
    void addWidget(QVRigWidget* widget);
    QVChannelFolder* getWidgetsFolder() const { return _widgetsFolder; }
    /// Appends the widgets' root channels in folder order.
    void getWidgetChannels(std::vector<QVChannelBase*>& channels) const;
    /// Every widget's rigged object IDs.
    void getRiggedObjectIDs(std::set<std::uint32_t>& ids) const;
    bool hasDescendant(const QVSceneNode* node) const;

    // Only rig widgets become descendants.
    QVObjectManipulator* getDescendantAtIndex(std::uint32_t index) override;
    /// After `anchor` when it is one of the widgets, else at the front.
    void addDescendantAfter(QVSceneNode* node, QVSceneNode* anchor) override;
    /// Before `anchor` when it is one of the widgets, else at the end.
    void addDescendantBefore(QVSceneNode* node, QVSceneNode* anchor) override;
    /// Takes a widget out (not deleted); its root channel leaves the folder.
    void removeDescendant(QVSceneNode* node) override;

    /// Channels dropped on the rig make one slider rigging them all; widgets
    /// dropped on widgets reorder them.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed, std::uint32_t* operation,
                   std::uint32_t* position, std::uint32_t itemCount) override;
    bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a,
                                 std::uint32_t b) override;
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation,
                              std::uint32_t position, std::uint32_t itemCount, std::uint32_t flags,
                              const CMTime& t) override;
    /// A drop of parameters on the rig: when every entry is a channel the
    /// rig accepts, offers the drop menu's new slider, new checkbox and new
    /// pop-up items (each making one widget of its kind for all of them) and
    /// answers the operations every entry allows; 0 (the drag manager's own
    /// validation) otherwise.
    std::uint32_t overrideDragManagerValidate(QVDragManager& manager, QVPasteList& list, QVDropTargetInfo& info);
    /// The kind of widget the next channel drop makes (checkbox 1, pop-up
    /// 2, slider 3); the rig's drag test sets it back to slider.
    void setPendingWidgetKind(std::uint32_t kind) { _pendingWidgetKind = kind; }
    std::uint32_t getPendingWidgetKind() const { return _pendingWidgetKind; }

    /// The widgets as nested "scenenode" elements (those whose root channel
    /// is not marked unsaved), then the node's body.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// A "scenenode" element recreates a rig widget at the end; elements of
    /// other node classes are skipped.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    void adoptWidgetsFolder();
    /// Owner, scene registration and dirtying of a widget just placed.
    /// Joins a widget: `place` puts it into the list and its channel into
    /// the widgets folder once it is registered.
    void attachWidget(QVSceneNode* node, const std::function<void()>& place);

    /// The rig's widget whose root channel is `channel`, or null.
    QVRigWidget* widgetWithRoot(const QVChannelBase* channel) const;

    QVChannelFolder* _widgetsFolder = nullptr; // child of the root channel
    std::uint32_t _pendingWidgetKind = 3;
    bool _channelDropPending = false;
    bool _widgetDropPending = false;
    std::uint32_t _dropCounter = 0;
};
