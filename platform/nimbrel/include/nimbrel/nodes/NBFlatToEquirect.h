#pragma once

#include <nimbrel/core/NBGeneratedNode.h>
#include <nimbrel/region/NBRect.h>

template <class T> class KWMatrix44Tmpl;

/// A flat image (input 0) laid on an image plane and seen from the centre
/// of a sphere, written as an equirectangular image of texW x texH.
///
/// Output pixel centre p goes through the inverse pixel transform to the
/// equirectangular position (u, v): longitude u / texW 2 pi - pi, latitude
/// pi / 2 - v / texH pi, direction d = (cos lat sin lon, sin lat, cos lat
/// cos lon). The view looks along +z before the rotation R, so the direction
/// in the view is e = R^T d. Where e.z > 1e-6 the plane at `distance` is met
/// at (X, Y) = distance (e.x, e.y) / e.z; the pixel transform's linear part
/// takes (X, -Y) into input pixels, measured from the pixel transform's
/// origin (rows count downwards while Y counts upwards). Input 0 is read
/// there bilinearly (with the node's filter mode) when the position lies in
/// its domain; elsewhere, and behind the eye, the output is transparent.
///
/// Parameters (program slots): 0, 1 rows 0 and 1 of the inverse pixel
/// transform (m00, m01, m03, 0); 2 (2 pi / texW, pi / texH, distance, 0);
/// 3..5 rows of R^T; 6 (m00, m01, m10, m11) of the pixel transform; 7 its
/// translation (m03, m13, 0, 0). Slot 8 holds the input's placement, slot 9
/// its domain (x0, y0, x1, y1), both written when the texture is bound.
class NB_EXPORT NBFlatToEquirect : public NBGeneratedNode {
public:
    NBFlatToEquirect();
    ~NBFlatToEquirect() override;

    /// Sets every parameter. `rotation`: 3 x 3, rows; `m`, `inverse`: the
    /// pixel transform and its inverse.
    void SetGeometry(int texW, int texH, float distance, const float rotation[9], const KWMatrix44Tmpl<double>& m,
                     const KWMatrix44Tmpl<double>& inverse);
    int GetTexW() const { return _texW; }
    int GetTexH() const { return _texH; }

    /// The input position that the output pixel centre (x, y) reads, with the
    /// arithmetic of the tile path; false behind the eye.
    bool SourcePosition(float x, float y, float* u, float* v) const;

    const char* GetClassName() const override { return "NBFlatToEquirect"; }
    const char* GetGLSLText() const override;
    int BindTexture(NBHandler* handler, int unit) override;
    /// The equirectangular rectangle through the pixel transform.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The input's whole domain; an unbounded one (a wrapped plane) only out
    /// to four distances from the axis.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;

protected:
    NBVec4f Shade(const NBTile& tile, const NBVec4f& p, const NBVec4f* in) const override;

private:
    int _texW = 0;
    int _texH = 0;
    NBRect _dod{};
};

/// A flat-to-equirectangular node (NBFlatToEquirect) of texW x texH: the
/// image plane at `distance`, the view turned by the upper 3 x 3 of
/// `rotation`, under the pixel transform `m` with its inverse. The two
/// floats and the flag are kept for callers that pass them (0, 0, false)
/// and change nothing. Set input 0 on the result.
NB_EXPORT NBRef<NBNode> NewEquirectProjectNode(int texW, int texH, float, float, float distance,
                                               const KWMatrix44Tmpl<double>& rotation,
                                               const KWMatrix44Tmpl<double>& m,
                                               const KWMatrix44Tmpl<double>& inverse, bool);
