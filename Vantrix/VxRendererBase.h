#pragma once

#include <Vantrix/VxImageSource.h>

class VxCamera;
class VxSceneObject;

/// An image source that renders a scene through a camera: the layer
/// renderer and the solid renderer's source.
class VX_EXPORT VxRendererBase : public VxImageSource {
public:
    VxRendererBase();
    VxRendererBase(const VxRendererBase& other);
    ~VxRendererBase() override;

    /// Holds a share of the scene as the world to render.
    virtual void setScene(const KWPtr<VxSceneObject>& scene);
    void setScene(VxSceneObject* scene);
    const KWPtr<VxSceneObject>& getScene() const { return scene; }
    /// Holds a share of the camera (null: the scene's active camera).
    virtual void setCamera(const KWPtr<VxCamera>& camera);
    void setCamera(VxCamera* camera);
    const KWPtr<VxCamera>& getCamera() const { return camera; }

    /// 6: any transform.
    int pixelTransformSupport(const VxRenderParameters& parameters) override;
    /// The camera (or "Active camera" when the renderer has none), then the
    /// world. Throws KWNullPointerException when there is no world.
    void print(std::ostream& os, int indent) const override;
    /// Hands the caster adjustment to the texture of every geode of the
    /// world, depth first in child order; nothing without a world.
    void adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode, KWMatrix44Tmpl<double>& m,
                                  VxPolygon& polygon, KWRect<double>& bounds) override;

protected:
    KWPtr<VxSceneObject> scene;
    KWPtr<VxCamera> camera;
};
