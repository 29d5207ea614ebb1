#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompAdd.h>

/// The mask compositor's NbcMaskCompAdd: the computation is the base's; the
/// domain follows what the node can make non-zero: infinite when inverted; the coverage's when the mask is empty or at
/// zero opacity; else the union of both.
class QV_EXPORT NbMaskCompAdd : public NbcMaskCompAdd {
public:
    NbMaskCompAdd();
    ~NbMaskCompAdd() override;
    /// Input 0 answers the whole node's domain (from the domains of both
    /// inputs); other inputs the null rectangle.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The requested rectangle for inputs up to 1; null beyond.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
