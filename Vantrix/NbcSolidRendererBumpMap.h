#pragma once

#include <Vantrix/VantrixExport.h>

#include <nimbrel/core/NBGeneratedNode.h>

/// Unit normals from a height map (input 0) by a Sobel gradient of its
/// weighted luminance. Parameters: 0 the bump strength x (kept as (0, 0, x,
/// 0)); 1 x above 0 inverts the bump (kept as (−x, 0, 0, 0)); 2 the weights
/// of red, green, blue and alpha for the height.
///
/// The input is read through eight coordinate sets, each the pixel moved by
/// one of (−1, 0), (+1, 0), (0, −1), (0, +1), (−1, −1), (−1, +1), (+1, +1),
/// (+1, −1), always nearest; domain and region are the rectangle grown by
/// one pixel.
class VX_EXPORT NbcSolidRendererBumpMap : public NBGeneratedNode {
public:
    NbcSolidRendererBumpMap();
    ~NbcSolidRendererBumpMap() override;
    const char* GetClassName() const override { return "NbcSolidRendererBumpMap"; }
    const char* GetGLSLText() const override;
    int BindTexture(NBHandler* handler, int unit) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

    /// The pixel offset coordinate set k reads at.
    static void Offset(int set, int* dx, int* dy);

protected:
    NBVec4f ProgramForm(int index, const NBVec4f& v) const override;
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;
};
