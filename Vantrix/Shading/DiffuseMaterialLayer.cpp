#include <Vantrix/Shading/DiffuseMaterialLayer.h>

#include <kernwell/KWException.h>

namespace {

constexpr std::int32_t kDiffuseLastOperator = 8;

} // namespace

DiffuseMaterialLayer::DiffuseMaterialLayer(std::intptr_t source) : VxMaterialLayer(source) {}
DiffuseMaterialLayer::~DiffuseMaterialLayer() = default;

void DiffuseMaterialLayer::setBlendMode(std::int32_t mode)
{
    if (mode == blendMode)
        return;
    blendMode = mode;
    if (mode >= 0 && mode <= kDiffuseLastOperator)
        colorOperator = static_cast<ColorOperator>(mode);
}

void DiffuseMaterialLayer::computeColor(const LayerContext&, SurfaceProperties&)
{
    throw KWUnsupportedOperationException("not implemented yet");
}
