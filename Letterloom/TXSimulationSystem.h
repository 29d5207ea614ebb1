#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Behaviors/QVSimulatedSystem.h>
#include <Talvex/Behaviors/QVSystemSimulator.h>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

class KWSerializerWriteStream;
class QVRenderParams;
class QVScene;
class QVSceneNode;
class TXSimulationObject;
class TXTextLayout;

/// A text layer's characters as a many-body system: simulation behaviours
/// (gravity, attractors, collisions and the like) on a text layer act on
/// every base character through this system and its simulator. Every text
/// layer holds one, made and destroyed with it. The system answers the
/// simulator (which behaviours apply, where the bodies start, the layer's
/// transform, the first frame) and forwards state requests, hashes, scene
/// membership and notifications to it.
///
/// The layer's simulation behaviours are those on its root channel, then
/// those on each child channel that is an object root; the layer's own
/// built-in motion-to-forces behaviour is never something to simulate.
///
/// Threads and locks: every way into the simulator takes the layer's lock
/// first, then the simulator's own (the layout pass already holds the layer
/// lock when it asks for states), so the lock order is one. The bodies
/// change only inside simAddObjects, which the simulator calls under its
/// state lock while computing a state.
class TX_EXPORT TXSimulationSystem : public QVSimulatedSystem {
public:
    explicit TXSimulationSystem(TXTextLayout* layer);
    /// Flushes the simulator's cache, releases the bodies, then destroys the
    /// simulator.
    ~TXSimulationSystem() override;
    TXSimulationSystem(const TXSimulationSystem&) = delete;
    TXSimulationSystem& operator=(const TXSimulationSystem&) = delete;

    QVSystemSimulator* getSystemSimulator() override;
    void simGetForceBehaviors(std::vector<QVSimulationBehavior*>& list, const CMTime& t) override;
    void simGetCollisionBehaviors(std::vector<QVSimulationBehavior*>& list, const CMTime& t) override;
    bool simAnyCollisionBehaviors() override;
    void simGetAllBehaviors(std::vector<QVSimulationBehavior*>& list) override;
    bool simAnythingToSimulate() override;
    /// The behaviours whose state moves the layer's glyphs, in source order:
    /// those of the layer's own root that act on others, are enabled and
    /// are not the layer's built-in one, then those of the child roots that
    /// act on others and are enabled.
    void simGetBehaviorsAffectingLayout(std::vector<QVSimulationBehavior*>& list);
    /// True when the layer or an ancestor, a link behaviour's source on
    /// them, or a node a simulation behaviour refers to is in `ids`.
    bool simDoesDependOnSceneNodes(std::set<std::uint32_t>& ids) override;
    QVTransformNode* simGetTransformNode() override;
    void simGetTransformMatrix(QVSystemSimulator* simulator, KWMatrix44Tmpl<double>* out, const CMTime& t) override;
    void simGetInvTransformMatrix(QVSystemSimulator* simulator, KWMatrix44Tmpl<double>* out,
                                  const CMTime& t) override;
    double simGetScenePixelAspectRatio() override;
    CMTime simGetSceneFrameDuration() override;
    /// The start of the layer's extent, or the earlier start of a reflexive
    /// behaviour with a positive duration.
    CMTime simGetFirstFrame(const CMTime& t) override;
    /// At the first frame, or whenever the layer has a relayout pending: one
    /// body per composed character, placed where its base glyph stands in
    /// the scene; otherwise nothing.
    int simAddObjects(QVSystemSimulator* simulator, QVSimStateArray& array, double dt) override;

    // --- Forwarded to the simulator (the layer's lock first) ----------------------------------

    void getState(const CMTime& t, QVSimStateArrayHandle* out, bool* isNew);
    void didAddToScene(QVScene* scene);
    void willRemoveFromScene(QVScene* scene);
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& objects, QVSceneNode* node);
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& objects,
                          QVSceneNode* node);
    void notify(unsigned int flags);

    TXTextLayout* getLayer() const { return _layer; }
    /// How many bodies the system holds now.
    std::size_t getBodyCount() const { return _bodies.size(); }

private:
    // Calls `visit(behaviour, childRoot)` for each simulation behaviour of
    // the layer in source order (childRoot null for the layer's own root);
    // stops when it answers true, and answers whether it did.
    template <class Visit>
    bool forEachBehavior(Visit&& visit) const;
    void collect(std::vector<QVSimulationBehavior*>& list, const CMTime* t, int collisions);

    TXTextLayout* const _layer;
    std::unique_ptr<QVSystemSimulator> _simulator;
    std::vector<std::shared_ptr<TXSimulationObject>> _bodies;
    // Bodies given up when the text shrank: state arrays still held by a
    // caller may refer to them, so they live as long as the system.
    std::vector<std::shared_ptr<TXSimulationObject>> _released;
};
