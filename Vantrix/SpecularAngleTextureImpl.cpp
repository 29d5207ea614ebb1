/*
 * Leaves loading and upload to the base class, changing only the arguments passed to it and the
 * two filters that makeTexture asks for.
 */
#include <Vantrix/SpecularAngleTextureImpl.h>

SpecularAngleTextureImpl::SpecularAngleTextureImpl(const KWURL& file)
    : SimpleTextureImpl(file, KWPixelFormat::kGrayHalf, KWColorSpaceHandle())
{
}

SpecularAngleTextureImpl::~SpecularAngleTextureImpl() = default;

int SpecularAngleTextureImpl::magnificationFilter() const { return 0x2600; /* NEAREST */ }

int SpecularAngleTextureImpl::minificationFilter() const { return 0x2700; /* NEAREST_MIPMAP_NEAREST */ }
