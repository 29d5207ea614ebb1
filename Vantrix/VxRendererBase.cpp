#include <Vantrix/VxRendererBase.h>

#include <Vantrix/VxCamera.h>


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
