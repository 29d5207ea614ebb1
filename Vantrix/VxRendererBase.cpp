#include <Vantrix/VxRendererBase.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGeode.h>
#include <Vantrix/VxGroup.h>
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
    if (!scene)
        throw_KWNullPointerException(false);
    scene->print(os, indent);
}

namespace {

void adjustUnder(VxSceneObject* object, const VxLight& light, const VxGeode& caster, KWMatrix44Tmpl<double>& m,
                 VxPolygon& polygon, KWRect<double>& bounds)
{
    if (!object)
        return;
    if (auto* geode = dynamic_cast<VxGeode*>(object)) {
        if (VxImageSource* texture = geode->texture().get())
            texture->adjustCasterLocalToWorld(light, caster, m, polygon, bounds);
    } else if (auto* group = dynamic_cast<VxGroup*>(object)) {
        for (int i = 0; i < group->numChildren(); ++i)
            adjustUnder(group->child(i).get(), light, caster, m, polygon, bounds);
    }
}

} // namespace

void VxRendererBase::adjustCasterLocalToWorld(const VxLight& light, const VxGeode& geode, KWMatrix44Tmpl<double>& m,
                                              VxPolygon& polygon, KWRect<double>& bounds)
{
    adjustUnder(scene.get(), light, geode, m, polygon, bounds);
}
