#pragma once

#include <nimbrel/core/NBNode.h>

/// Input 1 (foreground) blended over input 0 (background).
/// Parameters: 0 = (operator, 0, 0, 0), an NBBlendOperator, default 9
/// (over); 1 = (opacity, 0, 0, 0), default 1; 2 reserved, (0, 0, 0, 0);
/// 3 = light wrap (amount, intensity, operator, opacity), set through
/// `SetLightWrapParams`, default none; 4 reserved; 5 = (blending gamma, 0, 0,
/// 0), default 1. Every pixel is `NBBlendPixel`.
///
/// Light wrap (amount and opacity above 0): the background blurred with
/// sigma = amount, times intensity, is laid over the result with the wrap's
/// operator and opacity where the foreground is opaque but its blurred alpha
/// is not: wrap = blur(bg) * intensity * fg.a * (1 - blur(fg.a)).
class NB_EXPORT NBGLBlend : public NBNode {
public:
    NBGLBlend();
    int SetParameter(int index, float x, float y, float z, float w) override;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBGLBlend"; }

    void SetLightWrapParams(float amount, float intensity, float op, float opacity);
    int GetOperator() const { return static_cast<int>(Param(0).x); }
    float GetOpacity() const { return Param(1).x; }
    float GetGamma() const { return Param(5).x; }
    NBVec4f GetLightWrap() const { return Param(3); }
    bool HasLightWrap() const { return Param(3).x > 0.0f && Param(3).w > 0.0f; }
    /// Pixels the light wrap's blur reaches (0 without light wrap).
    int GetLightWrapReach() const;
};

/// Whether an operator keeps nothing of the background outside the
/// foreground's domain or adds nothing outside the background's (stencils,
/// silhouettes, masks): the blend's domain is then the background's.
NB_EXPORT bool NBBlendKeepsBackgroundDomain(int op);
