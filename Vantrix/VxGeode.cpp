#include <Vantrix/VxGeode.h>

#include <Vantrix/VxSceneInstance.h>

#include <kernwell/KWException.h>
#include <kernwell/KWString.h>

#include <algorithm>
#include <ostream>
#include <string>

namespace {

// Filled in once the image sources, filters and light filters exist.
[[noreturn]] void pending()
{
    throw KWUnsupportedOperationException("not implemented yet", "VxGeode", 0);
}

} // namespace

VxGeode::VxGeode() = default;

VxGeode::VxGeode(const KWPtr<VxImageSource>& source) : _image(source)
{
    if (_image)
        pending();
}

VxGeode::VxGeode(const VxGeode& other)
    : VxSceneObject(other), _lightFilter(other._lightFilter), _lit(other._lit), _image(other._image)
{
}

VxGeode::~VxGeode() = default;

void VxGeode::localBoundingBox(KWBox<double>& box) const
{
    KWArray<KWVector3<double>> points;
    position(points);
    KWBox<double> b;
    for (const KWVector3<double>& p : points) {
        if (b.isEmpty()) {
            b = KWBox<double>(p.x, p.x, p.y, p.y, p.z, p.z);
            continue;
        }
        b.minX = std::min(b.minX, p.x);
        b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxY = std::max(b.maxY, p.y);
        b.minZ = std::min(b.minZ, p.z);
        b.maxZ = std::max(b.maxZ, p.z);
    }
    box = b;
}

void VxGeode::boundingBox(KWBox<double>& box, const KWMatrix44Tmpl<double>& m) const
{
    KWArray<KWVector3<double>> points;
    position(points);
    KWBox<double> b;
    for (const KWVector3<double>& q : points) {
        const KWVector3<double> p = m.transform(q);
        if (b.isEmpty()) {
            b = KWBox<double>(p.x, p.x, p.y, p.y, p.z, p.z);
            continue;
        }
        b.minX = std::min(b.minX, p.x);
        b.maxX = std::max(b.maxX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxY = std::max(b.maxY, p.y);
        b.minZ = std::min(b.minZ, p.z);
        b.maxZ = std::max(b.maxZ, p.z);
    }
    box = b;
}

KWVector4<double> VxGeode::plane() const
{
    return farAway ? KWVector4<double>(0, 0, 0, 1) : KWVector4<double>(0, 0, 1, 0);
}

VxRayHit VxGeode::cast(const KWRay3<double>&, VxSceneInstance*)
{
    throw KWUnsupportedOperationException("not implemented yet", "VxGeode", 70);
}

void VxGeode::print(std::ostream&, int) const { pending(); }

void VxGeode::position(KWArray<KWVector3<double>>&) const
{
    throw KWUnsupportedOperationException("subclass must implement", "VxGeode", 52);
}

KWVector3<double> VxGeode::normal() const { return KWVector3<double>(0, 0, 1); }

KWPtr<VxImageSource> VxGeode::texture(const VxString& name) const
{
    if (!(name == VxString("color")))
        throw KWIllegalArgumentException(KWString((std::string("no such texture: ") + name.c_str()).c_str()));
    return _image;
}

KWPtr<VxImageSource> VxGeode::texture() const { return _image; }
void VxGeode::setTexture(const VxString&, const KWPtr<VxImageSource>&) { pending(); }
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

void VxGeode::setLighting(bool, const VxLightSet&, const VxMaterialProperties&, const KWMatrix44Tmpl<double>&, bool,
                          const KWMatrix44Tmpl<double>&)
{
    pending();
}

bool VxGeode::getSmoothEdges() const { return _smoothEdges; }
void VxGeode::setSmoothEdges(bool smooth) { _smoothEdges = smooth; }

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

const KWPtr<VxLightFilter>& VxGeode::getLightFilter() const { pending(); }
const KWPtr<VxLightFilter>& VxGeode::getLightFilter() { pending(); }
void VxGeode::setLightFilter(const VxLightFilter&) { pending(); }
bool VxGeode::needsShadowMap() const { pending(); }
bool VxGeode::writeToShadowMap(std::uint32_t) const { pending(); }
const KWMatrix44Tmpl<double>& VxGeode::getLitObjectMap() const { pending(); }
bool VxGeode::needsLights() const { pending(); }
bool VxGeode::renderInMainScene() const { pending(); }
VxImageFilterChain& VxGeode::filters() { pending(); }
const VxImageFilterChain& VxGeode::filters() const { pending(); }
int VxGeode::numFilters() const { pending(); }
