/*
 * Builds the film matrices of a viewpoint camera from a stored projection once one has been set,
 * and leaves them to the base camera until then.
 */
#include <Vantrix/VxHMDCamera.h>

VxHMDCamera::VxHMDCamera()
{
    setCameraModel(kCameraModelViewpoint);
    setAngleOfView(90);
}

VxHMDCamera::~VxHMDCamera() = default;

void VxHMDCamera::setProjectionMatrix(KWMatrix44Tmpl<double>& p)
{
    _projection = p;
    _hasProjection = true;
}

KWMatrix44Tmpl<double> VxHMDCamera::localToFilmMatrix(bool respectFarDepth) const
{
    if (!_hasProjection)
        return VxCamera::localToFilmMatrix(false);
    CameraInternalParams p;
    getCameraInternalParams(p);
    // Points are column vectors, so the projection acts first and clipToFilm then carries its
    // result to film.
    KWMatrix44Tmpl<double> m = p.clipToFilm * _projection;
    if (!respectFarDepth)
        rescaleFarDepth(m);
    return m;
}

KWMatrix44Tmpl<double> VxHMDCamera::localToFilmMatrix() const { return localToFilmMatrix(true); }

KWMatrix44Tmpl<double> VxHMDCamera::localToFilmMatrixRespectFarDepth() const { return localToFilmMatrix(true); }
