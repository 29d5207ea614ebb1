#pragma once

#include <Talvex/RenderEngine/Nodes/NbcWrapNode.h>

/// Tiles its input (a picture) across the plane, repeated: u − size·floor(u / size)
/// (see NbcWrapNode for the parameters).
class QV_EXPORT NbcWrapRepeat : public NbcWrapNode {
public:
    NbcWrapRepeat();
    ~NbcWrapRepeat() override;
    const char* GetClassName() const override { return "NbcWrapRepeat"; }
    const char* GetGLSLText() const override;

    /// The fold of one coordinate u (relative to the rectangle's origin)
    /// into [0, size].
    static float Fold(float u, float size);

protected:
    float foldCoordinate(float u, float size) const override { return Fold(u, size); }
};
