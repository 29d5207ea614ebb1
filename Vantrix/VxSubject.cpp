/*
 * Derives the normal matrix and the world box from what subclasses supply; results are built in
 * locals, so the caller's output is written once, at the end.
 */
#include <Vantrix/VxSubject.h>

VxSubject::~VxSubject() = default;

void VxSubject::worldInvTransposeMatrix(KWMatrix44Tmpl<double>& m) const
{
    KWMatrix44Tmpl<double> world;
    worldMatrix(world);
    KWMatrix44Tmpl<double> inverse;
    inverse.invert(world, 0);
    inverse.transpose();
    m = inverse;
}

void VxSubject::worldBoundingBox(KWBox<double>& box) const
{
    KWBox<double> local;
    localBoundingBox(local);
    KWMatrix44Tmpl<double> world;
    worldMatrix(world);
    box = local.isEmpty() ? KWBox<double>() : local.transformedBox(world);
}
