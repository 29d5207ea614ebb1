#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

class QVBehavior;
class QVDocument;
class QVEffect;
class QVObjectManipulator;
class QVScene;
class QVSceneNode;

/// The undo record of a structural or whole change of one scene node, by
/// kind (QVUndoKind):
/// - 0, a change of its state: keeps a copy (same ID); a swap exchanges the
///   node's channels, behaviours, effects and flags with the copy;
/// - 1, the node was added: a swap takes the node out of the scene and
///   keeps it (kind 2 then);
/// - 2, the node is about to be deleted: the record keeps the node itself
///   once it is deleted (QVSceneNode::deleteThis hands it over), with its
///   place (parent and predecessor), its links and the nodes depending on
///   it; a swap puts that same node back after its predecessor, links and
///   dependants included (kind 1 then);
/// - 3, a move to another parent or place, and 4, the same keeping the
///   node's global transform: a swap moves it back (and notes where it was);
/// - 5, a move between its parent's masks and descendants: a swap moves it
///   back into the other list.
/// Nodes are found again by ID in the recorded scene at every swap.
class QV_EXPORT QVSceneNodeUndo : public QVUndoAction {
public:
    QVSceneNodeUndo(QVSceneNode* node, int kind, const KWString& name = KWString());
    ~QVSceneNodeUndo() override;

    void Swap() override;

    /// The ID of the object just before `node` in the list that holds it (a
    /// parent's masks or descendants, or the scene's roots); 0 when it is
    /// first or in none.
    static std::uint32_t getPredecessor(QVSceneNode* node);

    /// Called by QVSceneNode::deleteThis with a node that has left its tree:
    /// when a record waits to keep it, the record takes it and true is
    /// answered (the caller must not delete it).
    static bool adoptDeletedNode(QVSceneNode* node);
    /// A node being destroyed: no record may wait for it any more.
    static void forgetNode(const QVSceneNode* node);

    /// Brackets the record of an object's change the way every object's
    /// addToUndo does: one undo group under `description` (outside temporary
    /// undo), which starts with the document's last-modified list when no
    /// group was open, then the record `make` builds, described by
    /// `description` or, when that is empty, `objectName`. Nothing without
    /// the scene's document.
    static void record(QVScene* scene, const KWString& description, const KWString& objectName,
                       const std::function<QVUndoAction*()>& make);

    int getUndoKind() const { return kind; }
    std::uint32_t getNodeID() const { return nodeID; }
    std::uint32_t getParentID() const { return parentID; }
    std::uint32_t getPredecessorID() const { return predecessorID; }
    /// The node kept while it is out of the scene (kind 2), or the copy of
    /// kind 0; else null.
    const QVSceneNode* getSaved() const { return saved.get(); }
    const std::set<std::uint32_t>& getDependants() const { return dependants; }

protected:
    /// A record whose subclass keeps the node's state itself: with
    /// copiesState false, kind 0 makes no copy of the node (the copy would
    /// carry copies of its behaviours and effects), and its swap is the
    /// subclass's swapState.
    QVSceneNodeUndo(QVSceneNode* node, int kind, const KWString& name, bool copiesState);

    /// Kind 0's swap: exchanges the node's channels, behaviours, effects and
    /// flags with the saved copy. A subclass that keeps its own state swaps
    /// that instead and leaves the node's behaviours and effects alone.
    virtual void swapState();
    /// The node of the record in its scene (null once it is gone).
    QVSceneNode* findRecordedNode() const;

    std::unique_ptr<QVSceneNode> saved;
    std::int32_t kind;
    std::uint32_t parentID = 0;
    std::uint32_t predecessorID = 0;
    std::uint32_t nodeID = 0;
    QVScene* scene = nullptr;
    std::set<std::uint32_t> dependants;

private:
    void removeAdded();
    void restoreDeleted();
    void moveBack();
    /// Waits for `node` to be deleted (see adoptDeletedNode).
    void claim(QVSceneNode* node);
    void unclaim();
    void noteLinks(QVSceneNode& node);

    QVSceneNode* _claimed = nullptr;
    std::vector<std::uint32_t> _linkedIDs;
    /// Where the node stood in each partner's list (SIZE_MAX: not listed).
    std::vector<std::size_t> _placesInPartners;
    bool _linked = false;
};

/// The undo record of a behaviour: kinds 0 (its state: a copy with the same
/// ID is exchanged with it), 1 (it was added: a swap deletes it and keeps a
/// copy), 2 (it is about to be deleted: a swap re-creates it from the copy
/// in its node after its predecessor) and 3 (it moved to another node or
/// place: a swap moves it back). Found again by ID in the current
/// document's scene.
class QV_EXPORT QVBehaviorUndo : public QVUndoAction {
public:
    QVBehaviorUndo(QVBehavior* behavior, int kind, const KWString& name = KWString());
    ~QVBehaviorUndo() override;

    void Swap() override;
    static std::uint32_t getPredecessor(QVBehavior* behavior);
    /// What a swap of a tracker behaviour's record asks of the document's
    /// windows before it posts its change: every canvas view of the window
    /// updates its onscreen controls, so that the tracker's on-screen
    /// control shows the restored tracks. The window layer sets it; unset,
    /// and for documents without a window document, nothing is asked.
    using WindowRefresh = std::function<void(QVDocument& document)>;
    static void setTrackerControlsRefresh(WindowRefresh refresh);

    int getUndoKind() const { return kind; }
    std::uint32_t getParentID() const { return parentID; }
    std::uint32_t getPredecessorID() const { return predecessorID; }
    std::uint32_t getBehaviorID() const { return objectID; }

private:
    std::unique_ptr<QVBehavior> saved;
    std::int32_t kind;
    std::uint32_t parentID = 0;
    std::uint32_t predecessorID = 0;
    std::uint32_t objectID = 0;
};

/// The undo record of an effect (filter), with the kinds of QVBehaviorUndo.
/// A swap of kind 0 gives the effect the kept parameters and version while
/// it stays in its node's effect chain.
class QV_EXPORT QVEffectUndo : public QVUndoAction {
public:
    QVEffectUndo(QVEffect* effect, int kind, const KWString& name = KWString());
    ~QVEffectUndo() override;

    void Swap() override;
    static std::uint32_t getPredecessor(QVEffect* effect);

    int getUndoKind() const { return kind; }
    std::uint32_t getParentID() const { return parentID; }
    std::uint32_t getPredecessorID() const { return predecessorID; }
    std::uint32_t getEffectID() const { return objectID; }

private:
    std::unique_ptr<QVEffect> saved;
    std::int32_t kind;
    std::uint32_t parentID = 0;
    std::uint32_t predecessorID = 0;
    std::uint32_t objectID = 0;
};
