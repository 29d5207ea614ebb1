/*
 * Models a scene light as a transform node with animatable channels, and turns their values at one
 * time into a VxLight for rendering. The type channel steers much of the rest: it decides which
 * channels are shown, how the diameter becomes a radius and how large the local box is.
 * Construction sets up defaults and visibility before it saves them, and copying removes the
 * channels cloned by the base so that the member channels can take their place. parseBegin() and
 * parseEnd() bracket a read and use the diameter marker to decide whether the diameter is kept.
 */
#include <Talvex/CompositorObject/QVLight.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVProfiler.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/RenderEngine/QVRenderState.h>

#include <Vantrix/VxCamera.h>
#include <Vantrix/VxLight.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWVector4.h>
#include <paramlink/QVChannelInfo.h>
#include <paramlink/QVCurve.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kLightPi = 3.14159265358979323846;
// Two bits, 0x400000 and 0x2. showIf() sets or clears both together, while showAllLightChannels()
// clears 0x2 alone.
constexpr std::uint64_t kLightModeHidden = 0x400002;
constexpr std::uint64_t kLightUnusedHidden = 0x8002;
constexpr double kLightNearZero = 1e-7;

const QVChannelInfo* lightInfo(double sliderMin, double sliderMax)
{
    const QVChannelInfo* base = QVChannelDouble::getSharedInfo();
    return new QVChannelInfo(sliderMin, sliderMax, base->getCoarseStep(), base->getFineStep(), 1, "");
}

struct LightRecords {
    const QVChannelInfo* intensity = [] {
        const QVChannelInfo* base = QVChannelDouble::getSharedInfo();
        // Stored values are fractions shown times 100, so the slider's 0 to 4 reads as 0% to 400%.
        // The steps are divided by 100 to keep their usual size in displayed units.
        return new QVChannelInfo(0, 4, base->getCoarseStep() / 100, base->getFineStep() / 100, 100, "%");
    }();
    const QVChannelInfo* attenuationDistance = lightInfo(0, 1000);
    const QVChannelInfo* attenuationValue = [] {
        const QVChannelInfo* base = QVChannelPercent::getSharedInfo();
        return new QVChannelInfo(0, 2, base->getCoarseStep(), base->getFineStep(), base->getDisplayScale(),
                                 base->getUnitSuffix());
    }();
    const QVChannelInfo* angle = [] {
        const QVChannelInfo* base = QVChannelAngle::getSharedInfo();
        return new QVChannelInfo(0, kLightPi / 2, base->getCoarseStep(), base->getFineStep(), base->getDisplayScale(),
                                 base->getUnitSuffix());
    }();
    const QVChannelInfo* diameter = lightInfo(0, 90);
};

const LightRecords& lightRecords()
{
    // Made on first use and never deleted, so the records outlive every channel that points to
    // them, even one destroyed at program exit.
    static const LightRecords* records = new LightRecords;
    return *records;
}

QVChannelFolder* lightWithoutClones(QVChannelFolder& folder)
{
    // Walks the whole ID range from the type channel to the diameter marker; IDs with no child are
    // skipped. It returns the folder so that it can be called inside a constructor's initializer
    // list.
    for (std::uint32_t id = QVLight::kTypeID; id <= QVLight::kDiameterMarkerID; ++id)
        if (QVChannelBase* clone = folder.getChildWithID(id))
            folder.deleteDescendant(clone);
    return &folder;
}

QVChannelFolder* lightEmptied(QVChannelFolder& folder)
{
    // For a copied folder whose cloned children are about to be replaced by member channels.
    folder.deleteAllDescendants();
    return &folder;
}

void showIf(QVChannelBase& channel, bool shown)
{
    if (shown)
        channel.resetFlag(kLightModeHidden);
    else
        channel.setFlag(kLightModeHidden);
}

// The point of a homogeneous vector; a fourth element near zero is left
// undivided.
KWVector3<double> lightPoint(const KWVector4<double>& v)
{
    // Dividing by a value this small would blow the coordinates up.
    if (std::abs(v.w) < kLightNearZero)
        return {v.x, v.y, v.z};
    return {v.x / v.w, v.y / v.w, v.z / v.w};
}

KWVector3<double> lightApply(const KWMatrix44Tmpl<double>& m, const KWVector3<double>& p)
{
    // The fourth element of 1 makes `p` a point, so the matrix's translation applies to it as
    // well.
    return lightPoint(m.transform(KWVector4<double>(p.x, p.y, p.z, 1)));
}

} // namespace

QVLight::QVLight(QVFactory* factory, const KWString& name, std::uint32_t objectID)
    : QVTransformNode(factory, name, objectID),
      _type(2, QVLocalizedString("Channel Light Model Parameter"), QVLocalizedString("Channel Light Model"),
            &getObjectFolder(), kTypeID, 0),
      _color(QVLocalizedString("Channel Light Color"), &getObjectFolder(), kColorID, 0, 5),
      _intensity(1.0, QVLocalizedString("Channel Light Intensity"), &getObjectFolder(), kIntensityID, 0, nullptr,
                 lightRecords().intensity),
      _attenuationDistance(0.0, QVLocalizedString("Channel Light Attenuation Distance To"), &getObjectFolder(),
                           kAttenuationDistanceID, 0, nullptr, lightRecords().attenuationDistance),
      _attenuationValue(0.03, QVLocalizedString("Channel Light Attenuation Value"), &getObjectFolder(),
                        kAttenuationValueID, 0, nullptr, lightRecords().attenuationValue),
      _spotFolder(nullptr, QVLocalizedString("Channel Spotlight Properties"), &getObjectFolder(), kSpotFolderID, 0),
      _spotAngle(kLightPi / 4, QVLocalizedString("Channel Spotlight Angle"), &_spotFolder, kSpotAngleID, 0, nullptr,
                 lightRecords().angle),
      _penumbraAngle(kLightPi / 180, QVLocalizedString("Channel Spotlight Penumbra Angle"), &_spotFolder,
                     kPenumbraAngleID, 0, nullptr, lightRecords().angle),
      _shadowFolder(QVLocalizedString("Folder Lighting Shadow"), &getObjectFolder(), kShadowFolderID, 0),
      _diameter(10.0, QVLocalizedString("Channel Light Diameter"), &getObjectFolder(), kDiameterID, 0, nullptr,
                lightRecords().diameter),
      _diameterMarker(1.0, "Hidden Channel", &getObjectFolder(), kDiameterMarkerID, 0x2)
{
    _diameterMarker.setFlag(0x100000000ull);
    _intensity.setMin(0);
    // The hard limit is far above the slider's 4: the slider range is a convenience and does not
    // bound the value. The diameter is alike, with a slider to 90 and a limit of 1000000.
    _intensity.setMax(std::numeric_limits<float>::max());
    _attenuationDistance.setMin(0);
    for (QVChannelAngle* angle : {&_spotAngle, &_penumbraAngle}) {
        angle->setMin(0);
        angle->setMax(kLightPi / 2);
    }
    _diameter.setMin(0);
    _diameter.setMax(1000000);
    for (QVChannelDouble* c : {&_color.getRed(), &_color.getGreen(), &_color.getBlue()}) {
        // The default is set first and reset() then takes it up, so a new light is white.
        c->setDefaultValue(1);
        c->reset();
    }
    initChannels();
    // Visibility is settled before saveStateAsDefault() below, so the flags of a point light
    // belong to the default state.
    refreshChannels(kPoint);
    getRootChannel()->resetFlag(0x80000);
    getRootChannel()->saveStateAsDefault();
}

// The base copy fills the object folder with clones of the source's channels. lightWithoutClones()
// runs while the first member channel is being built and removes them, or each channel would be
// there twice. The spot folder is copied without a parent, and lightEmptied() clears its cloned
// angles before the member angles are attached.
QVLight::QVLight(const QVLight& source, std::uint32_t copyFlags)
    : QVTransformNode(source, copyFlags),
      _attenuationScale(source._attenuationScale),
      _attenuationExtra(source._attenuationExtra),
      _localDirection(source._localDirection),
      _localOrigin(source._localOrigin),
      _type(source._type, lightWithoutClones(getObjectFolder())),
      _color(source._color, &getObjectFolder()),
      _intensity(source._intensity, &getObjectFolder()),
      _attenuationDistance(source._attenuationDistance, &getObjectFolder()),
      _attenuationValue(source._attenuationValue, &getObjectFolder()),
      _spotFolder(source._spotFolder, nullptr),
      _spotAngle(source._spotAngle, lightEmptied(_spotFolder)),
      _penumbraAngle(source._penumbraAngle, &_spotFolder),
      _shadowFolder(source._shadowFolder, &getObjectFolder()),
      _diameter(source._diameter, &getObjectFolder()),
      _diameterMarker(source._diameterMarker, &getObjectFolder())
{
    // Puts the spot folder, still without a parent, back between the attenuation value and the
    // shadow folder instead of at the end.
    getObjectFolder().insertDescendantAfter(&_spotFolder, &_attenuationValue);
}

// The channels are members and are destroyed after this body, so they still exist while the
// behaviours let go of them.
QVLight::~QVLight() { detachBehaviorsFromChannels(); }

void QVLight::initChannels()
{
    // Changes the default only; the reset that follows moves the light itself to z = 100.
    setDefaultTranslation(0, 0, 100);
    getPositionChannel().reset();
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(&getScaleChannel()),
                                   static_cast<QVChannelBase*>(&getShearChannel()),
                                   static_cast<QVChannelBase*>(&getAnchorPointChannel())}) {
        // Hidden whatever the light type, as refreshChannels() does not touch these three. Saving
        // afterwards makes the hidden state their default.
        channel->setFlag(kLightUnusedHidden);
        channel->saveStateAsDefault();
    }
}

QVSceneNode& QVLight::operator=(const QVSceneNode& other)
{
    // A node that is not a light leaves this one unchanged. For a light, the assignment picks the
    // QVLight overload below.
    if (const auto* light = dynamic_cast<const QVLight*>(&other))
        *this = *light;
    return *this;
}

QVLight& QVLight::operator=(const QVLight& other)
{
    if (&other == this)
        return *this;
    initChannels();
    // The qualified call runs the base version; an unqualified one with this argument type would
    // come back to this class and recurse. It follows initChannels(), so the values of `other`
    // have the last word.
    QVTransformNode::operator=(static_cast<const QVSceneNode&>(other));
    _attenuationScale = other._attenuationScale;
    _attenuationExtra = other._attenuationExtra;
    _localDirection = other._localDirection;
    _localOrigin = other._localOrigin;
    _type.assign(&other._type);
    _color.assign(&other._color);
    _intensity.assign(&other._intensity);
    _attenuationDistance.assign(&other._attenuationDistance);
    _attenuationValue.assign(&other._attenuationValue);
    _spotFolder.assign(&other._spotFolder);
    _spotAngle.assign(&other._spotAngle);
    _penumbraAngle.assign(&other._penumbraAngle);
    _shadowFolder.assign(&other._shadowFolder);
    _shadowFolder.opacity().assign(&other._shadowFolder.opacity());
    _shadowFolder.softness().assign(&other._shadowFolder.softness());
    _shadowFolder.uniformSoftness().assign(&other._shadowFolder.uniformSoftness());
    _shadowFolder.color().assign(&other._shadowFolder.color());
    _diameter.assign(&other._diameter);
    _diameterMarker.assign(&other._diameterMarker);
    return *this;
}

QVLight* QVLight::create(const KWString& name, std::uint32_t objectID)
{
    static constexpr KWUUID kLightClassID{0xC8607B29u, 0x4C0446CEu, 0xA658E7C2u, 0x90B295F5u};
    if (theApp == nullptr)
        return nullptr;
    QVSceneNode* node = theApp->createSceneNode(kLightClassID, name, objectID);
    auto* light = dynamic_cast<QVLight*>(node);
    // An object of another class would be lost to the caller, so it is destroyed and null is
    // returned. If nothing was created, deleting null does nothing.
    if (light == nullptr)
        delete node;
    return light;
}

bool QVLight::canHaveEffects() { return false; }

std::int64_t QVLight::draw(QVRenderParams&) { return 0; }

std::int64_t QVLight::render(QVRenderParams& params)
{
    const QVProfilerSection timed("QVScene::render");
    const std::int64_t drawn = draw(params);
    const QVProcessControl* control = params.getProcessControl();
    // An abort is checked after drawing and overrides the result with 1.
    if (control != nullptr && control->isAborted())
        return 1;
    return drawn;
}
bool QVLight::getSolo() const { return false; }

// --- Channel visibility ---------------------------------------------------------------------------------

void QVLight::refreshChannels(std::int32_t type)
{
    // For a type outside the known range just the shadow folder is hidden; the other channels keep
    // the visibility they had.
    if (type < kAmbient || type > kSpot) {
        _shadowFolder.setFlag(kLightModeHidden);
        return;
    }
    const bool ambient = type == kAmbient;
    const bool attenuated = type == kPoint || type == kSpot;
    // For an ambient light the whole transform folder is hidden, so the flags of position and
    // rotation inside it are left alone. A point light shows its position but not its rotation.
    showIf(getTransformFolder(), !ambient);
    if (!ambient) {
        showIf(getPositionChannel(), true);
        showIf(getRotationChannel(), type != kPoint);
        showIf(_shadowFolder.softness(), true);
    }
    // For example, a directional light hides both attenuation channels and the spot folder but
    // shows diameter and shadows, while a spot light shows them all.
    showIf(_attenuationDistance, attenuated);
    showIf(_attenuationValue, attenuated);
    showIf(_spotFolder, type == kSpot);
    showIf(_diameter, !ambient);
    showIf(_shadowFolder, !ambient);
}

void QVLight::refreshChannels(const CMTime& time) { refreshChannels(_type.getValueAsInt(time)); }

void QVLight::showAllLightChannels()
{
    // Clears 0x2 whatever the light type; a channel hidden by showIf() keeps its 0x400000 bit. The
    // next refreshChannels() with a known type sets the visibility by type again.
    for (QVChannelBase* channel : {static_cast<QVChannelBase*>(&_attenuationDistance),
                                   static_cast<QVChannelBase*>(&_attenuationValue),
                                   static_cast<QVChannelBase*>(&_spotFolder), static_cast<QVChannelBase*>(&_diameter)})
        channel->resetFlag(0x2);
    _shadowFolder.opacity().resetFlag(0x10);
    _shadowFolder.uniformSoftness().resetFlag(0x10);
    _shadowFolder.color().resetFlag(0x10);
}

// --- Values ------------------------------------------------------------------------------------------------

KWVector3<double> QVLight::attenuationFor(double value)
{
    // Gives the constant, linear and quadratic coefficients. Above 0.2 the quadratic one gets an
    // extra term that starts from zero, so there is no jump. For a value of 1, b is 0.1, the
    // linear part 0.05 and the quadratic part 0.00125 + 0.0004 = 0.00165.
    const double b = 0.1 * value;
    double quadratic = 0.125 * b * b;
    if (value > 0.2)
        quadratic += (value - 0.2) * 0.001 * 0.5;
    return {1.0, 0.5 * b, quadratic};
}

KWVector3<double> QVLight::buildAttenuation(const CMTime& time) const
{
    // The same formula as attenuationFor(), but with the light's own factors; with a scale of 0.1
    // and an extra of 0.001 the two agree.
    const double a = _attenuationValue.getValueAsDouble(time);
    const double b = _attenuationScale * a;
    double quadratic = 0.125 * b * b;
    if (a > 0.2)
        quadratic += (a - 0.2) * _attenuationExtra * 0.5;
    return {1.0, 0.5 * b, quadratic};
}

KWColorSpaceHandle QVLight::getWorkingColorSpace() const
{
    // A space set on the light itself wins over the one the base class finds.
    if (_workingColorSpace)
        return _workingColorSpace;
    return QVSceneNode::getWorkingColorSpace();
}

double QVLight::getBlendingGamma() const { return KWRenderModel::getDefaultBlendingGamma(); }

namespace {

// The colour in the working space; without a space on either side the
// components are taken as they are.
KWWorkingColorVector lightColorVector(const KWColor& color, const KWColorSpaceHandle& space, float alpha)
{
    float r = color.getRed();
    float g = color.getGreen();
    float b = color.getBlue();
    float a = alpha;
    // The converted alpha lands in `a` and is dropped; the result carries the `alpha` argument.
    // That lets the shadow colour use the opacity channel as its alpha.
    if (space && color.getColorSpace())
        color.getRGBA(space, r, g, b, a);
    return KWWorkingColorVector(r, g, b, alpha);
}

} // namespace

VxLight QVLight::buildVxLight(const QVRenderState& state) const
{
    VxLight light;
    QVRenderState at(state);
    const CMTime& time = at.getTime();
    const KWColor color = _color.getColor(time);
    KWMatrix44Tmpl<double> m;
    // Reading the matrix changes nothing; the call is not const only because
    // subclasses may cache.
    const_cast<QVLight*>(this)->getTransformMatrix(&m, at);

    light.elementID = getInstanceID();
    const KWColorSpaceHandle space = getWorkingColorSpace();
    light.color = lightColorVector(color, space, color.getAlpha());
    // The third column of the matrix is the light's z axis, taken as it is and not normalized, so
    // a scale in the transform shows in its length.
    light.direction = KWVector3<double>(m(0, 2), m(1, 2), m(2, 2));
    // The fourth column holds the translation, with the same near-zero rule for its last element
    // as lightPoint().
    const double w = m(3, 3);
    light.position = std::abs(w) < kLightNearZero ? KWVector3<double>(m(0, 3), m(1, 3), m(2, 3))
                                                   : KWVector3<double>(m(0, 3) / w, m(1, 3) / w, m(2, 3) / w);
    light.type = _type.getValueAsInt(time);
    double radius = _diameter.getValueAsDouble(time) / 2;
    // A directional light has no size in scene units, so half its diameter is read as degrees and
    // turned into radians: a diameter of 10 gives 5 degrees, about 0.087. For the other types the
    // radius is simply 5.
    if (light.type == kDirectional)
        radius = std::clamp(radius, 0.0, 360.0) * kLightPi / 180;
    light.radius = radius;
    light.intensity = _intensity.getValueAsDouble(time);
    light.spotAngle = _spotAngle.getValueAsDouble(time);
    light.spotPenumbraAngle = _penumbraAngle.getValueAsDouble(time);
    light.spotExponent = 0;
    light.attenuationStartDist = _attenuationDistance.getValueAsDouble(time);
    light.attenuation = buildAttenuation(time);
    light.enabled = isActiveAtTime(time, true, true, true);
    light.castsShadows = _shadowFolder.hasShadows(time);
    light.shadowSoftness = _shadowFolder.softness().getValueAsDouble(time);
    light.uniformSoftness = _shadowFolder.uniformSoftness().getValueAsDouble(time) != 0;
    const KWColor shadow = _shadowFolder.color().getColor(time);
    // The opacity replaces the shadow colour's own alpha.
    light.shadowColor = lightColorVector(shadow, space, static_cast<float>(_shadowFolder.opacity().getValueAsDouble(time)));
    light.transform = m;
    return light;
}

double QVLight::convertLegacyIntensity(double x)
{
    // The two branches meet at 1, where both give 1. Below it the value follows a power curve, so
    // 0.5 becomes about 0.218; above it the added term fades quickly, so 2 becomes about 2.05 and
    // large values stay nearly unchanged.
    if (x < 1)
        return std::pow(x, 2.2);
    return x + 2.718281828459045 * (x - 1) * std::exp(-x * x);
}

void QVLight::getBounds(KWRect<double>& rect, const QVRenderState&) { rect = KWRect<double>(-50, -50, 100, 100); }

void QVLight::getLocalVolume(KWBox<double>& box, const QVRenderState& state)
{
    // The box depends on the type at the state's time, so it can change when that channel is
    // animated. Ambient and unknown types get a box of zero size.
    switch (_type.getValueAsInt(state.getTime())) {
    case kDirectional: box = KWBox<double>(-20, 20, -20, 20, -40, 0); break;
    case kPoint: box = KWBox<double>(-20, 20, -20, 20, -20, 20); break;
    case kSpot: box = KWBox<double>(-25, 25, -25, 25, -25, 0); break;
    default: box = KWBox<double>(0, 0, 0, 0, 0, 0); break;
    }
}

double QVLight::getRotationRecurs(const QVRenderState& state) const
{
    // A plain sum of the x, y and z angles up the parent chain, not a composed rotation: a light
    // at (10, 0, 0) in a group at (0, 20, 5) gives 35. The walk ends at the first ancestor that is
    // not a transform node.
    double sum = 0;
    for (const QVSceneNode* node = this; node != nullptr; node = node->getParent()) {
        const auto* transformNode = dynamic_cast<const QVTransformNode*>(node);
        if (transformNode == nullptr)
            break;
        KWVector3<double> r;
        transformNode->getRotation(&r, state.getTime());
        sum += r.x + r.y + r.z;
    }
    return sum;
}

// --- Reading ------------------------------------------------------------------------------------------------

bool QVLight::parseBegin(KWSerializerReadStream& stream)
{
    if (!QVTransformNode::parseBegin(stream))
        return false;
    // The constructor leaves the marker at 1, so it is cleared before the channels are read.
    // parseEnd() can then see whether reading set it again.
    _diameterMarker.setValue(kCMTimeZero, 0);
    return true;
}

bool QVLight::parseEnd(KWSerializerReadStream& stream)
{
    if (!QVTransformNode::parseEnd(stream))
        return false;
    // Intensities from major version 4 or lower are on another scale. With keyframes each key is
    // converted; otherwise the single value is. The base parseEnd() has already succeeded by then.
    if (stream.getMajorVersion() <= 4) {
        QVCurve* curve = _intensity.getCurve();
        if (curve != nullptr && curve->getNumberOfKeyframes() > 0) {
            for (const QVKeyframe& key : curve->getKeyframes())
                curve->setKeyframeValue(key.handle, convertLegacyIntensity(key.value));
        } else {
            _intensity.setValue(kCMTimeZero, convertLegacyIntensity(_intensity.getValueAsDouble(kCMTimeZero)));
        }
    }
    // A marker still below 1 means reading did not set it. The diameter then goes to 0, which
    // gives a radius of 0, instead of keeping the constructor's 10, and the marker returns to 1.
    if (_diameterMarker.getValueAsInt(kCMTimeZero) < 1) {
        _diameter.setValue(kCMTimeZero, 0);
        _diameterMarker.setValue(kCMTimeZero, 1);
    }
    return true;
}

// --- Dragging -----------------------------------------------------------------------------------------------

// A drag from the screen point `start` to `current`, as a translation in the
// parent's space: the light follows the plane through its grab point that
// faces the camera. A current ray that misses that plane moves nothing.
KWVector3<double> QVLight::calcTranslationRelativeToCamera(const KWVector3<double>& start,
                                                           const KWVector3<double>& current, const VxCamera* camera,
                                                           const QVRenderState& state)
{
    KWMatrix44Tmpl<double> m;
    // `m` takes points from the light's space to the world, and `p`, when the parent is a
    // transform node, takes them on into the parent's space.
    getTransformMatrix(&m, state);
    KWMatrix44Tmpl<double> p;
    if (auto* parent = dynamic_cast<QVTransformNode*>(getParent()))
        parent->getInvTransformMatrix(&p, state);

    const KWRay3<double> ray = computeRay(start, camera, state, nullptr);
    const KWVector3<double> o = ray.origin - _localOrigin;
    const KWVector3<double>& d = ray.direction;
    // Meets the ray with a sphere of radius 20 (400 is its square) around the local origin, for a
    // direction of length 1. From 100 away, aimed at the centre, b is -100, c is 9600 and disc is
    // 400, so t is 80: the near side of the sphere. A ray that misses uses t = -b, its closest
    // point to the centre.
    const double b = o.x * d.x + o.y * d.y + o.z * d.z;
    const double c = o.x * o.x + o.y * o.y + o.z * o.z - 400;
    const double disc = b * b - c;
    const double t = disc >= 0 ? -b - std::sqrt(disc) : -b;
    const KWVector3<double> grab(ray.origin.x + t * d.x, ray.origin.y + t * d.y, ray.origin.z + t * d.z);
    const KWVector3<double> w = lightApply(m, grab);

    const KWMatrix44Tmpl<double> view = camera->worldToLocalMatrix();
    // The sum of the third and fourth rows gives the plane's normal in world space. Dividing by
    // the last element changes at most its length and sign; the length is normalized below and the
    // sign does not change which plane it is.
    const KWVector4<double> axis(view(2, 0) + view(3, 0), view(2, 1) + view(3, 1), view(2, 2) + view(3, 2),
                                 view(2, 3) + view(3, 3));
    KWVector3<double> normal = lightPoint(axis);
    const double length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    // A normal of almost no length is left as it is, to avoid dividing by nearly zero.
    if (length >= kLightNearZero)
        normal = KWVector3<double>(normal.x / length, normal.y / length, normal.z / length);

    KWVector3<double> hit;
    if (!KWIntersectRayWithPlane(camera->ray(current), KWPlane<double>(w, normal), hit))
        return {0, 0, 0};
    // Both points are mapped before they are subtracted, so the parent's translation cancels out
    // and its rotation and scale remain in the result.
    return lightApply(p, hit) - lightApply(p, w);
}
