#include <kernwell/KWImage.h>

KWImage::KWImage(const KWColorSpaceHandle& space) : _colorSpace(space) {}

KWImage::~KWImage() = default;

void KWImage::setColorSpace(const KWColorSpaceHandle& space)
{
    _colorSpace = space;
}
