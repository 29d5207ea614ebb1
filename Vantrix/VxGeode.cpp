/*
 * Implements the scene leaf that shows an image: its bounds, texture, reflection settings,
 * lighting state and debug printout. Subclasses supply the corner points through position, and
 * both bounding boxes are built from them. Lighting lives in a separate light filter that is made
 * on first need and may be shared between copies of a geode. setLighting fills that filter, and
 * the shadow and light queries read its material without creating one. The image filters are kept
 * in a chain of their own, which copying a geode leaves behind.
 */
#include <Vantrix/VxGeode.h>

#include <Vantrix/VxGeometryUtil.h>
#include <Vantrix/VxImageFilter.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxLightFilter.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxMaterialProperties.h>
#include <Vantrix/VxSceneInstance.h>

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

namespace {

void switchDefaultToObjectSpace(VxImageSource* source)
{
    // Only the default space is replaced; a space chosen explicitly stays. The change is made on
    // the source itself, so other holders of the same source see it too.
    if (source && source->imageSpace() == VxImageSource::kImageSpaceDefault)
        source->setImageSpace(VxImageSource::kImageSpaceObject);
}

[[noreturn]] void noSuchTexture(const VxString& name)
{
    throw KWIllegalArgumentException(KWString(std::string("no such texture: ") + name.c_str()));
}

void include(KWBox<double>& b, const KWVector3<double>& p)
{
    // An empty box has no limits worth comparing with, so the first point becomes both its minimum
    // and its maximum.
    if (b.isEmpty()) {
        b = KWBox<double>(p.x, p.x, p.y, p.y, p.z, p.z);
        return;
    }
    b.minX = std::min(b.minX, p.x);
    b.maxX = std::max(b.maxX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxY = std::max(b.maxY, p.y);
    b.minZ = std::min(b.minZ, p.z);
    b.maxZ = std::max(b.maxZ, p.z);
}

} // namespace

VxGeode::VxGeode() = default;

VxGeode::VxGeode(const KWPtr<VxImageSource>& source) : _image(source)
{
    switchDefaultToObjectSpace(_image.get());
}

// Since the light filter is shared, setLighting or setLightFilter on either geode then changes the
// lighting data of both. If the original has no filter yet, each makes its own later. The lit flag
// is copied by value and can differ afterwards.
VxGeode::VxGeode(const VxGeode& other)
    : KWShared_base(other), VxSceneObject(other), _lightFilter(other._lightFilter), _lit(other._lit),
      _image(other._image)
{
}

VxGeode::~VxGeode() = default;

void VxGeode::localBoundingBox(KWBox<double>& box) const
{
    KWArray<KWVector3<double>> points;
    position(points);
    KWBox<double> b;
    for (const KWVector3<double>& p : points)
        include(b, p);
    // Written last, so a position that throws leaves the caller's box as it was.
    box = b;
}

void VxGeode::boundingBox(KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const
{
    KWArray<KWVector3<double>> points;
    position(points);
    KWBox<double> b;
    // The points are transformed first and boxed afterwards, which gives a tighter box under
    // rotation than transforming the finished local box would.
    for (const KWVector3<double>& p : points)
        include(b, m.transform(p));
    box = b;
}

KWVector4<double> VxGeode::plane() const
{
    // (0, 0, 0, 1) is the plane at infinity: no finite point satisfies its equation.
    return farAway ? KWVector4<double>(0, 0, 0, 1) : KWVector4<double>(0, 0, 1, 0);
}

VxRayHit VxGeode::cast(const KWRay3<double>&, VxSceneInstance*)
{
    throw KWUnsupportedOperationException("not implemented yet", "VxGeode", 70);
}

void VxGeode::print(std::ostream& out, int indent) const
{
    // Checked before anything is written, so a geode without an image leaves the stream untouched.
    if (!_image)
        throw_KWNullPointerException(false);
    VxImageSource::printIndent(out, indent);
    out << "VxGeode(\"" << name.c_str() << "\"";
    out << ", " << _image->repr().c_str();
    out << ", compositeOrder=";
    printCompositeOrder(out);
    if (farAway)
        out << ", farAway=true";
    if (_reflectivity > 0)
        out << ", reflectivity=" << _reflectivity;
    if (!doesReflect)
        out << ", doesReflect=false";
    if (!visibleOutsideReflection)
        out << ", visibleOutsideReflection=false";
    if (opacity != 1.0)
        out << ", opacity=" << opacity;
    // The usual value 2 is left out, as are the other settings while they have their plain values;
    // 1 or less is printed.
    if (filterIntersections <= 1)
        out << ", filterIntersections=" << filterIntersections;
    if (_lightFilter) {
        const VxMaterialProperties& m = _lightFilter->material;
        if (m.ignoreAlpha)
            out << ", ignoreAlpha";
        if (m.castsShadows)
            out << ", castsShadows";
        if (m.receivesShadows)
            out << ", receivesShadows";
        if (m.filterCastShadows)
            out << ", filterCastShadows";
    }
    const int n = numFilters();
    if (n > 0)
        out << ", " << n << " filters";
    out << ")\n";
    printTransform(out, indent);
    _image->print(out, indent + 1);
    if (n > 0) {
        out << "(Filters: ";
        for (int i = 0; i < n; ++i)
            _filters[i]->print(out, indent + 1);
        out << ")\n";
    }
}

void VxGeode::position(KWArray<KWVector3<double>>&) const
{
    throw KWUnsupportedOperationException("subclass must implement", "VxGeode", 52);
}

KWVector3<double> VxGeode::normal() const { return KWVector3<double>(0, 0, 1); }

KWPtr<VxImageSource> VxGeode::texture(const VxString& name) const
{
    // "color" is the one name this base knows; a subclass with more textures has to override the
    // named overloads.
    if (!(name == VxString("color")))
        noSuchTexture(name);
    return _image;
}

KWPtr<VxImageSource> VxGeode::texture() const { return _image; }

void VxGeode::setTexture(const VxString& name, const KWPtr<VxImageSource>& source)
{
    switchDefaultToObjectSpace(source.get());
    if (!(name == VxString("color")))
        noSuchTexture(name);
    // Goes through the virtual overload, so a subclass that overrides it also sees textures set by
    // name. That overload stores the source as it is, without switching its image space.
    setTexture(source);
}

void VxGeode::setTexture(const KWPtr<VxImageSource>& source) { _image = source; }
double VxGeode::reflectivity() const { return _reflectivity; }
void VxGeode::setReflectivity(double value) { _reflectivity = value; }
double VxGeode::getReflectionBeginLimit() const { return _reflectionBeginLimit; }
void VxGeode::setReflectionBeginLimit(double value) { _reflectionBeginLimit = value; }
double VxGeode::getReflectionEndLimit() const { return _reflectionEndLimit; }
void VxGeode::setReflectionEndLimit(double value) { _reflectionEndLimit = value; }
double VxGeode::getReflectionFalloffExponent() const { return _reflectionFalloffExponent; }
void VxGeode::setReflectionFalloffExponent(double value) { _reflectionFalloffExponent = value; }
double VxGeode::reflectionBlur() const { return _reflectionBlur; }
void VxGeode::setReflectionBlur(double value) { _reflectionBlur = value; }

void VxGeode::setLighting(bool lit, const VxLightSet& lights, const VxMaterialProperties& properties,
                          const KWMatrix44Tmpl<double>& litObjectMatrix, bool flag,
                          const KWMatrix44Tmpl<double>& secondMatrix)
{
    _lit = lit;
    // Makes the filter if there is none, so even a call with lit false leaves the geode with one.
    VxLightFilter& filter = *getLightFilter();
    // The caller's properties are const and may serve several geodes, so the lit flag and the
    // identifier go into a copy.
    VxMaterialProperties material(properties);
    material.lit = lit;
    // Joins two words into one 64-bit identifier. Widening comes before the shift so that the
    // upper word is not lost: elementID[1] = 2 and elementID[0] = 5 give 0x0000000200000005.
    material.elementID = (static_cast<std::uint64_t>(elementID[1]) << 32) | elementID[0];
    filter.setLights(lights);
    filter.material = material;
    filter.setWorldMap(litObjectMatrix);
    filter.partitioned = flag;
    filter.partitionTransform = secondMatrix;
}

bool VxGeode::getSmoothEdges() const { return _smoothEdges; }
void VxGeode::setSmoothEdges(bool smooth) { _smoothEdges = smooth; }

// The lighting, the image, the filters, depthClip and writesDepth also keep their values, so this
// is not a full return to a new geode.
void VxGeode::init()
{
    _reflectivity = 0;
    _reflectionBeginLimit = 0;
    _reflectionEndLimit = 0;
    _reflectionFalloffExponent = 1.8;
    _reflectionBlur = 0;
    nearFade = true;
    _smoothEdges = true;
    allowCrop = true;
    edgeOnSliver = true;
    filterIntersections = 2;
}

const KWPtr<VxLightFilter>& VxGeode::getLightFilter() const
{
    // Runs in a const method because the member is mutable. There is no lock, so two threads must
    // not make the first request on one geode at the same time.
    if (!_lightFilter)
        _lightFilter = KWPtr<VxLightFilter>(new VxLightFilter());
    return _lightFilter;
}

const KWPtr<VxLightFilter>& VxGeode::getLightFilter()
{
    // The cast selects the const overload; without it the method would call itself without end.
    return static_cast<const VxGeode*>(this)->getLightFilter();
}

void VxGeode::setLightFilter(const VxLightFilter& filter)
{
    // Assigns in place rather than replacing the pointer, so references obtained earlier from
    // getLightFilter stay good.
    if (_lightFilter)
        *_lightFilter = filter;
    else
        _lightFilter = KWPtr<VxLightFilter>(new VxLightFilter(filter));
}

bool VxGeode::needsShadowMap() const { return _lightFilter && _lightFilter->material.castsShadows; }

bool VxGeode::writeToShadowMap(std::uint32_t lightID) const
{
    // The filter must exist, cast shadows and contain this light; a geode that was never given
    // lighting answers false.
    return _lightFilter && _lightFilter->material.castsShadows && _lightFilter->contains(lightID);
}

// Makes a filter when there is none, so there is an object to refer to. The reference points into
// that filter and must not be kept longer than it.
const KWMatrix44Tmpl<double>& VxGeode::getLitObjectMap() const { return getLightFilter()->litObjectMap; }

// An unlit geode that receives shadows still needs the lights.
bool VxGeode::needsLights() const { return _lit || (_lightFilter && _lightFilter->material.receivesShadows); }

bool VxGeode::renderInMainScene() const
{
    // Leaves out only a geode marked shadowsOnly that receives no shadows; one that also receives
    // them is still drawn.
    return !_lightFilter || !_lightFilter->material.shadowsOnly || _lightFilter->material.receivesShadows;
}

VxImageFilterChain& VxGeode::filters() { return _filters; }
const VxImageFilterChain& VxGeode::filters() const { return _filters; }
int VxGeode::numFilters() const { return _filters.length(); }
