#pragma once

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelBehaviorRoot.h>
#include <Talvex/TalvexExport.h>

#include <cmtime/KWTimeRange.h>

#include <cstdint>

class QVScene;
class QVSceneNode;

/// The base of every behaviour: an editable object, made by a behaviour
/// factory, that animates the scene node or channel it is applied to. It owns
/// its root channel folder, the behaviour root, which holds its identity
/// (object ID and name).
class QV_EXPORT QVBehavior : public QVObjectManipulator {
public:
    /// Binds the behaviour to `factory` and builds its root channel folder
    /// with `name` and `objectID`; an objectID of 0 draws the next value of
    /// the global object-ID counter.
    QVBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// A copy with the source's factory and a copy of its channel folders;
    /// with kQVCopyNewID in `copyFlags` it draws the next object ID, else it
    /// keeps the source's. The copy is initialised exactly when the source is.
    /// It has no owner node.
    QVBehavior(const QVBehavior& source, std::uint32_t copyFlags);
    ~QVBehavior() override;

    /// Run once on a freshly constructed behaviour: finishes the root
    /// channel folder.
    void finishInitializing() override;
    /// True once finishInitializing has run (on this behaviour or on the
    /// behaviour it was copied from).
    bool isInitialized() const { return _initialized; }

    QVChannelBehaviorRoot* getRootChannel() const override;
    /// The node the behaviour is applied to, or null.
    QVSceneNode* getSceneNode() override;
    /// The scene of the owner node, or null.
    QVManipulatorScene* getScene() const override;
    /// The owner node's scene as the scene class, or null.
    QVScene* getOwnerScene() const;
    QVSceneNode* getOwner() const { return _owner; }
    /// Set by the node that takes the behaviour (null when it leaves).
    void setOwner(QVSceneNode* node) { _owner = node; }

    // --- Hooks the node calls (defaults do nothing) ----------------------------

    virtual void didAddToNode(QVSceneNode* node);
    virtual void didInsert(QVSceneNode* node, QVBehavior* previous);
    virtual void willRemove();
    virtual void willDeleteObject(QVObjectManipulator* object);
    virtual void didUndoDeleteOfObject(QVObjectManipulator* object);
    virtual void didUndoLastChange();
    virtual void willDeleteChannel(QVChannelBase* channel);
    virtual void didUndoDeleteChannel(QVChannelBase* channel);
    virtual void sceneNodeDidLoad();
    virtual void didAddSceneNodeToScene(QVScene* scene);
    virtual void willRemoveSceneNodeFromScene(QVScene* scene);
    /// True here.
    virtual bool canAddToSceneNode(QVSceneNode* node);
    /// True here.
    virtual bool canReferenceBehavior(const QVObjectManipulator* object);
    /// Hooks around a reset of the behaviour's channels; empty here.
    virtual void willReset();
    virtual void reset();
    /// Sets the baking flag (the range may be widened by subclasses).
    virtual void willBake(KWTimeRange& range);
    /// Clears the baking flag.
    virtual void didBake();
    /// True here.
    virtual bool canBake();
    bool isBaking() const { return _baking; }

    /// The root channel's time extent.
    KWTimeRange getTimeExtent() const;

    // --- Project file: the "behavior" element inside its node's ----------------

    /// Starts "behavior" with the name, the ID and (not into hash streams)
    /// the factory's number in the file.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The root channel's content.
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// The behaviour's factory and those of its channels.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Every child goes to the root channel.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    QVChannelBehaviorRoot _rootChannel;
    QVSceneNode* _owner = nullptr;
    bool _initialized = false;
    bool _baking = false;
};
