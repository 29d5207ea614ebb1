#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWPtr.h>
#include <kernwell/KWVector3.h>

class VxSceneInstance;

/// The result of a cast into a subject, a scene object, a group or a mesh.
class VX_EXPORT VxRayHit {
public:
    /// False when nothing was hit.
    bool hit = false;
    /// From the ray's origin to the hit point, in the space of the ray given
    /// to the outermost cast.
    double distance = 0;
    /// The hit point in that space.
    KWVector3<double> point;
    /// The path from the root to the object hit.
    KWPtr<VxSceneInstance> instance;

    VxRayHit();
    VxRayHit(const VxRayHit& other);
    VxRayHit& operator=(const VxRayHit& other);
    ~VxRayHit();
};
