/*
 * Lights the image of one object by turning its matrices into the parameters a light set needs to
 * build its node graph. Lights, material and world map are set first, and rendering reads them.
 * getNimbrel settles the cases where there is nothing to light and passes the rest to heRender,
 * which pulls the input, derives the normal and the screen, eye and world matrices, and hands them
 * to a local light set. That set and the material are copies, so the root transform can be applied
 * to them at render time. When a step in heRender cannot be solved, the unlit input is the result.
 */
#include <Vantrix/VxLightFilter.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxCamera.h>
#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxRenderParameters.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWVector4.h>

#include <cmath>

#include <kernwell/KWException.h>

#include <nimbrel/core/NBNode.h>

namespace {

// The determinant below which a world map is taken as flat (1e-7 as a float).
constexpr double kFlatDeterminant = 1.0000000116860974e-7;

} // namespace

VxLightFilter::VxLightFilter() = default;

VxLightFilter::VxLightFilter(const VxLightSet& set) : lights(set.lights), hasDisabledLights(set.hasDisabledLights) {}

// KWShared_base is a virtual base, so it is built here and starts in its default state, taking
// nothing from the source. clone() relies on this constructor, so a new field has to be added both
// here and in operator=.
VxLightFilter::VxLightFilter(const VxLightFilter& other)
    : KWShared_base(), VxImageFilter(other), lights(other.lights), hasDisabledLights(other.hasDisabledLights),
      material(other.material), litObjectMap(other.litObjectMap), rootTransform(other.rootTransform),
      partitionTransform(other.partitionTransform), partitioned(other.partitioned)
{
}

VxLightFilter& VxLightFilter::operator=(const VxLightFilter& other)
{
    if (&other == this)
        return *this;
    lights = other.lights;
    hasDisabledLights = other.hasDisabledLights;
    material = other.material;
    litObjectMap = other.litObjectMap;
    rootTransform = other.rootTransform;
    partitionTransform = other.partitionTransform;
    partitioned = other.partitioned;
    return *this;
}

VxLightFilter::~VxLightFilter() = default;

KWPtr<VxImageSource> VxLightFilter::clone() const
{
    return KWPtr<VxImageSource>(new VxLightFilter(*this));
}

int VxLightFilter::pixelTransformSupport(const VxRenderParameters&)
{
    return 6;
}

NBRef<NBNode> VxLightFilter::getNimbrel(VxAgent& agent)
{
    if (!input)
        return NBRef<NBNode>();
    if (lights.empty())
        return agent.getNimbrel(input.get());
    if (agent.haveROI()) {
        const KWRect<int>& r = agent.getROI();
        // The product is widened before multiplying because a region of 65536 by 65536 has 2^32
        // pixels, more than a 32-bit int holds.
        if (r.width < 0 || r.height < 0 || static_cast<long long>(r.width) * r.height == 0)
            return agent.getNimbrel(input.get());
    }
    return heRender(agent);
}

void VxLightFilter::setWorldMap(const KWMatrix44Tmpl<double>& m)
{
    litObjectMap = m;
    if (std::fabs(m.determinant()) >= kFlatDeterminant)
        return;
    KWVector4<double> plane(0, 0, 1, 0);
    vxFindMatrixPlane(m, plane);
    litObjectMap(0, 2) = plane.x;
    litObjectMap(1, 2) = plane.y;
    litObjectMap(2, 2) = plane.z;
    litObjectMap(3, 2) = plane.w;
}

KWVector3<double> VxLightFilter::surfaceNormal(const KWMatrix44Tmpl<double>& objectToFilm) const
{
    if (partitioned)
        return KWVector3<double>(0, 0, 1);
    KWMatrix44Tmpl<double> m = objectToFilm;
    // With a singular matrix the inverse below would not exist, so the z column of the local copy
    // is replaced by the negated plane. The sign matters: negating column 2 of a matrix negates
    // row 2 of its inverse, and so would flip the normal returned.
    if (std::fabs(m.determinant()) < 1e-16) {
        KWVector4<double> plane(0, 0, 1, 0);
        vxFindMatrixPlane(m, plane);
        m(0, 2) = -plane.x;
        m(1, 2) = -plane.y;
        m(2, 2) = -plane.z;
        m(3, 2) = -plane.w;
    }
    KWMatrix44Tmpl<double> inverse;
    if (!inverse.invert(m, 0.0))
        return KWVector3<double>(0, 0, 1);
    // Only the sign of the inverse's z-to-z term decides the facing. An identity objectToFilm has
    // 1 there, so the answer is (0, 0, -1).
    return KWVector3<double>(0, 0, inverse(2, 2) > 0 ? -1 : 1);
}

NBRef<NBNode> VxLightFilter::heRender(VxAgent& agent)
{
    using Matrix = KWMatrix44Tmpl<double>;
    agent.passROI();
    // Pulled ahead of the camera and matrix checks so that each early return below can hand back
    // the unlit image.
    NBRef<NBNode> in = agent.getNimbrel(input.get());
    if (!in)
        return in;
    VxCamera* camera = agent.renderParameters ? agent.renderParameters->camera : nullptr;
    if (!camera)
        return in;

    // Viewing.
    KWVector4<double> eye;
    Matrix view;
    if (partitioned) {
        eye = KWVector4<double>(0, 0, camera->getFocalDistance(), 1);
        view = partitionTransform;
    } else {
        eye = camera->getLocalEyePosition();
        view = camera->worldToEyeMatrix();
        // Without a positive angle of view the scene is pushed back along the eye's z axis. For a
        // view whose last row is (0, 0, 0, 1), a point at z = -5 ends at -10005.
        if (!(camera->getAngleOfView() > 0))
            for (int c = 0; c < 4; ++c)
                view(2, c) -= 10000 * view(3, c);
    }

    // The normal in eye space.
    Matrix objectToFilm, pixelToObject, objectToPixel;
    try {
        agent.getObjectToFilmTransform(objectToFilm);
        agent.getPixelToObjectTransform(pixelToObject);
        agent.getObjectToPixelTransform(objectToPixel);
    } catch (const KWDivideByZeroException&) {
        return in;
    }
    const KWVector3<double> n0 = surfaceNormal(objectToFilm);
    const Matrix objectToWorld = rootTransform * litObjectMap;
    const Matrix objectToEye = view * objectToWorld;
    Matrix eyeToObject;
    if (!eyeToObject.invert(objectToEye, 0.0))
        return in;
    // A normal maps by the inverse transpose.
    KWVector3<double> normal(eyeToObject(0, 0) * n0.x + eyeToObject(1, 0) * n0.y + eyeToObject(2, 0) * n0.z,
                             eyeToObject(0, 1) * n0.x + eyeToObject(1, 1) * n0.y + eyeToObject(2, 1) * n0.z,
                             eyeToObject(0, 2) * n0.x + eyeToObject(1, 2) * n0.y + eyeToObject(2, 2) * n0.z);
    const double length = normal.length();
    // Tested before the division, which would otherwise blow up a normal of almost no length.
    if (-KWVector3<double>::kDefaultTolerance < length && length < KWVector3<double>::kDefaultTolerance)
        return in;
    // n0 has only a z part, so the normal is row 2 of eyeToObject up to sign. If objectToEye
    // scales evenly by 2, that row is (0, 0, 0.5), and dividing by its length restores a unit
    // vector.
    normal /= length;

    // Matrices for the lights.
    const Matrix screenToEye = objectToEye * pixelToObject;
    const Matrix screenToWorld = objectToWorld * pixelToObject;
    Matrix worldToObject;
    worldToObject.invert(objectToWorld, 0.0);
    const Matrix worldToScreen = objectToPixel * worldToObject;
    const Matrix worldToEye = view * rootTransform;
    Matrix scaledMap = litObjectMap;
    if (material.shadowScale.y != 1)
        for (int c = 0; c < 4; ++c)
            scaledMap(0, c) *= material.shadowScale.y;
    const Matrix screenToWorldScaled = rootTransform * scaledMap * pixelToObject;

    Matrix filmToImage;
    agent.getFilmToImageTransform(filmToImage);
    // The pixel transform stands for the film matrix of blur measurements.
    const Matrix filmMatrix = (agent.pixelTransform ? *agent.pixelTransform : Matrix()) * filmToImage;

    // Without a region of interest the lit area is the square from -2000 to 2000 on both axes.
    double roi[4] = {-2000, -2000, 4000, 4000};
    if (agent.haveROI()) {
        const KWRect<int>& r = agent.getROI();
        roi[0] = r.x;
        roi[1] = r.y;
        roi[2] = r.width;
        roi[3] = r.height;
    }

    // The render's root space: the receiver plane, the lights' shadow maps
    // and the material matrix. The filter itself is left as it is, so a
    // second render of it maps from the same place.
    getPolygon();
    // Must follow getPolygon(), which stores the receiver plane in material.polygon; an earlier
    // copy would carry the previous plane to the lights.
    VxMaterialProperties surface = material;
    surface.matrix = rootTransform * material.matrix;
    VxLightSet set;
    set.lights = lights;
    set.hasDisabledLights = hasDisabledLights;
    // Only the shadow maps are moved on these copies. The lights' position and direction stay as
    // they are, and worldToEye already includes rootTransform.
    for (VxLight& light : set.lights)
        light.mapShadows(rootTransform);
    const Matrix objectToScreenBlur = genObjectToScreenBlurMap(*camera, surface.matrix, worldToEye, filmMatrix);

    VxLight::NodeParams params;
    params.input = in;
    params.material = &surface;
    params.objectToScreenBlur = &objectToScreenBlur;
    params.normal = &normal;
    params.eyePosition = &eye;
    params.worldToEye = &worldToEye;
    params.screenToEye = &screenToEye;
    params.screenToWorld = &screenToWorld;
    params.screenToWorldScaled = &screenToWorldScaled;
    params.worldToScreen = &worldToScreen;
    params.worldToObject = &worldToObject;
    params.objectToWorld = &objectToWorld;
    params.roi = roi;
    // A root transform with a negative determinant mirrors space, so the sign is turned over: n0.z
    // = -1 under such a root gives 1.
    params.normalSign = rootTransform.determinant() < 0 ? -n0.z : n0.z;
    params.farPlane = camera->getFarPlane();
    params.scale = 1;
    // The parameters point at locals of this function, so the graph has to be built before it
    // returns.
    return set.getNimbrelGraph(params);
}

void VxLightFilter::copyFrom(const VxLightFilter* other)
{
    if (!other)
        return;
    input = other->input;
    priority = other->priority;
    *this = *other;
}

bool VxLightFilter::contains(uint32_t lightID) const
{
    // elementID starts as 0xFFFFFFFF, so asking for that value matches a light that was never
    // given an identifier.
    for (const VxLight& light : lights)
        if (light.elementID == lightID)
            return true;
    return false;
}

void VxLightFilter::setLights(const VxLightSet& set)
{
    lights = set.lights;
    hasDisabledLights = set.hasDisabledLights;
}

void VxLightFilter::setShadowMaps(const std::vector<ShadowMap>& maps)
{
    // Reaches just the lights held now. A later setLights replaces them together with their maps,
    // so the maps have to be set after the lights.
    for (VxLight& light : lights)
        light.setShadowMaps(maps);
}

// The reference is to the filter's own material.polygon, which the next call overwrites.
const VxPolygon& VxLightFilter::getPolygon()
{
    KWPlane<double> plane(KWVector3<double>(0, 0, 0), KWVector3<double>(0, 0, 1));
    transformPlane(rootTransform * litObjectMap, plane, plane);
    material.polygon = VxPolygon();
    material.polygon.setPlane(plane);
    return material.polygon;
}

KWMatrix44Tmpl<double> VxLightFilter::genObjectToScreenBlurMap(const VxCamera& camera,
                                                               const KWMatrix44Tmpl<double>& materialMatrix,
                                                               const KWMatrix44Tmpl<double>& worldToEye,
                                                               const KWMatrix44Tmpl<double>& filmToImage)
{
    KWMatrix44Tmpl<double> w = worldToEye * materialMatrix;
    // Eye-space depth of the material matrix's origin, negative in front of the camera.
    const double z = w(2, 3);
    VxSimpleCamera measure;
    measure.copy(camera);
    measure.convertToModel(kCameraModelFrame);
    // The negated test also catches NaN. An angle of 0 becomes 1, while 45 is kept.
    if (!(measure.getAngleOfView() >= 1))
        measure.setAngleOfView(1);
    // At z = -5 the translation becomes (0, 0, -25) and the object's depth -20; at z = -50 neither
    // is touched.
    if (z > -20) {
        measure.setTranslation(KWVector3<double>(0, 0, -std::fabs(z - 20)));
        w(2, 3) = -20;
    }
    return filmToImage * measure.localToFilmMatrix() * w;
}
