#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompReplace.h>

/// The mask compositor's NbcMaskCompReplace: the computation is the base's; the
/// domain follows what the node can make non-zero: infinite when inverted, null at zero opacity, else the mask's.
class QV_EXPORT NbMaskCompReplace : public NbcMaskCompReplace {
public:
    NbMaskCompReplace();
    ~NbMaskCompReplace() override;
    /// Input 0 answers the whole node's domain (from the domains of both
    /// inputs); other inputs the null rectangle.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The requested rectangle for inputs up to 0; null beyond.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
