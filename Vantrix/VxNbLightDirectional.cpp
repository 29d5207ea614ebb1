/*
 * Reduces a directional light to one constant colour and hands it to the ambient base. The base
 * keeps the finished sum alone, so a later setColor replaces diffuse and specular together.
 */
#include <Vantrix/VxNbLightDirectional.h>

#include <Vantrix/VxNbLightMath.h>

#include <nimbrel/core/NBOptions.h>

#include <algorithm>
#include <cmath>

VxNbLightDirectional::VxNbLightDirectional(const NBRef<NBNode>& input, const KWVector3<double>& toLight, const KWVector3<double>& half,
                                           const KWWorkingColorVector& color, const KWWorkingColorVector& specularColor,
                                           double shininess, const KWVector3<double>& normal)
    : VxNbLightAmbient(input, contribution(toLight, half, color, specularColor, shininess, normal))
{
}

VxNbLightDirectional::~VxNbLightDirectional() = default;

KWWorkingColorVector VxNbLightDirectional::contribution(const KWVector3<double>& toLight, const KWVector3<double>& half,
                                                        const KWWorkingColorVector& color,
                                                        const KWWorkingColorVector& specularColor, double shininess,
                                                        const KWVector3<double>& normal)
{
    const double nl = std::max(toLight.dot(normal), 0.0);
    double spec = 0.0;
    // A grazing or averted light gets no highlight. Clamping the cosine at 0 keeps pow from a
    // negative base, which gives NaN for fractional exponents.
    if (nl > 0.0001)
        spec = static_cast<float>(std::pow(std::max(half.dot(normal), 0.0), shininess));
    KWWorkingColorVector out;
    // With color 0.5, nl 0.8, specularColor 1 and spec 0.25 this gives 0.4 + 0.125 = 0.525.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<float>(color[i] * nl + double(color[i]) * specularColor[i] * spec);
    return out;
}
