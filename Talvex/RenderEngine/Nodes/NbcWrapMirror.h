#pragma once

#include <Talvex/RenderEngine/Nodes/NbcWrapNode.h>

/// Tiles its input (a picture) across the plane, mirrored: period twice the size, reflected
/// (see NbcWrapNode for the parameters).
class QV_EXPORT NbcWrapMirror : public NbcWrapNode {
public:
    NbcWrapMirror();
    ~NbcWrapMirror() override;
    const char* GetClassName() const override { return "NbcWrapMirror"; }
    const char* GetGLSLText() const override;

    /// The fold of one coordinate u (relative to the rectangle's origin)
    /// into [0, size].
    static float Fold(float u, float size);

protected:
    float foldCoordinate(float u, float size) const override { return Fold(u, size); }
};
