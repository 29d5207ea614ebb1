#pragma once

#include <Letterloom/LetterloomExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Input 0 faded by a factor: parameter 0 = (x, y, z, w), only w is used
/// (every lane times w; a change of x, y or z alone changes nothing). All
/// zero at construction.
class TX_EXPORT NbcTXAlpha : public NBGeneratedNode {
public:
    NbcTXAlpha();
    ~NbcTXAlpha() override;
    const char* GetClassName() const override { return "NbcTXAlpha"; }
    const char* GetGLSLText() const override;
    /// The colour matrix of the node (one row an input channel, its
    /// contributions to the four output channels): w times the identity.
    static void Setup(const NBVec4f& parameter, float rows[4][4]);

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
};
