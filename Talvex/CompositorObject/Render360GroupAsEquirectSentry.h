#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWPtr.h>

class QVGroup;
class QVImageNode;
class QVRenderNode;
class QVRenderParams;
class VxCamera;

/// Held around one render of a node as a source: a 360 group then renders
/// its equirectangular image. While it lives, the render state's 360 output
/// is on and the camera slot the render would look through (the active
/// camera when set, else the camera) holds a private camera with every
/// setting of the original at the render time but no rotation. The original
/// camera is never changed (other renders share it); the slot and the switch
/// come back on destruction. Anything that is not a 360 group changes
/// nothing.
class QV_EXPORT Render360GroupAsEquirectSentry {
public:
    Render360GroupAsEquirectSentry(QVGroup* group, QVRenderParams& params);
    /// The group that the node is, or none.
    Render360GroupAsEquirectSentry(QVRenderNode* node, QVRenderParams& params);
    Render360GroupAsEquirectSentry(QVImageNode* node, QVRenderParams& params);
    ~Render360GroupAsEquirectSentry();

    Render360GroupAsEquirectSentry(const Render360GroupAsEquirectSentry&) = delete;
    Render360GroupAsEquirectSentry& operator=(const Render360GroupAsEquirectSentry&) = delete;

    bool isActive() const { return _active; }

private:
    bool _active = false;
    QVRenderParams* _params = nullptr;
    bool _saved360 = false;
    /// Which slot holds the private camera: 0 none, 1 active camera, 2 camera.
    int _slot = 0;
    KWPtr<VxCamera> _original;
};
