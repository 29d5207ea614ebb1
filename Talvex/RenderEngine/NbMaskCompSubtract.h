#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompSubtract.h>

/// The mask compositor's NbcMaskCompSubtract: the computation is the base's; the
/// domain follows what the node can make non-zero: the coverage's unless the mask is inverted and not empty, then the
/// union.
class QV_EXPORT NbMaskCompSubtract : public NbcMaskCompSubtract {
public:
    NbMaskCompSubtract();
    ~NbMaskCompSubtract() override;
    /// Input 0 answers the whole node's domain (from the domains of both
    /// inputs); other inputs the null rectangle.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The requested rectangle for inputs up to 1; null beyond.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
