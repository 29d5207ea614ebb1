/*
 * Supplies default behaviour for pixel sources, leaving a subclass to provide at least
 * pixelTransformSupport and the agent form of getNimbrel. The defaults lean on one another:
 * fixSourcePixelTransform goes through fixPixelTransform, which asks the virtual
 * pixelTransformSupport, and repr and print go through className. Overriding one therefore changes
 * the answers of those built on it. The state kept here is the image space alone.
 */
#include <Vantrix/VxImageSource.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxRenderParameters.h>

#include <cmtime/CMTime.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>

#include <nimbrel/core/NBNode.h>

#include <cmath>
#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <typeinfo>

VxImageSource::VxImageSource() = default;
// The shared base is started fresh rather than copied, so a copy takes over the image space but
// not the other object's owners.
VxImageSource::VxImageSource(const VxImageSource& other) : KWShared_base(), _imageSpace(other._imageSpace) {}
VxImageSource& VxImageSource::operator=(const VxImageSource& other)
{
    _imageSpace = other._imageSpace;
    return *this;
}
VxImageSource::~VxImageSource() = default;

KWPtr<VxImageSource> VxImageSource::clone() const
{
    KW_THROW(KWUnsupportedOperationException, "subclass must implement");
}

bool VxImageSource::getBoundary(VxAgent&, KWRect<double>*)
{
    return false;
}

bool VxImageSource::filteredEdges()
{
    return false;
}

bool VxImageSource::filteredEdges(bool)
{
    // Goes through the virtual plain form, so a subclass that overrides just that one also answers
    // the deep question.
    return filteredEdges();
}

VxImageSource* VxImageSource::getDelegate(const VxRenderParameters&)
{
    return this;
}

void VxImageSource::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters)
{
    if (!m)
        return;
    const int level = pixelTransformSupport(parameters);
    // The matrix stays untouched here, perspective included; the levels below throw away the parts
    // the source cannot render.
    if (level >= 6)
        return;
    KWMatrix44Tmpl<double>& x = *m;
    if (level == 5) {
        KWMatrix44Tmpl<double> affine;
        // If no affine approximation around the origin is found, the matrix keeps its perspective.
        if (perspectiveToAffine(x, KWVector3<double>(0.0, 0.0, 0.0), affine))
            x = affine;
        return;
    }
    KWVector3<double> scale, translate;
    double angle = 0.0;
    switch (level) {
    case 1:
        // Level 1 drops the translation as well: a scale by 2 with a move by 10 becomes the bare
        // scale by 2.
        getScaleTranslate(x, scale, translate);
        x.setIdentity();
        x.rightScale(scale.x, scale.y, 1.0);
        return;
    case 2:
    case 3:
        getScaleTranslateFlip(x, scale, translate);
        x.setIdentity();
        x.rightScale(scale.x, scale.y, 1.0);
        x.leftTranslate(translate.x, translate.y, translate.z);
        return;
    case 4:
        getScaleTranslateRotate(x, scale, translate, angle);
        x.setIdentity();
        // The order matters: scale first, then rotation and translation multiplied on the left, so
        // a point is scaled, turned and finally moved. Swapping them would shear the result or
        // rotate the offset.
        x.rightScale(scale.x, scale.y, 1.0);
        x.leftRotate(angle, KWMatrix44Tmpl<double>::kZAxis);
        x.leftTranslate(translate.x, translate.y, 0.0);
        return;
    default: // 0 and below
        x.setIdentity();
        return;
    }
}

void VxImageSource::fixSourcePixelTransform(VxAgent& agent, KWMatrix44Tmpl<double>* m,
                                            const VxRenderParameters& parameters)
{
    fixPixelTransform(agent, m, parameters);
}

VxImageSource::ImageSpace VxImageSource::imageSpace()
{
    return _imageSpace;
}

void VxImageSource::setImageSpace(ImageSpace space)
{
    _imageSpace = space;
}

bool VxImageSource::inheritUseSourcePixelSpace()
{
    return false;
}

NBRef<NBNode> VxImageSource::getNimbrel(const VxRenderParameters& parameters)
{
    // The agent lives on the stack for this one pull, so nothing may hold on to it after the call.
    VxAgent agent(this, parameters);
    return getNimbrel(agent);
}

uint64_t VxImageSource::estimateRenderMemory(std::set<KWHash128>&)
{
    return 0;
}

VxString VxImageSource::className() const
{
    const char* mangled = typeid(*this).name();
    int status = 0;
    // __cxa_demangle allocates with malloc, hence std::free as the deleter. When it fails, the
    // mangled name is returned instead.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return VxString(status == 0 && demangled ? demangled.get() : mangled);
}

VxString VxImageSource::repr() const
{
    return className();
}

void VxImageSource::print(std::ostream& os, int indent) const
{
    printIndent(os, indent);
    os << className().c_str() << '\n';
    os.flush();
}

KWPtr<VxImageSource> VxImageSource::getSourceAtTime(CMTime, bool, const QVRenderParams&)
{
    return KWPtr<VxImageSource>(this);
}

void VxImageSource::adjustCasterLocalToWorld(const VxLight&, const VxGeode&, KWMatrix44Tmpl<double>&, VxPolygon&,
                                             KWRect<double>&)
{
}

bool VxImageSource::handlesDepthOfField()
{
    return false;
}

KWRect<int> VxImageSource::polyToDOD(const VxImagePolygon& polygon)
{
    if (polygon.size() == 0)
        return KWRect<int>();
    double x0 = polygon.pos()[0].x, x1 = x0, y0 = polygon.pos()[0].y, y1 = y0;
    for (int i = 1; i < polygon.size(); ++i) {
        const auto& p = polygon.pos()[i];
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // The tolerance keeps a minimum such as 2.99999995 at pixel 3 instead of widening the
    // rectangle to 2. For x from 2.3 to 5.1 the result starts at 2 and is 6 - 2 = 4 wide.
    const int ix = static_cast<int>(std::floor(x0 + 1e-7));
    const int iy = static_cast<int>(std::floor(y0 + 1e-7));
    return KWRect<int>(ix, iy, static_cast<int>(std::ceil(x1)) - ix, static_cast<int>(std::ceil(y1)) - iy);
}

void VxImageSource::printIndent(std::ostream& os, int indent)
{
    for (int i = 0; i < indent; ++i)
        os << "  ";
}
