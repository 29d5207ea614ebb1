#include <Vantrix/VxSolidRendererImageSource.h>

#include <Vantrix/VxCamera.h>

#include <kernwell/KWException.h>

#include <nimbrel/core/NBNode.h>

#include <ostream>

VxSolidRendererImageSource::VxSolidRendererImageSource()
{
    setImageSpace(kImageSpaceFilm);
}

VxSolidRendererImageSource::VxSolidRendererImageSource(const VxSolidRendererImageSource& other) = default;
VxSolidRendererImageSource::~VxSolidRendererImageSource() = default;

KWPtr<VxImageSource> VxSolidRendererImageSource::clone() const
{
    return KWPtr<VxImageSource>(new VxSolidRendererImageSource(*this));
}

int VxSolidRendererImageSource::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxSolidRendererImageSource::getNimbrel(VxAgent&)
{
    return NBRef<NBNode>(new NBNode());
}

uint64_t VxSolidRendererImageSource::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

bool VxSolidRendererImageSource::handlesDepthOfField()
{
    return true;
}

void VxSolidRendererImageSource::setClearColor(float r, float g, float b, float a)
{
    clearColor[0] = r;
    clearColor[1] = g;
    clearColor[2] = b;
    clearColor[3] = a;
}

void VxSolidRendererImageSource::print(std::ostream& os, int indent) const
{
    if (!scene)
        throw_KWNullPointerException(false);
    printIndent(os, indent);
    os << "----- VxSolidRendererImageSource: scene graph -----\n";
    printIndent(os, indent);
    os << "Active camera\n";
    os.flush();
}
