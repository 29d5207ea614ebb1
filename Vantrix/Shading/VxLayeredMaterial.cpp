#include <Vantrix/Shading/VxLayeredMaterial.h>

#include <kernwell/KWException.h>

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

bool VxLayeredMaterial::isOpaque() const
{
    for (const KWPtr<VxMaterialLayer>& layer : layers)
        if (layer->isOpaque(*this))
            return true;
    return false;
}

void VxLayeredMaterial::print(std::ostream& out, int indent) const
{
    for (int i = 0; i < indent; ++i)
        out << "  ";
    out << "VxLayeredMaterial(\"" << name.c_str() << "\", compositeOrder=";
    printCompositeOrder(out);
    out << ", layers=" << layers.size() << ", uniforms=" << uniformValues.size() << ")\n";
    for (const KWPtr<VxMaterialLayer>& layer : layers)
        layer->print(out, indent + 1);
}
