/*
 * Describes a gradient laid over the sphere of view directions and builds the node that draws it.
 * setRadial() and setLinear() both reduce their shape to an axis and two angles, which
 * getNimbrel() hands to the node with a matrix from pixels to rays. Until one of them is called
 * the axis is the zero vector and both angles are 0.
 */
#include <Vantrix/VxGradientSphere.h>

#include <Vantrix/VxNimbrel.h>
#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxNbGradientSphere.h>
#include <Vantrix/VxRenderParameters.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>

#include <algorithm>
#include <cmath>

VxGradientSphere::VxGradientSphere(const NBRef<NBNode>& g) : gradient(g) {}
VxGradientSphere::~VxGradientSphere() = default;

int VxGradientSphere::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

KWVector3<double> VxGradientSphere::sphereDirection(const KWVector2<double>& point)
{
    // Rotations of half-angle quaternions: by b about x, then by a about y.
    const KWQuat<double> aboutX(std::cos(point.y / 2.0), std::sin(point.y / 2.0), 0.0, 0.0);
    const KWQuat<double> aboutY(std::cos(point.x / 2.0), 0.0, std::sin(point.x / 2.0), 0.0);
    KWMatrix44Tmpl<double> m;
    m.leftRotate(aboutX);
    m.leftRotate(aboutY);
    return m.transform(KWVector3<double>(0.0, 0.0, -1.0));
}

void VxGradientSphere::setRadial(const KWVector2<double>& centre, double radius)
{
    axis = sphereDirection(centre);
    startAngle = 0.0;
    endAngle = radius;
}

void VxGradientSphere::setLinear(const KWVector2<double>& a, const KWVector2<double>& b)
{
    const KWVector3<double> d0 = sphereDirection(a);
    const KWVector3<double> d1 = sphereDirection(b);
    // The axis points from b's direction towards a's, so the angle from it grows from a to b. For
    // directions 90 degrees apart the length is sqrt(2) and the dot products are +0.707 and
    // -0.707, giving angles of pi / 4 and 3 pi / 4.
    KWVector3<double> d(d0.x - d1.x, d0.y - d1.y, d0.z - d1.z);
    double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Coinciding points would divide by almost zero. With length 1 the axis stays near zero and
    // both angles come out at about pi / 2.
    if (length < 1e-7)
        length = 1.0;
    axis = KWVector3<double>(d.x / length, d.y / length, d.z / length);
    auto angle = [this](const KWVector3<double>& v) {
        // Rounding can push the dot product slightly past 1, where acos would return NaN.
        return std::acos(std::clamp(v.x * axis.x + v.y * axis.y + v.z * axis.z, -1.0, 1.0));
    };
    startAngle = angle(d0);
    endAngle = angle(d1);
}

NBRef<NBNode> VxGradientSphere::getNimbrel(VxAgent& agent)
{
    const VxRenderParameters* parameters = agent.renderParameters;
    if (!parameters || !parameters->camera)
        return NBRef<NBNode>();
    const KWMatrix44Tmpl<double> f = agent.getImageToFilmTransform() * agent.getInversePixelTransform();
    KWMatrix44Tmpl<double> r;
    parameters->camera->rayMatrix(r);
    // Only directions matter here, so the translation and bottom row are reset: the gradient turns
    // with the object but does not shift when it moves.
    KWMatrix44Tmpl<double> w = agent.getObjectToWorldTransform();
    for (int i = 0; i < 3; ++i)
        w(i, 3) = 0.0;
    w(3, 0) = w(3, 1) = w(3, 2) = 0.0;
    w(3, 3) = 1.0;
    KWMatrix44Tmpl<double> wInverse;
    if (!wInverse.invert(w, 0.0))
        return NBRef<NBNode>();
    // Applied from right to left: pixel to film, film to world ray, then world to the object's own
    // axes, in which `axis` is given.
    const KWMatrix44Tmpl<double> m = wInverse * r * f;
    NBRef<VxNbGradientSphere> node = NBMakeRef<VxNbGradientSphere>();
    for (int i = 0; i < 3; ++i)
        node->SetParameter(i, static_cast<float>(m(i, 0)), static_cast<float>(m(i, 1)), static_cast<float>(m(i, 2)),
                           static_cast<float>(m(i, 3)));
    node->SetParameter(3, static_cast<float>(axis.x), static_cast<float>(axis.y), static_cast<float>(axis.z), 0.0f);
    node->SetParameter(4, static_cast<float>(startAngle), static_cast<float>(endAngle), 0.0f, 0.0f);
    node->SetInput(0, gradient);
    return node;
}
