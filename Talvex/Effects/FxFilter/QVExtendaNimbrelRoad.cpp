/*
 * Lets a bundle filter render straight from image-graph node to image-graph node, without pixels
 * passing through bitmaps here. The request's time, scale and pixel rectangles are turned into the
 * plug-in interface's structures, then the filter is called in the order set-up, render, clean-up.
 * The node it leaves in the output image moves into the request. Plug-ins that don't qualify are
 * turned away before anything in the request changes.
 */
#include <Talvex/Effects/FxFilter/QVExtendaNimbrelRoad.h>

#include <Talvex/Application/QVEffectPlugIn.h>
#include <Talvex/Application/QVExtendaBundlePlugIn.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>

#include <extenda/FxPlugIn.h>
#include <nimbrel/core/NBNode.h>

#include <algorithm>

namespace {
// A null plug-in also ends here as false, since dynamic_cast of null gives null. The protocol test
// is what makes the caller's static_cast to FxFilter valid.
bool isBundleFilter(const QVEffectPlugIn* plugIn)
{
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(plugIn);
    if (!bundle)
        return false;
    const std::vector<std::string>& protocols = bundle->record().protocols;
    return std::find(protocols.begin(), protocols.end(), "FxFilter") != protocols.end();
}
} // namespace

bool qvRenderBundleNimbrelFilter(QVExtendaSharedBase& instance, QVEffectPlugInRender& request, VxAgent& agent,
                                 const QVRenderState& state, bool& succeeded)
{
    if (!instance.getPlugInObject() || !isBundleFilter(instance.getPlugIn().get()) ||
        !instance.doesSupportNimbrelRendering(request.time))
        return false;
    // The class entry says FxFilter, so the object is one.
    auto* filter = static_cast<FxFilter*>(instance.getPlugInObject());

    // The time is one or the other: a pointer for plug-ins with rational time, else a frame
    // number. The pointer refers to the local `time`, so it holds only until this function
    // returns.
    QVExtendaParameterHandler& handler = instance.getParameterHandler();
    CMTime time = request.time;
    FxRenderInfo info;
    if (handler.usesRationalTime())
        info.time.time = &time;
    else
        info.time.frame = handler.mediaTimeToFrame(time);
    info.scaleX = request.scaleX;
    info.scaleY = request.scaleY;
    info.depth = kFxDepth_FLOAT32;

    FxImageInfo imageInfo;
    imageInfo.width = request.inputPixels.width;
    imageInfo.height = request.inputPixels.height;
    imageInfo.depth = FxImageInfo::kDepth32Float;
    FxNimbrelImage input, output;
    input.setInfo(imageInfo);
    input.setBounds(FxRect{request.inputPixels.x, request.inputPixels.y,
                           request.inputPixels.x + request.inputPixels.width,
                           request.inputPixels.y + request.inputPixels.height});
    // The input image borrows the node; the request keeps the reference during the call.
    input.node = request.input.get();
    // The same info is refilled for the output, so frameSetup below receives the output's size.
    imageInfo.width = request.outputPixels.width;
    imageInfo.height = request.outputPixels.height;
    output.setInfo(imageInfo);
    output.setBounds(FxRect{request.outputPixels.x, request.outputPixels.y,
                            request.outputPixels.x + request.outputPixels.width,
                            request.outputPixels.y + request.outputPixels.height});

    // The render's transforms and lights were prepared by the filter for
    // this render (and are reset after it).
    (void)agent;
    (void)state;
    bool hardware = false, software = true;
    // A filter without the set-up capability counts as set up; a failed set-up skips the render.
    const bool setUp = !(filter->capabilities() & kFxCapability_FrameSetup) ||
                       filter->frameSetup(info, imageInfo, &hardware, &software);
    succeeded = setUp && filter->renderOutput(&output, &input, info);
    // Clean-up depends on the capability alone and runs after a failed set-up or render too.
    if (filter->capabilities() & kFxCapability_FrameCleanup)
        filter->frameCleanup();


    // The plug-in handed over one reference to its node.
    if (auto* node = static_cast<NBNode*>(output.node)) {
        // The request takes its own reference before the plug-in's is released; the other way
        // round, the node could die in between. This happens after a failed render as well, so the
        // reference isn't leaked.
        request.output = NBRef<NBNode>(node);
        node->Release();
    }
    succeeded = succeeded && request.output;
    // True means only that the request was handled here; failure shows in `succeeded`.
    return true;
}
