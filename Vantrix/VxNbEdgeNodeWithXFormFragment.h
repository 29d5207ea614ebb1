#pragma once

#include <Vantrix/VxNbEdgeNodeFragment.h>

/// The coverage fragment used when the rasterizer's transform is folded
/// into the drawing: it shades as the plain coverage fragment.
class VX_EXPORT VxNbEdgeNodeWithXFormFragment : public VxNbEdgeNodeFragment {
public:
    const char* GetClassName() const override { return "VxNbEdgeNodeWithXFormFragment"; }
    /// Input 0 is read through the folded transform, not at the pixel.
    bool ReadsInputAtThePixelOnly() const override { return false; }
};
