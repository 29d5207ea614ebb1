#pragma once

// Small helpers of the text material tests.

#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/Factories/QVMaterialPaintLayer_Factory.h>
#include <Talvex/Application/Factories/QVMaterialSubstanceLayer_Factory.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialPaintLayer.h>
#include <Talvex/CompositorObject/QVMaterialSubstanceLayer.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelColorNoAlpha.h>
#include <paramlink/QVChannelFolder.h>

#include <cstddef>
#include <cstdint>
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
    if (layer) {
        layer->makeShadingChannels();
        // Made under its kind's name; the tests tell layers apart by theirs.
        layer->setName(KWString(name));
    }
    return layer;
}

/// Sets a colour channel (no alpha) to the sRGB colour at time zero.
inline void setColor(QVChannelBase* channel, float r, float g, float b)
{
    dynamic_cast<QVChannelColorNoAlpha&>(*channel).setColor(kCMTimeZero,
                                                            KWColor(r, g, b, 1.0f, KWColorSpaceCache::sRGB()));
}

/// Sets the layer's channel `id` to value at time zero.
inline void setValue(QVChannelFolder& layer, std::uint32_t id, double value)
{
    dynamic_cast<QVChannel&>(*layer.getChildWithID(id)).setValue(kCMTimeZero, value);
}

/// The paints the material tests show, one of each kind and three car paints.
enum class SamplePaint { smoothLatex, texturedLatex, watercolor, carMetal, carPearl, carGhost };

/// A new paint layer set up as `kind` (null if the factory makes none).
inline QVMaterialPaintLayer* newSamplePaint(SamplePaint kind)
{
    using P = QVMaterialPaintLayer;
    auto* paint = dynamic_cast<P*>(
        QVMaterialPaintLayer_Factory::getInstance()->createChannel(KWString("Paint"), QVChannelBase::nextID()));
    if (!paint)
        return nullptr;
    switch (kind) {
    case SamplePaint::smoothLatex:
        paint->setPaintType(P::kSmoothLatex);
        setColor(paint->getChildWithID(P::kColorID), 0.2f, 0.4f, 0.8f);
        setValue(*paint, P::kGlossinessID, 0.7);
        break;
    case SamplePaint::texturedLatex:
        paint->setPaintType(P::kTexturedLatex);
        setColor(paint->getChildWithID(P::kColorID), 0.8f, 0.5f, 0.3f);
        setValue(*paint, P::kSurfaceTypeID, 10.0); // stucco
        setValue(*paint, P::kStrokeMapGainID, 0.5);
        break;
    case SamplePaint::watercolor:
        paint->setPaintType(P::kWatercolor);
        setColor(paint->getChildWithID(P::kColorID), 0.3f, 0.6f, 0.4f);
        break;
    case SamplePaint::carMetal:
    case SamplePaint::carPearl:
    case SamplePaint::carGhost:
        paint->setPaintType(P::kCarPaint);
        setColor(paint->getChildWithID(P::kColorID), 0.7f, 0.1f, 0.1f);
        setValue(*paint, P::kCarPaintTypeID,
                 kind == SamplePaint::carMetal ? 0.0 : kind == SamplePaint::carPearl ? 3.0 : 8.0);
        if (kind == SamplePaint::carPearl) {
            setColor(paint->getChildWithID(P::kColorID), 0.2f, 0.3f, 0.7f);
            setColor(paint->getChildWithID(P::kColor2ID), 0.9f, 0.8f, 0.95f);
        }
        setValue(*paint, P::kGlossinessID, 0.8);
        break;
    }
    return paint;
}

} // namespace txtest
