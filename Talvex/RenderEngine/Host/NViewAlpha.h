#pragma once

#include <Talvex/RenderEngine/Nodes/NbcViewAlpha.h>

/// The view-alpha node of the alpha views: defined over the whole plane
/// (transparent pixels show as opaque black or white), and reading exactly
/// the rectangle asked for.
class QV_EXPORT NViewAlpha : public NbcViewAlpha {
public:
    NViewAlpha();
    ~NViewAlpha() override;
    const char* GetClassName() const override { return "NViewAlpha"; }
    /// The infinite rectangle.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The rectangle asked for.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
};
