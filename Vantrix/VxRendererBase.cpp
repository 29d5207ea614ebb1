/*
 * Keeps shares of one scene and one camera and hands work on to them: printing goes to the camera
 * and then the scene, caster adjustment to the textures of the scene's geodes. The raw-pointer
 * setters wrap their argument and call the virtual overload, so a subclass that overrides that one
 * sees both routes.
 */
#include <Vantrix/VxRendererBase.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
#include <Vantrix/VxSceneIterator.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWException.h>

#include <ostream>


VxRendererBase::VxRendererBase() = default;
VxRendererBase::VxRendererBase(const VxRendererBase& other)
    : KWShared_base(), VxImageSource(other), scene(other.scene), camera(other.camera)
{
}
VxRendererBase::~VxRendererBase() = default;

void VxRendererBase::setScene(const KWPtr<VxSceneObject>& s)
{
    scene = s;
}

void VxRendererBase::setScene(VxSceneObject* s)
{
    setScene(KWPtr<VxSceneObject>(s));
}

void VxRendererBase::setCamera(const KWPtr<VxCamera>& c)
{
    camera = c;
}

void VxRendererBase::setCamera(VxCamera* c)
{
    setCamera(KWPtr<VxCamera>(c));
}

int VxRendererBase::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

void VxRendererBase::print(std::ostream& os, int indent) const
{
    if (camera)
        camera->print(os, indent);
    else
        os << "Active camera\n";
    // The camera part is already in the stream when this throws.
    if (!scene)
        throw_KWNullPointerException(false);
    scene->print(os, indent);
}

void VxRendererBase::adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode, KWMatrix44Tmpl<double>& m,
                                              VxPolygon& polygon, KWRect<double>& bounds)
{
    // The same matrix, polygon and bounds go to each texture in turn, so later ones see earlier
    // changes.
    for (VxSceneIterator<VxGeode, VxSceneIteratorAlways> it(scene); it; ++it) {
        if (VxImageSource* texture = it->texture().get())
            texture->adjustCasterLocalToWorld(light, geode, m, polygon, bounds);
    }
}
