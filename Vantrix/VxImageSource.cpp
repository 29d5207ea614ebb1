#include <Vantrix/VxImageSource.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImagePolygon.h>
#include <Vantrix/VxRenderParameters.h>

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
VxImageSource::VxImageSource(const VxImageSource& other) : KWShared_base(), KWShared(), _imageSpace(other._imageSpace) {}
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
    return filteredEdges();
}

VxImageSource* VxImageSource::getDelegate(const VxRenderParameters&)
{
    return this;
}

namespace {

// Column lengths of the upper-left 2x2 part, the scale of a 2-D map.
void scaleOf(const KWMatrix44Tmpl<double>& m, double& sx, double& sy)
{
    sx = std::hypot(m[0][0], m[1][0]);
    sy = std::hypot(m[0][1], m[1][1]);
}

} // namespace

void VxImageSource::fixPixelTransform(VxAgent&, KWMatrix44Tmpl<double>* m, const VxRenderParameters& parameters)
{
    if (!m)
        return;
    const int level = pixelTransformSupport(parameters);
    if (level >= 6)
        return;
    KWMatrix44Tmpl<double>& x = *m;
    if (level <= 0) {
        x.setIdentity();
        return;
    }
    if (level == 5) {
        KWMatrix44Tmpl<double> affine;
        if (perspectiveToAffine(x, KWVector3<double>(0.0, 0.0, 0.0), affine))
            x = affine;
        return;
    }
    // Levels 1 to 4 work on the affine part after the homogeneous scale.
    const double w = x[3][3] != 0.0 ? x[3][3] : 1.0;
    const double tx = x[0][3] / w, ty = x[1][3] / w, tz = x[2][3] / w;
    double sx = 0.0, sy = 0.0;
    scaleOf(x, sx, sy);
    sx /= std::fabs(w);
    sy /= std::fabs(w);
    if (level == 1) {
        x.setIdentity();
        x.rightScale(sx, sy, 1.0);
        return;
    }
    if (level <= 3) {
        const double fx = (x[0][0] / w) < 0.0 ? -sx : sx;
        const double fy = (x[1][1] / w) < 0.0 ? -sy : sy;
        x.setIdentity();
        x.rightScale(fx, fy, 1.0);
        x.leftTranslate(tx, ty, tz);
        return;
    }
    const double angle = std::atan2(x[1][0], x[0][0]);
    const double det = x[0][0] * x[1][1] - x[0][1] * x[1][0];
    if (det < 0.0)
        sy = -sy;
    x.setIdentity();
    x.rightScale(sx, sy, 1.0);
    x.leftRotate(angle, KWMatrix44Tmpl<double>::kZAxis);
    x.leftTranslate(tx, ty, 0.0);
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
    const int ix = static_cast<int>(std::floor(x0 + 1e-7));
    const int iy = static_cast<int>(std::floor(y0 + 1e-7));
    return KWRect<int>(ix, iy, static_cast<int>(std::ceil(x1)) - ix, static_cast<int>(std::ceil(y1)) - iy);
}

void VxImageSource::printIndent(std::ostream& os, int indent)
{
    for (int i = 0; i < indent; ++i)
        os << "  ";
}
