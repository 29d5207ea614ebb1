#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/RenderEngine/Nodes/NbcMaskElem.h>

/// The mask compositor's NbcMaskElem: the computation is the base's; the
/// domain follows what the node can make non-zero: the intersection of the picture's and the coverage's (null without
/// coverage).
class QV_EXPORT NbMaskElem : public NbcMaskElem {
public:
    NbMaskElem();
    ~NbMaskElem() override;
    /// Input 0 answers the whole node's domain (from the domains of both
    /// inputs); other inputs the null rectangle.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The requested rectangle for inputs up to 1; null beyond.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
