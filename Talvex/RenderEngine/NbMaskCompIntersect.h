#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompIntersect.h>

/// The mask compositor's NbcMaskCompIntersect: the computation is the base's; the
/// domain follows what the node can make non-zero: the coverage's when inverted, null at zero opacity, else the
/// intersection.
class QV_EXPORT NbMaskCompIntersect : public NbcMaskCompIntersect {
public:
    NbMaskCompIntersect();
    ~NbMaskCompIntersect() override;
    /// Input 0 answers the whole node's domain (from the domains of both
    /// inputs); other inputs the null rectangle.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The requested rectangle for inputs up to 1; null beyond.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
