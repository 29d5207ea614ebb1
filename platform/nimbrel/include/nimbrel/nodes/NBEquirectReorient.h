#pragma once

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBVec.h>

/// An equirectangular image of texW x texH turned on the sphere. Output pixel
/// (x, y): position pos = rows 0 and 1 of the inverse output pixel transform
/// applied to (x + 0.5, y + 0.5, 0, 1), longitude pos.x / texW 2 pi - pi,
/// latitude pi / 2 - pos.y / texH pi, direction d = (cos lat sin lon, sin lat,
/// cos lat cos lon); the rotation with columns col0..col2 turns it; the
/// turned direction's longitude and latitude give the position in the image,
/// and rows 0 and 1 of the input pixel transform take it to input 0's pixels.
/// Input 0 covers the image's rectangle under the input pixel transform (the
/// input extent); it is read bilinearly, wrapping around that extent in
/// longitude when the wrap switch is on (edge pixels held otherwise and in
/// latitude). Rows default to the identity's.
class NB_EXPORT NBEquirectReorient : public NBNode {
public:
    NBEquirectReorient();
    void SetTexW(int w);
    void SetTexH(int h);
    void SetCol0(NBVec3f c);
    void SetCol1(NBVec3f c);
    void SetCol2(NBVec3f c);
    /// Rows 0 and 1 of the input pixel transform, (m0, m1, m2, m3) each.
    void SetInputPTX(NBVec4f row);
    void SetInputPTY(NBVec4f row);
    /// Rows 0 and 1 of the inverse of the output pixel transform.
    void SetInverseOutputPTX(NBVec4f row);
    void SetInverseOutputPTY(NBVec4f row);
    void SetWrapTexture(bool wrap);

    /// The input position output pixel (x, y) reads.
    void SourcePosition(int x, int y, double* u, double* v) const;
    /// Input 0's pixels holding the image: the image's rectangle under the
    /// input pixel transform, rounded to whole pixels.
    NBRect InputExtent() const;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBEquirectReorient"; }
    int GetTexW() const { return _w; }
    int GetTexH() const { return _h; }
    const NBVec3f* GetColumns() const { return _col; }
    bool GetWrapTexture() const { return _wrap; }
    NBVec4f GetInputPTX() const { return _inPTX; }
    NBVec4f GetInputPTY() const { return _inPTY; }
    NBVec4f GetInverseOutputPTX() const { return _invOutPTX; }
    NBVec4f GetInverseOutputPTY() const { return _invOutPTY; }

private:
    int _w = 0;
    int _h = 0;
    NBVec3f _col[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    NBVec4f _inPTX{1, 0, 0, 0};
    NBVec4f _inPTY{0, 1, 0, 0};
    NBVec4f _invOutPTX{1, 0, 0, 0};
    NBVec4f _invOutPTY{0, 1, 0, 0};
    bool _wrap = true;
};

/// Reads an equirectangular image (width x height pixels from (0, 0)) at a
/// direction, bilinearly, wrapping in longitude and holding the poles' rows.
NB_EXPORT NBVec4f NBSampleEquirect(const struct NBTile& tile, int input, int width, int height, double dx, double dy,
                                   double dz, bool wrap);
