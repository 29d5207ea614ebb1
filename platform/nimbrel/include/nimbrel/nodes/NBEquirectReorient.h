#pragma once

#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBVec.h>

/// An equirectangular image (input 0 over (0, 0, texW, texH)) turned on the
/// sphere. Output pixel (x, y): position ((x + 0.5) / outPTX, (y + 0.5) /
/// outPTY) with the inverse output pixel transform, longitude
/// pos.x / texW 2 pi - pi, latitude pi / 2 - pos.y / texH pi, direction
/// d = (cos lat sin lon, sin lat, cos lat cos lon); the rotation with
/// columns col0..col2 turns it; the turned direction's longitude and
/// latitude give the input position, scaled by the input pixel transform,
/// read bilinearly, wrapping around in longitude when the wrap switch is on
/// (edge pixels held otherwise and in latitude).
class NB_EXPORT NBEquirectReorient : public NBNode {
public:
    NBEquirectReorient();
    void SetTexW(int w);
    void SetTexH(int h);
    void SetCol0(NBVec3f c);
    void SetCol1(NBVec3f c);
    void SetCol2(NBVec3f c);
    void SetInputPTX(float s);
    void SetInputPTY(float s);
    void SetInverseOutputPTX(float s);
    void SetInverseOutputPTY(float s);
    void SetWrapTexture(bool wrap);

    /// The input position output pixel (x, y) reads.
    void SourcePosition(int x, int y, double* u, double* v) const;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBEquirectReorient"; }
    int GetTexW() const { return _w; }
    int GetTexH() const { return _h; }
    const NBVec3f* GetColumns() const { return _col; }
    bool GetWrapTexture() const { return _wrap; }
    float GetInputPTX() const { return _inPTX; }
    float GetInputPTY() const { return _inPTY; }
    float GetInverseOutputPTX() const { return _invOutPTX; }
    float GetInverseOutputPTY() const { return _invOutPTY; }

private:
    int _w = 0;
    int _h = 0;
    NBVec3f _col[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float _inPTX = 1.0f;
    float _inPTY = 1.0f;
    float _invOutPTX = 1.0f;
    float _invOutPTY = 1.0f;
    bool _wrap = true;
};

/// Reads an equirectangular image (width x height pixels from (0, 0)) at a
/// direction, bilinearly, wrapping in longitude and holding the poles' rows.
NB_EXPORT NBVec4f NBSampleEquirect(const struct NBTile& tile, int input, int width, int height, double dx, double dy,
                                   double dz, bool wrap);
