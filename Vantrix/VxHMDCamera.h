#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWMatrix44Tmpl.h>

/// The camera of a head-mounted display: a viewpoint camera (angle of view
/// 90) whose projection the headset's driver may give directly as a matrix.
/// The projection reaches only the film matrices; every other matrix (local
/// to world, eye, clip, rays, frusta) is the camera's own. Once set, a
/// projection stays until another one is set.
class VX_EXPORT VxHMDCamera : public VxSimpleCamera {
public:
    VxHMDCamera();
    ~VxHMDCamera() override;

    /// From now on the film matrices are built from p.
    void setProjectionMatrix(KWMatrix44Tmpl<double>& p);
    bool hasProjection() const { return _hasProjection; }
    KWMatrix44Tmpl<double> getProjectionMatrix() const { return _projection; }

    /// Without a projection VxCamera's rescaled film matrix, whatever
    /// respectFarDepth says. With one, clipToFilm × projection, its depth row
    /// rescaled as VxCamera's when respectFarDepth is false.
    virtual KWMatrix44Tmpl<double> localToFilmMatrix(bool respectFarDepth) const;
    /// Both localToFilmMatrix(true).
    KWMatrix44Tmpl<double> localToFilmMatrix() const override;
    KWMatrix44Tmpl<double> localToFilmMatrixRespectFarDepth() const override;

private:
    KWMatrix44Tmpl<double> _projection;
    bool _hasProjection = false;
};
