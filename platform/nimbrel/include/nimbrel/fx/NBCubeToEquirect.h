#pragma once

#include <nimbrel/core/NBNode.h>

/// Six cube faces made into an equirectangular image (see
/// `fx_RenderToEquirect` for the input order and the angles). Faces are
/// read bilinearly with their edge pixels held.
class NB_EXPORT NBCubeToEquirect : public NBNode {
public:
    enum Face { kRight = 0, kLeft, kTop, kBottom, kFront, kBack };

    NBCubeToEquirect(int faceSize, int width, int height, const double* rotation);
    /// The face and its pixel position (u, v in [0, size]) a direction hits.
    static int FaceOf(double dx, double dy, double dz, int faceSize, double* u, double* v);
    /// The view direction of output pixel (x, y), before the rotation.
    void Direction(int x, int y, double* dx, double* dy, double* dz) const;
    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBCubeToEquirect"; }
    int GetFaceSize() const { return _size; }
    const double* GetRotation() const { return _rotation; }

private:
    int _size;
    int _width;
    int _height;
    double _rotation[9];
};
