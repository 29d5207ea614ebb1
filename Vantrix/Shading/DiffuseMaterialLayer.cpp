#include <Vantrix/Shading/DiffuseMaterialLayer.h>

namespace {

constexpr std::int32_t kDiffuseLastOperator = 8;

} // namespace

DiffuseMaterialLayer::DiffuseMaterialLayer(std::int32_t source) : VxMaterialLayer(source) {}
DiffuseMaterialLayer::~DiffuseMaterialLayer() = default;

void DiffuseMaterialLayer::setBlendMode(std::int32_t mode)
{
    if (mode == blendMode)
        return;
    blendMode = mode;
    if (mode >= 0 && mode <= kDiffuseLastOperator)
        colorOperator = static_cast<ColorOperator>(mode);
}
