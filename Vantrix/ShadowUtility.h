#pragma once

#include <Vantrix/LightShadowInfo.h>
#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>

namespace Rasterine {
class GL;
}

class VxLight;
class VxSceneObject;

/// Sets up the shadow camera of a light of a solid scene: the view and
/// projection a shadow map is drawn with (written into the current
/// context's material uniforms) and the matrices the lighting programs look
/// the map up with (in the light's `LightShadowInfo`).
class VX_EXPORT ShadowUtility {
public:
    /// The largest spread, from the mean direction to the bounds' corners,
    /// that a point light outside the bounds covers with one 2-D map (80°).
    static constexpr double kSingleMapSpread = 1.3962634015954636;

    /// Fills the info for the light (directional: an orthographic camera
    /// along its light over the bounds of the geometry; spot: a perspective
    /// camera of its outer cone; point: one map when the geometry lies
    /// within 80° of one direction from outside it, else a cube camera) and
    /// writes the shadow camera's projection, view and inverse view.
    /// @throws KWUnsupportedOperationException "not implemented yet" for a
    ///         light of another kind.
    static void setupLightCamera(Rasterine::GL& gl, VxSceneObject* scene, const VxLight& light,
                                 LightShadowInfo& info);
    /// A perspective camera at eye looking along direction with the half
    /// angle, its depth range fitted to the scene's geometry (near at least
    /// 9.8, far at most 1,020,000) and its picture cropped to where the
    /// geometry's box edges meet the cone; no crop when none does.
    static void setupSpotCamera(Rasterine::GL& gl, VxSceneObject* scene, const VxLight& light, double halfAngle,
                                const KWVector3<double>& eye, const KWVector3<double>& direction,
                                LightShadowInfo& info);
    /// The accumulated transform above the light when it is among the first
    /// eight lights below the scene, else the identity.
    static KWMatrix44Tmpl<double> getLightToWorldTransform(VxSceneObject* scene, const VxLight& light);
    /// Two axes u, v with d, u, v at right angles (u unit, v = d × u).
    static void getOrthogonalAxes(const KWVector3<double>& d, KWVector3<double>& u, KWVector3<double>& v);
    /// Writes the projection, the view and its inverse into the current
    /// context's material uniforms.
    static void setupProjectionModelView(const KWMatrix44Tmpl<double>& projection,
                                         const KWMatrix44Tmpl<double>& view);
    /// Maps −1 … 1 onto 0 … 1 in x, y and z.
    static KWMatrix44Tmpl<double> bias();
    /// The crop that makes the extent (x0, width, y0, height), in normalised
    /// device coordinates and first cut to −1 … 1, fill the picture; the
    /// identity when the cut extent has no area.
    static KWMatrix44Tmpl<double> cropFor(double x0, double width, double y0, double height);
    /// The view a cube face (0 +x, 1 −x, 2 +y, 3 −y, 4 +z, 5 −z) is drawn
    /// with from position.
    static KWMatrix44Tmpl<double> cubeFaceView(const KWVector3<double>& position, int face);
    /// Whether shadow maps are kept between renders while their lights and
    /// casters stay: false when PLEXA_KEEP_SHADOW_MAPS is "0" (every map is
    /// made again each render, to measure what keeping them saves). Read
    /// once per process.
    static bool keepsShadowMaps();
};
