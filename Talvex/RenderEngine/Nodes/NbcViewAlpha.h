#pragma once

#include <Talvex/TalvexExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// The picture's alpha as an opaque grey picture: (1 − 2a)·k + a in red, green
/// and blue. Parameter 0 is (k, ignored, ignored, ignored), the inversion
/// amount: k = 0 shows alpha, k = 1 one minus alpha. Its stored form is
/// (k, k, k, 0); the values as set are kept for GetParameter.
class QV_EXPORT NbcViewAlpha : public NBGeneratedNode {
public:
    NbcViewAlpha();
    ~NbcViewAlpha() override;
    const char* GetClassName() const override { return "NbcViewAlpha"; }
    const char* GetGLSLText() const override;

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
