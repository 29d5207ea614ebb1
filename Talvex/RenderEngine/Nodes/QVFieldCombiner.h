#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBRef.h>

class NBNode;

/// How the scene renderer joins the two field renders of an interlaced
/// frame. The combiner shows input 0 on odd rows and input 1 on even rows;
/// the field mode and the parity of the output height choose which render
/// goes where: with an even height, mode 1 puts the first field on input 0
/// and the second on input 1, mode 2 the reverse; an odd height swaps both.
class QV_EXPORT QVFieldCombiner {
public:
    struct Inputs {
        int first;  ///< the combiner input of the field rendered first
        int second; ///< the combiner input of the field rendered second
    };

    /// The inputs of the two fields for field mode 1 or 2 (any other mode
    /// is taken as 1).
    static Inputs inputsFor(int fieldMode, long long outputHeight);

    /// The combining node over the two field renders: `NbcCombineFields`
    /// for half-height fields, else `NbcCombineFullHeightFields`.
    static NBRef<NBNode> combine(NBNode* firstField, NBNode* secondField, int fieldMode, long long outputHeight,
                                 bool halfHeightFields);
};
