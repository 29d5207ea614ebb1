#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskCompFirstPass.h>

/// The mask compositor's NbcMaskCompFirstPass: the computation is the base's; the
/// domain follows what the node can make non-zero: mode value (rounded) outside 0–3: empty; modes 0, 2, 3: infinite when
/// inverted, null at zero opacity, else the mask's; mode 1: the mask's
/// when inverted, else infinite.
class QV_EXPORT NbMaskCompFirstPass : public NbcMaskCompFirstPass {
public:
    NbMaskCompFirstPass();
    ~NbMaskCompFirstPass() override;
    /// Input 0 answers the whole node's domain (from the domains of both
    /// inputs); other inputs the null rectangle.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The requested rectangle for inputs up to 0; null beyond.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
