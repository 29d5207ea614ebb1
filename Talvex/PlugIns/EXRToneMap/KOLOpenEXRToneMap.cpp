/*
 * Declares the filter's four sliders and its rendering properties, and renders by putting a
 * tone-map node that carries the slider values over the input's graph node; no pixel is computed
 * here.
 */
#include "KOLOpenEXRToneMap.h"

#include <Talvex/RenderEngine/Nodes/NbcEXRToneMap.h>

#include <extenda/FxBundle.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBRef.h>

bool KOLOpenEXRToneMap::addParameters()
{
    auto* creation = fxAPI<FxParameterCreationAPI>(apiManager());
    // The && chain stops at the first slider that cannot be added. The two knee ranges do not
    // overlap: at their closest, 3 and 3.5, hi is about 11.3 and still above lo = 8.
    return creation && creation->addFloatSlider("Exposure", kExposure, 0.0, -10.0, 10.0, -5.0, 5.0, 0.1, 0) &&
           creation->addFloatSlider("Defog", kDefog, 0.0, 0.0, 0.1, 0.0, 0.01, 0.001, 0) &&
           creation->addFloatSlider("Knee Low", kKneeLow, 0.0, -3.0, 3.0, -3.0, 3.0, 0.1, 0) &&
           creation->addFloatSlider("Knee High", kKneeHigh, 5.0, 3.5, 7.5, 3.5, 7.5, 0.1, 0);
}

bool KOLOpenEXRToneMap::properties(FxPropertySink& sink) const
{
    sink.setBool("SupportsNimbrelRendering", true);
    sink.setBool("PixelIndependent", true);
    sink.setBool("PositionIndependent", true);
    sink.setBool("IsThreadSafe", true);
    return true;
}

bool KOLOpenEXRToneMap::renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info)
{
    // Both kinds are checked before the static casts below, which would otherwise read an object
    // of another type.
    if (!output || !input || output->kind() != FxImage::kNimbrel || input->kind() != FxImage::kNimbrel)
        return false;
    auto* source = static_cast<NBNode*>(static_cast<const FxNimbrelImage*>(input)->node);
    auto* retrieval = fxAPI<FxParameterRetrievalAPI>(apiManager());
    if (!source || !retrieval)
        return false;
    double values[4] = {0.0, 0.0, 0.0, 5.0};
    const std::uint32_t ids[4] = {kExposure, kDefog, kKneeLow, kKneeHigh};
    // A failed read returns before the node exists, so nothing has to be released and the output
    // is untouched.
    for (int i = 0; i < 4; ++i)
        if (!retrieval->getFloatValue(&values[i], ids[i], info.time))
            return false;
    auto* node = new NbcEXRToneMap();
    node->Retain();
    node->SetParameter(0, static_cast<float>(values[0]), static_cast<float>(values[1]),
                       static_cast<float>(values[2]), static_cast<float>(values[3]));
    node->SetInput(0, source);
    static_cast<FxNimbrelImage*>(output)->node = node;
    return true;
}

static const FxPlugInClassEntry kClasses[] = {
    EXTENDA_PLUGIN_CLASS(KOLOpenEXRToneMap, kFxProtocol_Filter),
};

EXTENDA_BUNDLE_ENTRY(kClasses)
