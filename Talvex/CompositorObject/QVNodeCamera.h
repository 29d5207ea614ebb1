#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxSimpleCamera.h>

#include <cstdint>

class QVScene;
class QVSceneNode;

/// The camera through which a view looks at a scene node that is not a
/// camera. At rest it sits square-on at its framing position and leaves the
/// distance to the viewer's zoom and pan for that node; while the viewer
/// animates a change of view it follows the node's own transform.
class QV_EXPORT QVNodeCamera : public VxSimpleCamera {
public:
    QVNodeCamera(QVScene* scene, std::uint32_t nodeID, QVViewerState* viewerState);
    /// The same view of the same node, as the camera stands (a request's
    /// own copy, which the renderer may set switches on).
    QVNodeCamera(const QVNodeCamera&) = default;
    QVNodeCamera& operator=(const QVNodeCamera&) = delete;
    ~QVNodeCamera() override;

    bool getCrop() const override;
    /// Places the camera from its state; true.
    bool update() override;
    /// Any t other than exactly 1 starts animating; nothing else.
    void setAnimTime(double t) override;
    /// The viewed node, of any kind, or null.
    virtual QVSceneNode* getNode() const;
    /// The identifier of the viewed node (it may name no node).
    std::uint32_t getNodeID() const { return _nodeID; }

    void setIsAnimating(bool animating);
    bool isAnimatingView() const { return _animating; }
    bool isLockedToCamera() const { return _lockedToCamera; }
    const KWVector3<double>& getSavedTranslation() const { return _savedTranslation; }

    /// Frames the viewed node for a view of that size: the scene fits its
    /// content into this camera (the node isolated), and the distance found
    /// becomes the viewer's zoom and pan for the node. Nothing for a group
    /// locked to the camera.
    void fitToView(std::uint32_t viewWidth, std::uint32_t viewHeight);

    /// The first steps of framing: pixel aspect ratio 1, identity parent
    /// transform, origin and rotation. False (and nothing done) for a group
    /// locked to the camera.
    bool prepareForFitToView();
    /// The last steps of framing, once the scene has placed the camera:
    /// the framing distance becomes the viewer's zoom and pan for the node
    /// and the camera comes back to its rest placement.
    void finishFitToView(double viewWidth, double viewHeight);

    /// Zoom f / (z + f), at most 1 (NaN or negative: 1), and the pan that
    /// centres a scene frame of that zoom in the view.
    static void storePanZoom(QVViewerState::PanZoom& record, double focalDistance, double z, double viewWidth,
                             double viewHeight, double sceneWidth, double sceneHeight);

private:
    QVScene* _scene = nullptr;
    std::uint32_t _nodeID = 0;
    QVViewerState* _viewerState = nullptr;
    bool _animating = false;
    KWVector3<double> _savedTranslation{0, 0, 0};
    bool _lockedToCamera = false;
};
