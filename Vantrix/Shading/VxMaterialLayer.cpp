#include <Vantrix/Shading/VxMaterialLayer.h>

#include <ostream>

VxMaterialLayer::VxMaterialLayer(std::int32_t source) : sourceID(source) {}
VxMaterialLayer::~VxMaterialLayer() = default;

bool VxMaterialLayer::isOpaque(const VxLayeredMaterial&) const { return false; }

void VxMaterialLayer::print(std::ostream& out, int indent) const
{
    for (int i = 0; i < indent; ++i)
        out << "  ";
    out << kindName() << "(id=" << id << ", source=" << sourceID << ")\n";
}
