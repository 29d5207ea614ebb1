/*
 * Builds the complete parameter set for rendering one frame of a document by merging the caller's
 * arguments, the scene settings, the export settings and, where those defer to it, the viewer
 * state. Image format and technology are settled first because later values derive from them;
 * quality, feature switches, fields and camera follow. The camera lookup is a function of its own
 * that can also be called with a viewer. An empty camera from it leaves the parameters' camera as
 * it was.
 */
#include <Talvex/RenderEngine/QVFillExportRenderParams.h>

#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVNodeCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/UI/state/QVCanvasState.h>
#include <Talvex/UI/state/QVViewerState.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>

#include <cmath>
#include <rasterine/GLConstants.h>

namespace {

/// The host render quality table: render quality, text quality, high-quality
/// resampling, shape and 3D-intersection antialiasing.
void setQualityRow(QVRenderParams& params, int quality)
{
    // Values other than 1 and 2 share the default row, so a negative quality that reaches this
    // table renders like 0.
    switch (quality) {
    case 1:
        params.setRenderQuality(2);
        params.setTextRenderQuality(2);
        params.setDoHighQualityResampling(false);
        params.setDoShapeAntialiasing(true);
        params.setDo3DIntersectionAntialiasing(false);
        break;
    case 2:
        params.setRenderQuality(6);
        params.setTextRenderQuality(6);
        params.setDoHighQualityResampling(true);
        params.setDoShapeAntialiasing(true);
        params.setDo3DIntersectionAntialiasing(true);
        break;
    default:
        params.setRenderQuality(0);
        params.setTextRenderQuality(0);
        params.setDoHighQualityResampling(false);
        params.setDoShapeAntialiasing(false);
        params.setDo3DIntersectionAntialiasing(false);
        break;
    }
}

/// A three-state export switch: 2 as the viewer shows it, 0 on, else off.
bool threeState(std::uint32_t mode, bool viewer)
{
    // Mode 1, like any value above 2, gives false whatever the viewer shows.
    return mode == 2 ? viewer : mode == 0;
}

} // namespace

void QVFillExportRenderParams(QVDocument& document, const CMTime& time, int quality, bool fields, float scaleX,
                              float scaleY, int depth, const KWColorSpaceHandle& outputSpace,
                              const KWColorSpaceHandle& workingSpace, int imageType,
                              const VxRenderingTechnology& technology, int virtualScreen, QVRenderParams& params,
                              bool encodingDocument)
{
    // Without a scene the function returns before the first setter, so params keeps whatever the
    // caller put there.
    QVScene* scene = document.getScene();
    if (!scene)
        return;
    const QVSceneSettings settings = scene->getSettings();

    // Image attributes and technology, then the depth.
    KWImageAttributes attributes;
    // Any type other than texture falls back to bitmap, so an unknown value never reaches the
    // attributes.
    attributes.imageType = imageType == KWImageAttributes::kImageTypeTexture ? KWImageAttributes::kImageTypeTexture
                                                                              : KWImageAttributes::kImageTypeBitmap;
    attributes.width = settings.width;
    attributes.height = settings.height;
    attributes.bitsPerChannel = 8;
    attributes.channels = 4;
    attributes.channelOrder = KWPixelFormat::kARGB8;
    attributes.textureTarget = Rasterine::GLenums::kTextureRectangle;
    attributes.storageHint = Rasterine::GLenums::kStoragePrivate;
    // A copy, so the bit depth chosen below does not change the caller's technology.
    VxRenderingTechnology renderTechnology = technology;
    // Pixel format, bits per channel and the technology's bit depth have to agree, so each known
    // depth sets all three together. This must happen before the request is filled, since the
    // attributes, the technology and the render format are all taken from here. Depth 1, for
    // example, gives k16Bit, kRGBAHalf and 16 bits per channel.
    switch (depth) {
    case 0:
        renderTechnology.setBitDepth(KWBitDepth::k8Bit);
        attributes.channelOrder = KWPixelFormat::kARGB8;
        attributes.bitsPerChannel = 8;
        break;
    case 1:
        renderTechnology.setBitDepth(KWBitDepth::k16Bit);
        attributes.channelOrder = KWPixelFormat::kRGBAHalf;
        attributes.bitsPerChannel = 16;
        break;
    case 2:
        renderTechnology.setBitDepth(KWBitDepth::k32Bit);
        attributes.channelOrder = KWPixelFormat::kRGBAFloat;
        attributes.bitsPerChannel = 32;
        break;
    default:
        attributes.channelOrder = KWPixelFormat::kARGB8;
        attributes.bitsPerChannel = 8;
        break;
    }

    // The request.
    params.setTime(time);
    params.setResolution(KWVector2<double>(scaleX, scaleY));
    params.setImageAttr(attributes);
    // Provisional value: when fields are asked for, the export settings' field mode replaces it
    // further down.
    params.setRenderFields(fields);
    params.state.pixelAspectRatio = settings.pixelAspectRatio;
    params.setBackgroundColor(settings.backgroundColor);
    params.setBackgroundMode(settings.backgroundMode);
    params.setRenderingTechnology(renderTechnology);
    params.state._renderFormat = attributes.channelOrder;
    params.setVirtualScreen(virtualScreen);
    params.setOutputColorSpace(outputSpace);
    params.setWorkingColorSpace(workingSpace);
    params.setBlendingGamma(static_cast<float>(scene->getBlendingGamma()));
    // Rounding up keeps a partly covered last column or row inside the region: a width of 1921 at
    // scale 0.5 gives 960.5 and so 961 pixels. The image attributes above keep the unscaled scene
    // size.
    params.setROI(KWRect<int>(0, 0, static_cast<int>(std::ceil(settings.width * static_cast<double>(scaleX))),
                              static_cast<int>(std::ceil(settings.height * static_cast<double>(scaleY)))));
    params.clearHashes();

    // The viewer state the export settings may defer to.
    QVViewerState fallbackViewer;
    const QVCanvasState* canvas = document.getCanvasState();
    // Without a canvas state, view 0 is looked up.
    QVViewerState* documentViewer = document.getViewerState(canvas ? canvas->getActiveView() : 0);
    // Bound either to the document's viewer state or to the default-constructed local, so the code
    // below can read viewer without a null check. The local has to live as long as this reference
    // does.
    const QVViewerState& viewer = documentViewer ? *documentViewer : fallbackViewer;
    QVExportSettings exportSettings;
    scene->getExportSettings(exportSettings);

    // The export settings choose the quality only for a negative value on an encoding document. A
    // quality of 1 uses the table even when encoding, and -1 without encoding uses the table's
    // default row.
    if (quality < 0 && encodingDocument) {
        const QVExportQuality exportQuality = exportSettings.getRenderQuality();
        // This setting defers all five quality values to the viewer state, hence the casts from
        // the viewer's own values; every other setting supplies its own five from the export
        // settings.
        if (exportQuality == kQVExportQualityBest) {
            params.setRenderQuality(static_cast<QVQuality>(viewer.getRenderQuality()));
            params.setTextRenderQuality(static_cast<QVTextQuality>(viewer.getTextRenderQuality()));
            params.setDoHighQualityResampling(viewer.getHighQualityResampling());
            params.setDoShapeAntialiasing(viewer.getShapeAntialiasing());
            params.setDo3DIntersectionAntialiasing(viewer.get3DIntersectionAntialiasing());
        } else {
            params.setRenderQuality(exportQuality);
            params.setTextRenderQuality(exportSettings.getTextRenderQuality());
            params.setDoHighQualityResampling(exportSettings.getUseHighQualityResampling());
            params.setDoShapeAntialiasing(exportSettings.getUseShapeAntialiasing());
            params.setDo3DIntersectionAntialiasing(exportSettings.getUse3DIntersectionAntialiasing());
        }
    } else {
        setQualityRow(params, quality);
    }

    params.setMotionBlur(threeState(exportSettings.getMotionBlurMode(), viewer.getShowMotionBlur()));
    params.setShowFrameBlending(threeState(exportSettings.getFrameBlendingMode(), viewer.getShowFrameBlending()));
    params.setShowLighting(threeState(exportSettings.getLightingMode(), viewer.getShowLighting()));
    params.setShowShadows(threeState(exportSettings.getShadowsMode(), viewer.getShowShadows()));
    params.setShowReflection(threeState(exportSettings.getReflectionsMode(), viewer.getShowReflection()));
    // Scene support is tested first and overrides the switch: with mode 0 (on) in a scene that
    // does not support depth of field, the result is still off.
    params.setShowDepthOfField(scene->isDepthOfFieldSupported() &&
                               threeState(exportSettings.getDepthOfFieldMode(), viewer.getShowDepthOfField()));
    params.setMotionBlurSamples(static_cast<int>(settings.motionBlurSamples));
    params.setMotionBlurDuration(settings.motionBlurDuration);
    params.setSharpScaling(settings.sharpScaling);

    // When fields are not asked for, the false set earlier stands and the field mode in params is
    // left untouched. When they are, export mode 0 or 2 keeps field rendering on and any other
    // mode turns it off again.
    if (fields) {
        params.setFieldRenderingMode(static_cast<std::uint32_t>(settings.fieldRenderingMode));
        params.setRenderFields(exportSettings.getFieldRenderingMode() == 0 ||
                               exportSettings.getFieldRenderingMode() == 2);
    }

    // The camera: only documents rendered as an export take one.
    if (encodingDocument) {
        // The viewer argument is left at its null default, so a camera looking from a node is
        // built without one.
        if (KWPtr<VxCamera> camera = QVExportCamera(*scene, exportSettings.getCamera(), time))
            params.setCamera(camera);
    }
    params.setDisplay3DGrid(false);
    params.clearHashes();

    params.state.fullViewRender = settings.is360Project();
}

KWPtr<VxCamera> QVExportCamera(QVScene& scene, std::uint32_t camera, const CMTime& time, QVViewerState* viewer)
{
    // Values 0 to 10 all mean the active camera at the given time, so none of them is ever looked
    // up as a node ID.
    if (camera < 11) {
        // An ID of 0 stands for no active camera. That case, and an ID whose node is not a
        // QVCamera, both fall through to the empty result.
        if (const std::uint32_t id = scene.getActiveCamera(time)) {
            if (auto* node = dynamic_cast<QVCamera*>(scene.getNode(id)))
                return KWPtr<VxCamera>(node->cameraAtTime(time));
        }
        return {};
    }
    // The viewer's own camera (20) exists only with an interface.
    if (camera == 20)
        return {};
    // The value is now a node ID. The cast only tests the node's type; the camera object is built
    // from the scene and the ID and then given the requested time.
    if (dynamic_cast<QVCamera*>(scene.getNode(camera))) {
        KWPtr<QVSceneCamera> sceneCamera(new QVSceneCamera(&scene, camera));
        sceneCamera->setCurrentTime(false);
        sceneCamera->setTime(time);
        return KWPtr<VxCamera>(sceneCamera);
    }
    // Reached for every remaining ID that does not name a QVCamera. The viewer is passed on as
    // received and may be null.
    return KWPtr<VxCamera>(new QVNodeCamera(&scene, camera, viewer));
}
