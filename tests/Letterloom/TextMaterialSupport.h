#pragma once

// Small helpers of the text material tests.

#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

#include <cstddef>
#include <memory>

namespace txtest {

/// The style's material at the index as the layered material it is.
inline QVLayeredMaterial& layered(const std::shared_ptr<TXTextStyle>& style, std::size_t index)
{
    return *dynamic_cast<QVLayeredMaterial*>(style->getMaterials().at(index));
}

/// A new substance layer with its shading channels, named `name`.
inline QVChannelFolder* newSubstanceLayer(const char* name)
{
    auto* layer = dynamic_cast<QVMaterialSubstanceLayer*>(
        QVMaterialSubstanceLayer_Factory::getInstance()->createChannel(KWString(name), QVChannelBase::nextID()));
    if (layer)
        layer->makeShadingChannels();
    return layer;
}

} // namespace txtest
