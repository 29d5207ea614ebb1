#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/ShadowCubeMap.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWWorkingColorVector.h>

#include <nimbrel/core/NBRef.h>

#include <cstdint>
#include <vector>

class NBNode;
class VxMaterialProperties;
template <class T> class KWVector4;
#include <kernwell/KWVector2.h>

/// A light of the scene as the renderer sees it, copied by value into light
/// sets. Lights answer no hit in a cast; their box is their position. The
/// placement matrix is the scene object's `transform`.
class VX_EXPORT VxLight : public VxSceneObject {
public:
    enum Type : std::int32_t {
        kAmbient = 0,
        kDirectional = 1,
        kPoint = 2,
        kSpot = 3,
        kUnset = 100,
    };

    /// What a lit surface hands to each of its lights: the image being lit,
    /// its material and the matrices that place its pixels in the world and
    /// in the lighting (eye) space. The pointers are borrowed for the build.
    struct NodeParams {
        NBRef<NBNode> input;
        const VxMaterialProperties* material = nullptr;
        /// Unit surface normal in eye space.
        const KWVector3<double>* normal = nullptr;
        /// The viewer: a position (w 1) or a direction towards it (w 0).
        const KWVector4<double>* eyePosition = nullptr;
        const KWMatrix44Tmpl<double>* worldToEye = nullptr;
        const KWMatrix44Tmpl<double>* screenToEye = nullptr;
        const KWMatrix44Tmpl<double>* screenToWorld = nullptr;
        const KWMatrix44Tmpl<double>* screenToWorldScaled = nullptr;
        const KWMatrix44Tmpl<double>* worldToScreen = nullptr;
        const KWMatrix44Tmpl<double>* worldToObject = nullptr;
        const KWMatrix44Tmpl<double>* objectToWorld = nullptr;
        const KWMatrix44Tmpl<double>* objectToScreenBlur = nullptr;
        /// x, y, width, height in pixels.
        const double* roi = nullptr;
        double normalSign = 1;
        double farPlane = 0;
        double scale = 1;
    };

    VxLight();
    VxLight(const VxLight& other);
    /// Copies every setting; a copy casts shadows only when the source does
    /// and is a directional, point or spot light.
    VxLight& operator=(const VxLight& other);
    ~VxLight() override;

    /// The single point `position`.
    void localBoundingBox(KWBox<double>& box) const override;
    /// (0, 0, 0, 0): a light is not planar.
    KWVector4<double> plane() const override;
    /// No hit.
    VxRayHit cast(const KWRay3<double>& ray, VxSceneInstance* instance) override;
    void print(std::ostream& out, int indent) const override;
    /// Moves `position` as a point and turns `direction` as a vector.
    void transformBy(const KWMatrix44Tmpl<double>& m);

    void setSolidSceneID(int id) { solidSceneID = static_cast<std::uint32_t>(id); }
    std::uint32_t getSolidSceneID() const { return solidSceneID; }

    /// Shadow-map faces: 6 for a point light, 6 for a spot light opening
    /// wider than 60°, else 1; 1 for a directional light; 0 otherwise.
    int numShadowCubeFaces() const;
    /// Half the shadow camera's angle of view, radians.
    double shadowAngleOfView() const;

    /// `color` with red, green and blue times `intensity`.
    KWWorkingColorVector lightColor() const;
    /// Sets parameters first .. first + 3 of the node to the matrix's
    /// columns, as floats.
    static void copyPCMatrixToVec4(const KWMatrix44Tmpl<double>& m, NBNode& node, int first);

    // Lighting subgraph of this light over a surface. Each answers a new
    // node, `input` itself where the light adds nothing, or null for a light
    // of no kind.
    /// The kind's node when the material is lit and either this light casts
    /// shadows (directional, point, spot) or the material shows more than
    /// shadows; else the input.
    NBRef<NBNode> getNimbrelNodeSurface(const NodeParams& params) const;
    NBRef<NBNode> getAmbientNode(const NodeParams& params) const;
    NBRef<NBNode> getDirectionalNode(const NodeParams& params) const;
    NBRef<NBNode> getPointNodeSurface(const NodeParams& params) const;
    NBRef<NBNode> getSpotNodeSurface(const NodeParams& params) const;
    /// The shadows this light throws on the surface over `params.input`:
    /// for a shadow-casting directional, point or spot light its maps laid
    /// over the input, else the input.
    NBRef<NBNode> getNimbrelNodeShadows(const NodeParams& params) const;
    /// getPointNodeShadow.
    NBRef<NBNode> getDirectionalNodeShadow(const NodeParams& params) const;
    /// getPointNodeShadow.
    NBRef<NBNode> getSpotNodeShadow(const NodeParams& params) const;
    /// Every face's shadow, max-blended, blurred to the softness, limited to
    /// the light's reach and laid over the input in the shadow colour.
    NBRef<NBNode> getPointNodeShadow(const NodeParams& params) const;
    /// The face's maps blend-added (shadow) and max-blended (softness); both
    /// null when no map shadows the receiver. When shadows do not apply the
    /// shadow is the input and the softness is left as it was.
    void getShadowFromFace(const NodeParams& params, const ShadowMapsLazy& face, NBRef<NBNode>& shadow,
                           NBRef<NBNode>& softness) const;
    /// One map's shadow and softness over the receiver; both left as they
    /// were when the map cannot shadow it (its own caster, coplanar, wholly
    /// nearer the light, or on the far side).
    void getShadowFromMap(const NodeParams& params, const ShadowMap& map, NBRef<NBNode>& shadow,
                          NBRef<NBNode>& softness) const;
    /// The image limited to the light's reach: a point light's half space, a
    /// spot light's cone; other kinds the input.
    NBRef<NBNode> stencilShadowByLight(const NodeParams& params) const;

    /// Rebuilds the maps as numShadowCubeFaces() empty faces holding the
    /// maps of this light, in order.
    void setShadowMaps(const std::vector<ShadowMap>& maps);
    /// Carries every map of every face by the matrix.
    void mapShadows(const KWMatrix44Tmpl<double>& m);

    /// The blur radii of contact-hardening softness k (clamped as the soft
    /// shadow clamps it).
    static std::vector<float> shadowBlurRadii(double k);
    /// The screen stretch (x, y) of the object-space sizes (s, 0) and (0, s)
    /// at v under m; a component is NaN or infinite where m projects v to
    /// infinity.
    static KWVector2<double> approximateStretch(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& v, double s);
    /// Blur size (bx, by) of the shadow over the surface: the smallest finite
    /// stretch at five object points, capped; the cap where none is finite.
    KWVector2<double> shadowBlurSize(const NodeParams& params) const;
    /// This light's whole contribution: its surface node over a transparent
    /// black start, with its shadows.
    NBRef<NBNode> buildNimbrelGraphSurface(const NodeParams& params) const;

    /// The scene element this light was built from.
    std::uint32_t elementID = 0xFFFFFFFFu;
    /// (constant, linear, quadratic).
    KWVector3<double> attenuation{1, 0, 0};
    double attenuationStartDist = 0;
    KWWorkingColorVector color{1, 1, 1, 1};
    /// World space, not necessarily of unit length.
    KWVector3<double> direction{0, 0, 0};
    double intensity = 1;
    std::int32_t type = kUnset;
    KWVector3<double> position{0, 0, 0};
    /// Half the source's diameter; an angle in radians for a directional light.
    double radius = 0;
    /// Radians; spotAngle + spotPenumbraAngle is the outer cone.
    double spotAngle;
    double spotPenumbraAngle = 0;
    double spotExponent = 0;
    bool enabled = true;
    bool castsShadows = true;
    /// Alpha is the shadow opacity.
    KWWorkingColorVector shadowColor{0, 0, 0, 1};
    double shadowSoftness = 0;
    bool uniformSoftness = false;
    /// The maps rendered for this light, one list per cube face.
    ShadowCubeMap shadowMaps;
    std::uint32_t solidSceneID = 0xFFFFFFFFu;
};
