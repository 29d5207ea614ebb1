#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The in-between frame of two frames by weight: A·(1 − w.a) + B·w per
/// lane, with input 0 the earlier frame A, input 1 the later frame B and
/// parameter 0 the weight w (default (1, 1, 1, 1)). With w = (t, t, t, t)
/// that is (1 − t)·A + t·B.
///
/// The program reads w as program parameter 0, as every other parameter is
/// passed, so the GL and tile paths blend alike.
class QV_EXPORT NbcRetimeBlend : public NBGeneratedNode {
public:
    NbcRetimeBlend();
    ~NbcRetimeBlend() override;
    const char* GetClassName() const override { return "NbcRetimeBlend"; }
    const char* GetGLSLText() const override;
    /// 0 for property 20; the base's answer otherwise.
    unsigned GetProperty(int property) override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
