/*
 * Keeps the transform's anisotropy in step with the w component of parameter 0, which starts at
 * 16.
 */
#include <nimbrel/nodes/NBAnisotropicXForm.h>

NBAnisotropicXForm::NBAnisotropicXForm()
{
    SetParameterCount(1);
    InitParameter(0, 0, 0, 0, 16);
    SetAnisotropy(16.0f);
}

int NBAnisotropicXForm::SetParameter(int index, float x, float y, float z, float w)
{
    const int changed = NBXForm::SetParameter(index, x, y, z, w);
    // Zero, negative or NaN w becomes 1.
    if (changed == 1 && index == 0)
        SetAnisotropy(w > 0.0f ? w : 1.0f);
    return changed;
}
