/*
 * Supplies what solids share: a stored part number, a constant plane and a text dump, with drawing
 * left to subclasses.
 */
#include <Vantrix/VxSolid.h>

#include <ostream>

VxSolid::VxSolid() = default;
VxSolid::VxSolid(const VxSolid& other) = default;
VxSolid& VxSolid::operator=(const VxSolid& other) = default;
VxSolid::~VxSolid() = default;

KWVector4<double> VxSolid::plane() const { return KWVector4<double>(0, 0, 0, -1); }

void VxSolid::print(std::ostream& out, int indent) const
{
    // Two spaces per level; zero or negative indent writes none.
    for (int i = 0; i < indent; ++i)
        out << "  ";
    out << "VxSolid(\"" << name.c_str() << "\"" << ", part=" << part << ")\n";
    printTransform(out, indent);
}

std::int32_t VxSolid::index() const { return part; }
void VxSolid::setIndex(std::int32_t p) { part = p; }
