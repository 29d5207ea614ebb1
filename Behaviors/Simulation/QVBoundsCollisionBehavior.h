#pragma once

#include <Behaviors/BehaviorsExport.h>

#include <Talvex/Behaviors/QVCollisionBehavior.h>

class KWSerializerReadStream;
class QVChannelBool;
class QVChannelDouble;
class QVChannelFolder;
class QVChannelPercent;
class QVScene;

/// Keeps its object inside a box centred on the origin, as wide and high as
/// the frame of the first scene it meets (Width and Height never follow a
/// scene again, nor after a file read). Crossing an active edge puts the
/// object back and reverses its velocity across that edge, scaled by the
/// elasticity. Elements are tested by their corners (only on axes where
/// they are smaller than the box); anything else as a point.
class BH_EXPORT QVBoundsCollisionBehavior : public QVCollisionBehavior {
public:
    QVBoundsCollisionBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    QVBoundsCollisionBehavior(QVBoundsCollisionBehavior& source, std::uint32_t copyFlags);
    ~QVBoundsCollisionBehavior() override;

    /// std::bad_cast unless other is an edge collision behaviour.
    QVBehavior& operator=(const QVBehavior& other) override;
    void didAddToNode(QVSceneNode* node) override;
    void didAddSceneNodeToScene(QVScene* scene) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Corrects next's position and velocity; *stop always ends false.
    void handleCollisions(QVTransformNode* node, QVSimulationState* previous, QVSimulationState* next, bool flag,
                          bool* stop) override;
    using QVCollisionBehavior::handleCollisions;

    /// Width and Height take the scene's frame size, the first time only.
    void copySceneDimensionsToChans(QVScene* scene);
    /// Whether node is tested by the corners of its bounds.
    static bool TestsCorners(QVTransformNode* node);

    QVChannelPercent* getElasticityChannel() const { return _elasticity; }
    QVChannelBool* getWrapChannel() const { return _wrap; }
    QVChannelFolder* getActiveEdgesFolder() const { return _activeEdges; }
    /// Edge i: 1 Left, 2 Right, 3 Top, 4 Bottom, 5 Back, 6 Front.
    QVChannelBool* getEdgeChannel(int i) const { return _edges[std::size_t(i - 1)]; }
    QVChannelDouble* getWidthChannel() const { return _width; }
    QVChannelDouble* getHeightChannel() const { return _height; }
    QVChannelDouble* getDepthChannel() const { return _depth; }
    bool hasTakenSceneSize() const { return _sceneSizeTaken; }

    static constexpr std::uint32_t kElasticityID = 500;
    static constexpr std::uint32_t kWrapID = 501;
    static constexpr std::uint32_t kActiveEdgesID = 502;
    static constexpr std::uint32_t kWidthID = 503;
    static constexpr std::uint32_t kHeightID = 504;
    static constexpr std::uint32_t kDepthID = 505;

private:
    void bindChannels();

    QVChannelPercent* _elasticity = nullptr;
    QVChannelBool* _wrap = nullptr;
    QVChannelFolder* _activeEdges = nullptr;
    QVChannelBool* _edges[6] = {};
    QVChannelDouble* _width = nullptr;
    QVChannelDouble* _height = nullptr;
    QVChannelDouble* _depth = nullptr;
    bool _sceneSizeTaken = false;
};
