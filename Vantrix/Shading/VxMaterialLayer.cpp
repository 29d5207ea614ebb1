#include <Vantrix/Shading/VxMaterialLayer.h>

#include <Vantrix/VxImageSource.h>

#include <kernwell/KWHashWriteStream.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <ostream>

std::string vxRuntimeTypeName(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

VxMaterialLayer::VxMaterialLayer(std::intptr_t source) : sourceID(source) {}
VxMaterialLayer::~VxMaterialLayer() = default;

std::string VxMaterialLayer::kindName() const { return vxRuntimeTypeName(*this); }

void VxMaterialLayer::isOpaque(bool&, VxLayeredMaterial*, const VxTextureEvaluator*) const {}

void VxMaterialLayer::computeVertex(const LayerContext&, SurfaceProperties&) {}

void VxMaterialLayer::computeNormal(const LayerContext&, SurfaceProperties&) {}

KWHash128 VxMaterialLayer::getHash()
{
    KWHashWriteStream out;
    writeHash(out);
    return out.getHash();
}

void VxMaterialLayer::writeHash(KWHashWriteStream& out)
{
    out.writeValue(separateEnvResponse);
    out.writeValue(onlyWhereOpaque);
    out.writeValue(unlimitedSamplers);
}

std::ostream& VxMaterialLayer::print(std::ostream& out, int indent) const
{
    VxImageSource::printIndent(out, indent);
    out << kindName() << "\n";
    if (separateEnvResponse) {
        VxImageSource::printIndent(out, indent + 1);
        out << "separateEnvResponse: true\n";
    }
    if (onlyWhereOpaque) {
        VxImageSource::printIndent(out, indent + 1);
        out << "onlyWhereOpaque: true\n";
    }
    return out;
}
