/*
 * Configures a transform to sample either anisotropically or through a prefilter, not both.
 */
#include <nimbrel/fx/HFatPixel.h>

HFatPixel::HFatPixel(const NBTransform& transform, bool anisotropic) : _anisotropic(anisotropic)
{
    SetTransform(transform);
    SetFilter(0);
    if (anisotropic)
        SetAnisotropy(8.0f);
    else
        SetPreFilter(1.0f, 0);
}
