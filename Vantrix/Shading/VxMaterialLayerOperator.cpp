/*
 * Supplies the defaults a concrete operator falls back on for the eval form it does not override.
 */
#include <Vantrix/Shading/VxMaterialLayerOperator.h>

#include <Vantrix/Shading/VxMaterialLayer.h>

#include <kernwell/KWHashWriteStream.h>

#include <iostream>

VxMaterialLayerOperator::VxMaterialLayerOperator() = default;
VxMaterialLayerOperator::~VxMaterialLayerOperator() = default;

void VxMaterialLayerOperator::eval(const LayerContext&, SurfaceProperties&) { std::cerr << "no op\n"; }

void VxMaterialLayerOperator::eval(const LayerContext&, Tintwork::VarT<Tintwork::Node>&) { std::cerr << "no op\n"; }

void VxMaterialLayerOperator::writeHash(KWHashWriteStream& out)
{
    // The name comes from the dynamic type, so a derived operator writes its own class name
    // without overriding this.
    out.writeValue(vxRuntimeTypeName(*this).c_str());
}
