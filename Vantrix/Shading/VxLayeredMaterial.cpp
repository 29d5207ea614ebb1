#include <Vantrix/Shading/VxLayeredMaterial.h>

#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWException.h>
#include <kernwell/KWHashWriteStream.h>

#include <ostream>

VxLayeredMaterial::VxLayeredMaterial() = default;
VxLayeredMaterial::~VxLayeredMaterial() = default;

void VxLayeredMaterial::appendLayer(const KWPtr<VxMaterialLayer>& layer)
{
    if (!layer)
        throw_KWNullPointerException(false);
    layer->setID(static_cast<std::int32_t>(layers.size()));
    layers.push_back(layer);
}

KWHash128 VxLayeredMaterial::getHash() const
{
    KWHashWriteStream out;
    out.writeValue(static_cast<std::int32_t>(workingColorSpace));
    out.writeValue(useShadows);
    out.writeValue(static_cast<std::int32_t>(layers.size()));
    for (const KWPtr<VxMaterialLayer>& layer : layers) {
        out.writeValue(layer->kindName());
        out.writeValue(layer->getID());
    }
    return out.getHash();
}

KWPtr<Tintwork::Program> VxLayeredMaterial::makeProgram(const VxContext&)
{
    throw KWUnsupportedOperationException("not implemented yet");
}

bool VxLayeredMaterial::isOpaque(const VxTextureEvaluator*) const
{
    for (const KWPtr<VxMaterialLayer>& layer : layers)
        if (layer->isOpaque(*this))
            return true;
    return false;
}

void VxLayeredMaterial::printMaterialDetails(std::ostream& out, int indent) const
{
    VxMaterial::printMaterialDetails(out, indent);
    for (const KWPtr<VxMaterialLayer>& layer : layers)
        layer->print(out, indent + 1);
}
