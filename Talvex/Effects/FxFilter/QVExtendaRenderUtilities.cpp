/*
 * Supports the hosting of Extenda plug-ins: it converts depths and pixel formats, measures and
 * limits a render agent's scale, calls a plug-in's set-up and render with exceptions caught, and
 * draws the red picture that stands for a failed render. Its longest path fetches another object's
 * picture: the retriever near the end checks the node's bounds, gets a node graph from the editing
 * application's media or from an image source, renders it to floats and converts the result.
 * Drawing through GL comes as a Begin and End pair that share a wrapper holding the saved state.
 */
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVProgressTimeFormatter.h>
#include <Talvex/CompositorObject/QVCloneGenerator.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <reelbase/HostBridge.h>
#include <reelbase/RBHostVideo.h>
#include <reelbase/RBMediaRefChannel.h>
#include <reelbase/RBPlexaEffect.h>
#include <Vantrix/VxNimbrel.h>
#include <reelbase/RBScheduleToken.h>
#include <reelbase/RBSVContext.h>
#include <reelbase/RBImage.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/FxFilter/QVVxNbPixelTransformFixer.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>

#include <Vantrix/VxAgent.h>
#include <Vantrix/VxImageSource.h>
#include <Vantrix/VxImageTransform.h>
#include <Vantrix/VxRenderingTechnology.h>
#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>
#include <extenda/FxPlugIn.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWBlendOptions.h>
#include <kernwell/KWLightWrapOptions.h>
#include <kernwell/KWColorGamut.h>
#include <kernwell/KWRenderModel.h>
#include <kernwell/KWTimer.h>
#include <kernwell/KWUUID.h>
#include <nimbrel/gl/NBGLRenderer.h>
#include <paramlink/QVFactory.h>
#include <pictora/RSNimbrel.h>
#include <rasterine/Context.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/TextureHandle.h>
#include <rasterine/RSTexture.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontData.h>
#include <typeset/TSGlyphRaster.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector4.h>
#include <runtime/Log.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A value that is not one of the constants is logged; a plain 8, 16 or 32 is then taken as the bit
// count and anything else falls back to 32, so the caller gets 8, 16 or 32 whatever the plug-in
// asked for.
int QVExtenda_DepthFromFxDepth(unsigned long depth)
{
    switch (depth) {
    case kQVExtendaFxDepth_UINT8: return 8;
    case kQVExtendaFxDepth_FLOAT16: return 16;
    case kQVExtendaFxDepth_FLOAT32: return 32;
    default: break;
    }
    rt::Log::writef(rt::LogLevel::Error, "Extenda requested invalid image depth: %lu", depth);
    switch (depth) {
    case 32: rt::Log::error("Requested 32, did you intend to request kFxDepth_FLOAT32?"); return 32;
    case 16: rt::Log::error("Requested 16, did you intend to request kFxDepth_FLOAT16?"); return 16;
    case 8: rt::Log::error("Requested 8, did you intend to request kFxDepth_UINT8?"); return 8;
    default: return 32;
    }
}

unsigned long QVExtenda_FxDepthFromDepth(int bitsPerChannel)
{
    if (bitsPerChannel == 32)
        return kQVExtendaFxDepth_FLOAT32;
    if (bitsPerChannel == 16)
        return kQVExtendaFxDepth_FLOAT16;
    return kQVExtendaFxDepth_UINT8;
}

int QVExtenda_PixelFormatFromFxDepth(unsigned long depth) { return depth == kQVExtendaFxDepth_UINT8 ? 2 : 0; }

// Floating-point pixels are red first and 8-bit ones alpha first, so code that touches the bytes
// has to treat 8-bit apart. An unknown depth lands on the 8-bit order.
int QVExtenda_ChannelOrderFromFxDepth(unsigned long depth)
{
    if (depth == kQVExtendaFxDepth_FLOAT32)
        return KWPixelFormat::kRGBAFloat;
    if (depth == kQVExtendaFxDepth_FLOAT16)
        return KWPixelFormat::kRGBAHalf;
    return KWPixelFormat::kARGB8;
}

namespace QVExtendaRenderUtilitiesDetail {

KWMatrix44Tmpl<double> pixelTransformOf(const VxAgent& agent)
{
    return agent.pixelTransform ? *agent.pixelTransform : KWMatrix44Tmpl<double>();
}

} // namespace QVExtendaRenderUtilitiesDetail


namespace {

/// The centre of the agent's region of interest in pixels ((0, 0) without
/// one) and that centre mapped back into the source through the inverse
/// pixel transform; false when the inverse cannot be had or sends the centre
/// to a homogeneous divisor within 1e-7 of 0.
bool regionCentre(const VxAgent& agent, KWVector3<double>* centre, KWVector3<double>* source)
{
    double cx = 0.0, cy = 0.0;
    if (agent.haveROI()) {
        const KWRect<int>& roi = agent.getROI();
        // The halving is done in integers, so the centre is a whole pixel: x 10 with width 5 gives
        // 12, not 12.5.
        cx = double(roi.x + roi.width / 2);
        cy = double(roi.y + roi.height / 2);
    }
    KWMatrix44Tmpl<double> inverse;
    try {
        inverse = agent.getInversePixelTransform();
    } catch (const KWException&) {
        return false;
    }
    const KWVector4<double> mapped = inverse.transform(KWVector4<double>(cx, cy, 0.0, 1.0));
    // The divide by w below would blow up near 0, so such a centre counts as having no source
    // point. With w at 0.5, a mapped x of 40 becomes 80.
    if (mapped.w > -1e-7 && mapped.w < 1e-7)
        return false;
    if (centre)
        *centre = KWVector3<double>(cx, cy, 0.0);
    if (source)
        *source = KWVector3<double>(mapped.x / mapped.w, mapped.y / mapped.w, mapped.z / mapped.w);
    return true;
}

} // namespace

// Under perspective the scale differs from place to place, so it is measured at the source point
// that lands on the centre of the region of interest. On false, scale is left as it was.
bool QVExtenda_GetScale(const VxAgent& agent, KWVector3<double>* scale)
{
    KWVector3<double> point;
    if (!regionCentre(agent, nullptr, &point))
        return false;
    const KWVector3<double> s = getScale(QVExtendaRenderUtilitiesDetail::pixelTransformOf(agent), point);
    if (scale)
        *scale = s;
    return true;
}

// A perspective matrix has no single scale and translation, so it is first replaced by an affine
// one taken around the pixel-space centre. Both results are optional and are written only after
// the last step that can return false. regionCentre still has to find the inverse, though the
// source point is not used here.
bool QVExtenda_GetScaleAndTranslate(VxAgent* agent, KWVector3<double>* scale, KWVector3<double>* translation)
{
    if (!agent)
        return false;
    KWVector3<double> centre;
    if (!regionCentre(*agent, &centre, nullptr))
        return false;
    const KWMatrix44Tmpl<double> m = QVExtendaRenderUtilitiesDetail::pixelTransformOf(*agent);
    KWMatrix44Tmpl<double> affine = m;
    if (!perspectiveToAffine(m, centre, affine))
        return false;
    KWVector3<double> s, t;
    getScaleTranslate(affine, s, t);
    if (scale)
        *scale = s;
    if (translation)
        *translation = t;
    return true;
}

// A null agent leaves out untouched, so the caller should fill it first, as QVExtenda_GetInputNode
// does. When getBoundary throws, the rectangle from getDOD takes its place.
void QVExtenda_GetAgentBoundary(VxAgent* agent, KWRect<int>& out)
{
    if (!agent)
        return;
    KWRect<double> r;
    try {
        r = agent->getBoundary();
    } catch (const KWException&) {
        const KWRect<int> dod = agent->getDOD();
        r = KWRect<double>(dod.x, dod.y, dod.width, dod.height);
    }
    out = QVExtenda_PixelCover(r);
}

bool QVExtenda_GetScale(const VxAgent& agent, double* x, double* y)
{
    KWVector3<double> s;
    if (!QVExtenda_GetScale(agent, &s))
        return false;
    if (x)
        *x = s.x;
    if (y)
        *y = s.y;
    return true;
}

// Failure shows here only as a scale of 0 on all three axes, so a caller that divides by the
// result has to check for 0.
KWVector3<double> QVExtenda_GetScale(const VxAgent& agent)
{
    KWVector3<double> s(0.0, 0.0, 0.0);
    if (!QVExtenda_GetScale(agent, &s))
        return KWVector3<double>(0.0, 0.0, 0.0);
    return s;
}

// Shrinks the agent's pixel transform when an input of this size would exceed
// kQVExtendaMaxInputSize on either axis. True means the transform was changed and scale holds the
// factor; false means it was left alone and scale is 1, for an empty size as well as for one that
// fits.
bool QVExtenda_setPixelTransformToRestrictInputSize(VxAgent& agent, const KWRect<double>& size, bool useScale,
                                                    double* scale)
{
    if (scale)
        *scale = 1.0;
    double width = size.width;
    double height = size.height;
    if (width == 0.0 || height == 0.0)
        return false;
    if (useScale) {
        double sx = 1.0, sy = 1.0;
        if (QVExtenda_GetScale(agent, &sx, &sy)) {
            width *= sx;
            height *= sy;
        }
    }
    const double excessX = width > kQVExtendaMaxInputSize ? width - kQVExtendaMaxInputSize : 0.0;
    const double excessY = height > kQVExtendaMaxInputSize ? height - kQVExtendaMaxInputSize : 0.0;
    if (excessX == 0.0 && excessY == 0.0)
        return false;
    // The axis with the larger excess sets one factor for both, which keeps the picture's
    // proportions. If the limit is M, an input 2M wide and M high gets 0.5 and ends M by M/2.
    const double factor = kQVExtendaMaxInputSize / (excessY > excessX ? height : width);
    KWMatrix44Tmpl<double> m = QVExtendaRenderUtilitiesDetail::pixelTransformOf(agent);
    // Only the x, y and z rows are scaled. Scaling the w row too would cancel out in the
    // homogeneous divide and leave the size unchanged.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m(r, c) *= factor;
    agent.setPixelTransform(m);
    if (scale)
        *scale = factor;
    return true;
}

// --- Rendering a plug-in -------------------------------------------------------------------

FxImageInfo QVExtenda_CalculateImageInfo(const QVExtendaSharedBase* base, const QVSceneNode* node, int width,
                                         int height, int depth, bool, const CMTime& t)
{
    FxImageInfo info;
    info.width = std::max(width, 0);
    info.height = std::max(height, 0);
    info.depth = depth;
    info.field = FxImageInfo::kFieldNone;
    info.premultiplied = true;
    // A plug-in that draws in screen space sees the scene's pixels; any
    // other sees the node's own.
    double aspect = 1.0;
    // When the plug-in draws in screen space but the node has no scene, the ratio stays 1: the
    // node's own ratio is read only on the other branch.
    if (base && node && base->doesTransformFromLocalToScreenSpace(t)) {
        if (const QVScene* scene = node->getScene())
            aspect = scene->getSettings().pixelAspectRatio;
    } else if (const auto* transform = dynamic_cast<const QVTransformNode*>(node)) {
        aspect = transform->getPixelAspectRatio();
    }
    info.pixelAspect = aspect == 0.0 ? 1.0 : aspect;
    return info;
}

// Primaries 0 selects Rec. 709 and 1 selects Rec. 2020; colorInfo 2 then gives the gamut's gamma
// equivalent and 0 its working space. Any other value of either returns the given space unchanged,
// as does an empty space or one equal to the working space of the model below.
KWColorSpaceHandle QVExtenda_ColorInfoToColorSpace(int colorInfo, std::uint32_t primaries,
                                                   const KWColorSpaceHandle& space)
{
    static const KWRenderModel iosRenderModel(1);
    if (!space || KWColorSpaceHandle::isSameColorSpace(space, iosRenderModel.getWorkingColorSpace()))
        return space;
    KWWorkingGamutValue gamut = kKWWorkingGamutLinearRec709;
    if (primaries == 1)
        gamut = kKWWorkingGamutLinearRec2020;
    else if (primaries != 0)
        return space;
    if (colorInfo == 2)
        return KWGetWorkingColorSpaceGammaEquivalent(gamut);
    if (colorInfo == 0)
        return KWGetWorkingColorSpace(gamut);
    return space;
}

// Runs a filter's frame set-up so that a throw counts as a refusal. The pointers hardware and
// software must not be null, since both are written on failure. Only exceptions derived from
// std::exception are caught.
bool QVExtenda_CallFrameSetup(FxFilter& plugIn, const FxRenderInfo& info, const FxImageInfo* inputInfo,
                              bool* hardware, bool* software)
{
    bool ok = false;
    try {
        const FxImageInfo copy = inputInfo ? *inputInfo : FxImageInfo{};
        ok = plugIn.frameSetup(info, copy, hardware, software);
    } catch (const std::exception& e) {
        rt::Log::writef(rt::LogLevel::Error, "Extenda: frame set-up threw: %s", e.what());
    }
    // A plug-in may have set a flag before it failed; clearing both keeps the caller from choosing
    // hardware or software for a refused frame.
    if (!ok)
        *hardware = *software = false;
    return ok;
}

bool QVExtenda_CallFrameSetup(FxGenerator& plugIn, const FxRenderInfo& info, bool* hardware, bool* software)
{
    bool ok = false;
    try {
        ok = plugIn.frameSetup(info, hardware, software);
    } catch (const std::exception& e) {
        rt::Log::writef(rt::LogLevel::Error, "Extenda: frame set-up threw: %s", e.what());
    }
    if (!ok)
        *hardware = *software = false;
    return ok;
}

namespace {

/// A plug-in's render call: the thread's GL context is put back should the
/// plug-in make another one current, and the call is timed when the render
/// logs plug-in render times.
template <class Render>
bool callPlugInRender(const QVRenderParams* params, Render&& render)
{
    // Declared first so that it is destroyed last, after the plug-in has returned or thrown and
    // the time is printed.
    const Rasterine::SavedContext savedContext;
    const bool logTime = params && params->getRenderingTechnology().getLogExtendaRenderTimeEnabled();
    KWTimer timer;
    if (logTime)
        timer.start();
    bool ok = false;
    try {
        ok = render();
    } catch (const std::exception& e) {
        rt::Log::writef(rt::LogLevel::Error, "Extenda: render threw: %s", e.what());
    }
    if (logTime) {
        timer.stop();
        // This is reached after a caught throw as well, so a failed render is timed too. The flush
        // gets the line out at once even when stdout is buffered.
        std::printf("Extenda Graph Building Time (ms) : %g\n", timer.elapsedSeconds() * 1000.0);
        std::fflush(stdout);
    }
    return ok;
}

} // namespace

bool QVExtenda_CallRender(FxFilter& plugIn, FxImage* output, const FxImage* input, const FxRenderInfo& info,
                          const QVRenderParams* params)
{
    return callPlugInRender(params, [&] { return plugIn.renderOutput(output, input, info); });
}

bool QVExtenda_CallRender(FxGenerator& plugIn, FxImage* output, const FxRenderInfo& info,
                          const QVRenderParams* params)
{
    return callPlugInRender(params, [&] { return plugIn.renderOutput(output, info); });
}

// Trims an oversized rectangle evenly on both sides. The trim per side is rounded up to a whole
// number, so the origin moves by whole pixels and the result may end a little under the limit:
// 4099 wide with a limit of 4096 loses 2 on each side and becomes 4095 wide, with x moved by 2.
KWRect<double> QVExtenda_ClampRectToMaxTextureSize(const KWRect<double>& rect, int maxSize)
{
    KWRect<double> r = rect;
    if (r.width > maxSize) {
        const double e = std::ceil((r.width - maxSize) / 2.0);
        r.width -= 2.0 * e;
        r.x += e;
    }
    if (r.height > maxSize) {
        const double e = std::ceil((r.height - maxSize) / 2.0);
        r.height -= 2.0 * e;
        r.y += e;
    }
    return r;
}

// Asks the current GL context for its limit. Without a context, or when the query gives no
// positive value, 4096 is used.
KWRect<double> QVExtenda_ClampRectToMaxTextureSize(const KWRect<double>& rect)
{
    int maxSize = 4096;
    if (Rasterine::currentContext()) {
        Rasterine::GL gl;
        int value = 0;
        gl.getIntegerv(Rasterine::GLenums::kMaxTextureSize, &value);
        if (value > 0)
            maxSize = value;
    }
    return QVExtenda_ClampRectToMaxTextureSize(rect, maxSize);
}

namespace {

constexpr unsigned kGLFramebufferBinding = Rasterine::GLenums::kFramebufferBinding;
constexpr unsigned kGLTextureBindingRectangle = Rasterine::GLenums::kTextureBindingRectangle;
constexpr unsigned kGLColorAttachment0 = Rasterine::GLenums::kColorAttachment0;
constexpr unsigned kGLEnableBit = Rasterine::GLenums::kEnableBit;
constexpr unsigned kGLViewportBit = Rasterine::GLenums::kViewportBit;
constexpr unsigned kGLScissorBit = Rasterine::GLenums::kScissorBit;

} // namespace

// A size under 1 throws, even without a GL context, whereas a missing context gives an empty
// pointer, so callers have two kinds of failure to handle. The colour space has no effect on the
// texture.
std::shared_ptr<RSTextureRect> QVExtenda_CreateTexture(const KWRect<int>& size, int channelOrder,
                                                       const KWColorSpaceHandle&)
{
    namespace gle = Rasterine::GLenums;
    if (size.width < 1 || size.height < 1)
        throw KWIllegalArgumentException("width and height must be positive");
    if (!Rasterine::currentContext())
        return {};
    // Any channel order but the two floating-point ones becomes RGBA8, the alpha-first 8-bit order
    // included; such pixels need their bytes moved before an upload, as
    // QVExtenda_GenerateFailedRenderTexture does.
    const int format = channelOrder == int(KWPixelFormat::kRGBAFloat)  ? gle::kRGBA32F
                       : channelOrder == int(KWPixelFormat::kRGBAHalf) ? gle::kRGBA16F
                                                                      : gle::kRGBA8;
    Rasterine::GL gl;
    return RSTextureRect::make(Rasterine::TextureHandle::create(
        gl, Rasterine::TextureDescription(gle::kTextureRectangle, size.width, size.height, format)));
}

void QVExtenda_GenerateFailedRenderTexture(const QVExtendaSharedBase* base, const std::shared_ptr<RSTexture>& texture,
                                           const KWColorSpaceHandle& space)
{
    namespace gle = Rasterine::GLenums;
    if (!texture || !Rasterine::currentContext())
        return;
    const int width = texture->getWidth();
    const int height = texture->getHeight();
    const int format = texture->getInternalFormat();
    // The texture's own format decides the depth of the picture, so its components match those the
    // texture stores.
    const int depth = format == gle::kRGBA16F ? 16 : format == gle::kRGBA32F ? 32 : 8;
    const std::shared_ptr<KWBitmap> bitmap = QVExtenda_GenerateFailedRenderBitmap(base, width, height, depth, space);
    // The copy below reads width by height pixels from the bitmap, so a smaller one would be read
    // out of bounds.
    if (!bitmap || bitmap->getWidth() != width || bitmap->getHeight() != height)
        return;
    // Packed RGBA rows for the upload; the 8-bit picture is alpha first.
    const std::size_t bytesPerComponent = depth == 32 ? 4 : depth == 16 ? 2 : 1;
    const std::size_t rowBytes = std::size_t(width) * 4 * bytesPerComponent;
    std::vector<std::uint8_t> texels(rowBytes * std::size_t(height));
    const auto* source = static_cast<const std::uint8_t*>(bitmap->getData());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = source + std::size_t(y) * std::size_t(bitmap->getBytesPerRow());
        std::uint8_t* to = texels.data() + std::size_t(y) * rowBytes;
        if (depth != 8) {
            std::memcpy(to, from, rowBytes);
            continue;
        }
        for (int x = 0; x < width; ++x, from += 4, to += 4) {
            // Alpha, red, green, blue becomes red, green, blue, alpha: 255, 255, 128, 128 is
            // stored as 255, 128, 128, 255.
            to[0] = from[1];
            to[1] = from[2];
            to[2] = from[3];
            to[3] = from[0];
        }
    }
    const unsigned type = depth == 32 ? gle::kFloat : depth == 16 ? gle::kHalfFloat : gle::kUnsignedByte;
    Rasterine::GL gl;
    int bound = 0;
    gl.getIntegerv(texture->getTarget() == gle::kTextureRectangle ? gle::kTextureBindingRectangle
                                                                  : gle::kTextureBinding2D,
                   &bound);
    gl.bindTexture(texture->getTarget(), texture->getID());
    gl.pixelStorei(gle::kUnpackAlignment, 1);
    gl.texSubImage2D(texture->getTarget(), 0, 0, 0, width, height, gle::kRGBA, type, texels.data());
    gl.pixelStorei(gle::kUnpackAlignment, 4);
    gl.bindTexture(texture->getTarget(), unsigned(bound));
}

// Sets up GL to draw into a new texture and returns it. Each successful call has to be paired with
// QVExtenda_EndRenderingToContext on the same context and wrapper, since the attribute and matrix
// stacks are pushed here and popped there. An empty handle means that this call pushed nothing and
// did not set begun.
Rasterine::TextureHandle QVExtenda_BeginRenderingToContext(const KWRect<double>& projection, int channelOrder,
                                                           const KWColorSpaceHandle& space, int width, int height,
                                                           RSFramebuffer* framebuffer,
                                                           QVExtendaGLWrapper* wrapper)
{
    namespace gle = Rasterine::GLenums;
    if (!framebuffer || !wrapper || width < 1 || height < 1 || !Rasterine::currentContext())
        return {};
    Rasterine::GL gl;
    gl.getIntegerv(kGLFramebufferBinding, &wrapper->framebuffer);
    gl.getIntegerv(kGLTextureBindingRectangle, &wrapper->rectangleTexture);
    const std::shared_ptr<RSTextureRect> created =
        QVExtenda_CreateTexture(KWRect<int>(0, 0, width, height), channelOrder, space);
    if (!created)
        return {};
    Rasterine::TextureHandle texture = created->toTexture();
    framebuffer->attachTexture(gl, kGLColorAttachment0, texture);
    gl.bindTexture(gle::kTextureRectangle, unsigned(wrapper->rectangleTexture));
    // Apart from the matrices, what is altered below, namely the clear colour, the enables and the
    // viewport, falls in these groups, so one popAttrib in End undoes it. The push has to come
    // before the first change.
    gl.pushAttrib(gle::kColorBufferBit | gle::kDepthBufferBit | kGLEnableBit | kGLViewportBit | kGLScissorBit);
    gl.viewport(0, 0, width, height);
    // The scissor box also limits a clear; left on, part of the new texture could keep undefined
    // contents.
    gl.disable(gle::kScissorTest);
    gl.clearColor(0.0f, 0.0f, 0.0f, 0.0f);
    gl.clear(gle::kColorBufferBit);
    gl.disable(gle::kDepthTest);
    gl.disable(gle::kBlend);
    gl.matrixMode(gle::kProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(projection.x, projection.x + projection.width, projection.y, projection.y + projection.height, -1.0,
             1.0);
    gl.matrixMode(gle::kModelview);
    gl.pushMatrix();
    gl.loadIdentity();
    // Set last, so that End pops the stacks only if all the pushes were made.
    wrapper->begun = true;
    return texture;
}

// Pops in the reverse order of the pushes, then binds the saved framebuffer and texture again. The
// begun flag makes a second call return at once, where popping twice would upset the caller's
// stacks. With no current context nothing is undone and begun stays true.
void QVExtenda_EndRenderingToContext(RSFramebuffer* framebuffer, QVExtendaGLWrapper* wrapper)
{
    namespace gle = Rasterine::GLenums;
    if (!wrapper || !wrapper->begun || !Rasterine::currentContext())
        return;
    Rasterine::GL gl;
    gl.matrixMode(gle::kModelview);
    gl.popMatrix();
    gl.matrixMode(gle::kProjection);
    gl.popMatrix();
    gl.matrixMode(gle::kModelview);
    gl.popAttrib();
    // The framebuffer is not used again: deleting it detaches the texture.
    (void)framebuffer;
    gl.bindFramebuffer(gle::kFramebuffer, unsigned(wrapper->framebuffer));
    gl.bindTexture(gle::kTextureRectangle, unsigned(wrapper->rectangleTexture));
    wrapper->begun = false;
}

void QVExtenda_StopUsingContextAsTexture(Rasterine::TextureHandle& texture) { texture = Rasterine::TextureHandle(); }

// Places a picture of this size around (tx, ty) on whole pixels. For width 5 and tx 10.7, x is 10
// - 2 = 8. The floor matters for negative positions, where a plain cast would turn -0.5 into 0 and
// not -1.
KWRect<int> QVExtenda_OutputNodeRect(int width, int height, double tx, double ty)
{
    const int x0 = int(std::floor(tx)) - width / 2;
    const int y0 = int(std::floor(ty)) - height / 2;
    return KWRect<int>(x0, y0, width, height);
}

// A null base is fine: both casts then give null, so base is not read and the name is left empty.
KWString QVExtenda_FailedRenderText(const QVExtendaSharedBase* base)
{
    std::string name;
    if (dynamic_cast<const QVFxFilter*>(base) || dynamic_cast<const QVFxGenerator*>(base))
        name = base->getStoredPluginName().toUTF8();
    return KWString::fromUTF8(QVProgressTimeFormatter::fill(QVLocalizedString("Quellix Failed").toUTF8(), {name}));
}

// The two rules meet at 240, where 240 / 20 is 12, so the size does not jump there; a height of
// 1080 gives 54.
int QVExtenda_FailedRenderTextSize(int height) { return height < 240 ? 12 : height / 20; }

namespace {

/// The face of the failed-render text, found once.
std::shared_ptr<TSFontData> failedRenderFace()
{
    // The search runs once and its failure is kept as well: later calls get the same null or
    // unavailable face without another log line, which is why failedRenderCoverage tests for both.
    static std::once_flag once;
    static std::shared_ptr<TSFontData> face;
    std::call_once(once, [] {
        const TSFontLookup lookup = TSFontCatalog::shared().find(KWString::fromUTF8("Times-Bold"));
        if (lookup)
            face = TSFontData::forFace(lookup.face);
        if (!face || !face->isAvailable())
            rt::Log::error("Extenda: no bold serif face for the failed-render picture");
    });
    return face;
}

/// Coverage (0..1) of the failed-render text over a width × height picture,
/// rows top first.
std::vector<float> failedRenderCoverage(const KWString& text, int width, int height)
{
    std::vector<float> coverage(std::size_t(width) * std::size_t(height), 0.0f);
    const std::shared_ptr<TSFontData> face = failedRenderFace();
    if (!face || !face->isAvailable())
        return coverage;
    const double size = QVExtenda_FailedRenderTextSize(height);
    std::u32string characters;
    {
        const std::string utf8 = text.toUTF8();
        // Decodes UTF-8 by hand. The lead byte tells how many bytes follow, and the mask 0x3F >>
        // extra keeps its payload bits: for C3 A9, extra is 1, C3 & 1F is 3, and 3 shifted by 6
        // with 29 added is E9, all in hexadecimal.
        for (std::size_t i = 0; i < utf8.size();) {
            const unsigned char c = static_cast<unsigned char>(utf8[i]);
            char32_t cp = c;
            int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
            if (extra)
                cp = c & (0x3F >> extra);
            ++i;
            for (; extra > 0 && i < utf8.size(); --extra, ++i)
                cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
            characters.push_back(cp);
        }
    }
    // The text's width is needed before drawing so that it can be centred. The halves are taken in
    // integers: width 640 and an advance of 200.6 put the pen at 320 - 100 = 220. Text wider than
    // the picture starts at a negative x, and the range checks below cut it off.
    double advance = 0.0;
    for (char32_t c : characters)
        advance += face->advance(face->glyphForCharacter(c), size);
    // Pen position in y-up pixels: the baseline at half the height from the top.
    double penX = double(width / 2 - int(advance) / 2);
    const double baselineUp = double(height) - double(height / 2);
    for (char32_t c : characters) {
        const std::uint16_t glyph = face->glyphForCharacter(c);
        TSRasterRequest request;
        request.emSize = size;
        request.tx = penX;
        request.ty = baselineUp;
        const TSGlyphImage image = face->rasterize(glyph, request);
        for (int gy = 0; gy < image.height; ++gy) {
            const int upY = image.y + gy;       // y up from the bottom row
            const int row = height - 1 - upY;   // rows top first
            if (row < 0 || row >= height)
                continue;
            for (int gx = 0; gx < image.width; ++gx) {
                const int x = image.x + gx;
                if (x < 0 || x >= width)
                    continue;
                const std::size_t at = std::size_t(gy) * std::size_t(image.width) + std::size_t(gx);
                const float a = image.color ? image.pixels[at * 4 + 3] / 255.0f : image.pixels[at] / 255.0f;
                float& cov = coverage[std::size_t(row) * std::size_t(width) + std::size_t(x)];
                // Neighbouring glyphs can overlap, so their coverage adds up and is held at 1.
                cov = std::min(1.0f, cov + a);
            }
        }
        penX += face->advance(glyph, size);
    }
    return coverage;
}

} // namespace

// Draws the failed-render picture in memory, without calling GL itself. A size under 1 gives null,
// which also protects failedRenderCoverage, where width and height become an array size. Any depth
// other than 32 or 16 gives the alpha-first 8-bit format.
std::shared_ptr<KWBitmap> QVExtenda_GenerateFailedRenderBitmap(const QVExtendaSharedBase* base, int width, int height,
                                                               int depth, const KWColorSpaceHandle& space)
{
    if (width < 1 || height < 1)
        return nullptr;
    const KWPixelFormat::ChannelOrder order = depth == 32   ? KWPixelFormat::kRGBAFloat
                                              : depth == 16 ? KWPixelFormat::kRGBAHalf
                                                            : KWPixelFormat::kARGB8;
    std::shared_ptr<KWBitmap> bitmap = KWCreateBitmap(width, height, order, space, true);
    const std::vector<float> coverage = failedRenderCoverage(QVExtenda_FailedRenderText(base), width, height);
    for (int y = 0; y < height; ++y) {
        unsigned char* row = bitmap->getRowAddress(y);
        for (int x = 0; x < width; ++x) {
            // White text over opaque red: green and blue are the coverage.
            const float c = coverage[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            // Alpha is 1 throughout, so the values read the same premultiplied or not. A coverage
            // of 0.5 gives 0.5 in green and blue, stored as 128 in 8 bits.
            const float rgba[4] = {1.0f, c, c, 1.0f};
            if (depth == 32) {
                std::memcpy(row + std::size_t(x) * 16, rgba, 16);
            } else if (depth == 16) {
                for (int k = 0; k < 4; ++k) {
                    const std::uint16_t h = QVExtendaImageConverter::floatToHalf(rgba[k]);
                    std::memcpy(row + std::size_t(x) * 8 + std::size_t(k) * 2, &h, 2);
                }
            } else {
                unsigned char* p = row + std::size_t(x) * 4;
                p[0] = 255;
                p[1] = 255;
                p[2] = static_cast<unsigned char>(std::lround(c * 255.0f));
                p[3] = p[2];
            }
        }
    }
    return bitmap;
}

// The node in out is emptied before the picture is made, so a size under 1 leaves an empty node
// there and not an earlier one.
void QVExtenda_GenerateFailedRenderNode(const QVExtendaSharedBase* base, int width, int height,
                                        const KWColorSpaceHandle& space, NBRef<NBNode>* out, int originX, int originY)
{
    if (!out)
        return;
    *out = NBRef<NBNode>();
    std::shared_ptr<KWBitmap> bitmap = QVExtenda_GenerateFailedRenderBitmap(base, width, height, 8, space);
    if (bitmap)
        // The picture's rows run top first; the graph's run up from y.
        *out = RSNimbrel::createBitmapNode(bitmap, KWVector2<int>(originX, originY), true);
}

// Finds the field a fractional frame position falls in: for order 1 the first half of the frame
// gives 1 and the second 2, and order 2 is the reverse. At 7.25 they give trunc(1.5) = 1 and 2 - 0
// = 2; at 7.5 they give 2 and 1. Any other order gives 0. The frame is expected not to be
// negative.
int QVExtenda_FieldFromFieldOrder(std::int64_t fieldOrder, double frame)
{
    const double f = frame - std::trunc(frame);
    if (fieldOrder == 1)
        return int(std::trunc(2.0 * f + 1.0));
    if (fieldOrder == 2)
        return 2 - int(std::trunc(2.0 * f));
    return 0;
}

// --- Layer kinds ---------------------------------------------------------------------------

namespace {

// Layer kinds are told apart by the ID of the node's factory, not by C++ type. A value changed
// here would make the matching test answer false without any error.
constexpr KWUUID kTextLayerFactory(0xBABFC777u, 0x7F4711D7u, 0xAAA70003u, 0x93833F6Au);
constexpr KWUUID kTextGeneratorFactory(0xE1A985FAu, 0x20FD4993u, 0xA85AB64Fu, 0x7628BF75u);
constexpr KWUUID kLayerFactory(0xEE6B4918u, 0x387A11D7u, 0xA0210003u, 0x9375D2BAu);
constexpr KWUUID kEmitterFactory(0xEB05A238u, 0xB3C511D7u, 0xA70F0003u, 0x9366FB58u);
constexpr KWUUID kReplicatorFactory(0x43C1DC5Au, 0x125C11D9u, 0xA1D4000Au, 0x95B0025Au);
constexpr KWUUID kShapeFactory(0x712462A4u, 0x323911D7u, 0x8F840003u, 0x9389B702u);

// A null node, or one without a factory, is no match, so the layer tests built on this accept
// null.
bool factoryIs(const QVSceneNode* node, const KWUUID& id)
{
    const QVFactory* factory = node ? node->getFactory() : nullptr;
    return factory && factory->getClassID() == id;
}

bool parentFactoryIs(const QVSceneNode* node, const KWUUID& id)
{
    const QVFactory* factory = node ? node->getFactory() : nullptr;
    return factory && factory->getParentID() == id;
}

bool isPlainText(const QVSceneNode* node)
{
    return factoryIs(node, kTextLayerFactory) || parentFactoryIs(node, kTextGeneratorFactory);
}

} // namespace

// The clone is followed to its source once; a source that is itself a clone is not followed
// further, because it is tested with isPlainText and not with QVExtenda_IsTextLayer.
bool QVExtenda_IsCloneTextSceneNode(const QVSceneNode* node)
{
    const auto* clone = dynamic_cast<const QVCloneGenerator*>(node);
    return clone && isPlainText(clone->getSourceNode());
}

bool QVExtenda_IsTextLayer(const QVSceneNode* node) { return isPlainText(node) || QVExtenda_IsCloneTextSceneNode(node); }

bool QVExtenda_IsEmitter(const QVSceneNode* node) { return factoryIs(node, kEmitterFactory); }

bool QVExtenda_IsReplicator(const QVSceneNode* node) { return factoryIs(node, kReplicatorFactory); }

bool QVExtenda_IsShape(const QVSceneNode* node) { return factoryIs(node, kShapeFactory); }

// Puts a transform between an emitter's source and its reader so that its x scale can be
// corrected; for any other node, or a null source, the source comes straight back. An emitter gets
// the transform even when no correction applies, with its matrix as constructed.
KWPtr<VxImageSource> QVExtenda_GetTransformForImageSource(QVSceneNode* node, const KWPtr<VxImageSource>& source,
                                                         const QVRenderParams& params)
{
    if (!QVExtenda_IsEmitter(node) || !source)
        return source;
    KWPtr<VxImageTransform> transform(new VxImageTransform());
    transform->setInput(source.get());
    const QVRenderState& state = params.getRenderState();
    const auto* placed = dynamic_cast<const QVTransformNode*>(node);
    const double parent = placed ? placed->getParentPixelAspectRatio(state) : 1.0;
    auto* root = dynamic_cast<QVChannelFolder*>(node->getRootChannel());
    const auto* correct =
        root ? dynamic_cast<const QVChannel*>(root->getChildWithID(kQVExtendaEmitterAspectCorrectionID)) : nullptr;
    const auto* square =
        root ? dynamic_cast<const QVChannel*>(root->getChildWithID(kQVExtendaEmitterSquarePixelsID)) : nullptr;
    // The correction needs one channel on and the other off; a missing root or channel counts as
    // no correction. A parent ratio of 0 is ruled out because the next line divides by it.
    if (correct && square && correct->getValueAsInt(state.time) != 0 && square->getValueAsInt(state.time) == 0 &&
        parent != 0.0) {
        // A render ratio of 1.5 over a parent ratio of 1 multiplies the x row by 1.5, its offset
        // included.
        const double ratio = state.getPixelAspectRatio() / parent;
        if (ratio != 1.0 && std::isfinite(ratio))
            for (int c = 0; c < 4; ++c)
                transform->matrix[0][c] *= ratio;
    }
    return KWPtr<VxImageSource>(transform.get());
}

// The emitter test comes first because it rejects a null node, which the is3D call relies on.
// Without a scene there are no export settings to read, and the answer is false.
bool QVExtenda_EmitterThatNeedsResampling(const QVSceneNode* node)
{
    if (!QVExtenda_IsEmitter(node) || !dynamic_cast<const QVElement*>(node) || node->is3D())
        return false;
    const QVScene* scene = node->getScene();
    if (!scene)
        return false;
    QVExportSettings settings;
    scene->getExportSettings(settings);
    return settings.getUseHighQualityResampling();
}

bool QVExtenda_IsSpecialLayer(const QVSceneNode* node)
{
    return QVExtenda_IsTextLayer(node) || factoryIs(node, kLayerFactory) || QVExtenda_IsEmitter(node) ||
           QVExtenda_IsReplicator(node) || QVExtenda_IsShape(node);
}

bool QVExtenda_InputWillBeScaledBasedOnChannel(const QVSceneNode* node)
{
    return QVExtenda_IsSpecialLayer(node) && !QVExtenda_IsTextLayer(node);
}

// Rounds a rectangle outwards to whole pixels, after pulling each side in by margin so that a
// sliver does not add a pixel. With margin 0.01, a span from 4.995 to 10.005 gives floor(5.005) =
// 5 and ceil(9.995) = 10, so x 5 and width 5; with margin 0 it would be x 4 and width 7.
KWRect<int> QVExtenda_PixelCover(const KWRect<double>& r, double margin)
{
    // The 1e-7 keeps an edge that arithmetic left just under a whole number, such as 2.99999999,
    // from taking in an extra pixel.
    const double x0 = std::floor(r.x + margin + 1e-7);
    const double y0 = std::floor(r.y + margin + 1e-7);
    // The width comes from the rounded edges and not from r.width, so the far edge is covered
    // wherever the near one was rounded to.
    return KWRect<int>(int(x0), int(y0), int(std::ceil(r.x + r.width - margin) - x0),
                       int(std::ceil(r.y + r.height - margin) - y0));
}

QVExtendaSharedBase* QVExtenda_GetSharedBase(QVObjectManipulator* object)
{
    if (auto* filter = dynamic_cast<QVFxFilter*>(object))
        return filter;
    if (auto* generator = dynamic_cast<QVFxGenerator*>(object))
        return generator;
    return nullptr;
}

const QVExtendaSharedBase* QVExtenda_GetSharedBase(const QVObjectManipulator* object)
{
    // The cast away from const serves only to share the lookup above; it changes nothing in the
    // object, and the result is const again.
    return QVExtenda_GetSharedBase(const_cast<QVObjectManipulator*>(object));
}

double QVExtenda_GetPixelAspectRatioFromSceneNode(QVSceneNode* node)
{
    const auto* transform = dynamic_cast<const QVTransformNode*>(node);
    const double ratio = transform ? transform->getPixelAspectRatio() : 1.0;
    // Exactly 1 is taken to mean that the transform has no say, so the render node's ratio is
    // asked next; any other ratio wins at once.
    if (ratio != 1.0)
        return ratio;
    // Elements and image nodes alike answer the ratio they render with.
    if (auto* rendered = dynamic_cast<QVRenderNode*>(node))
        return rendered->getPixelAspectRatioRN();
    return 1.0;
}

// --- Images of other objects ------------------------------------------------------------------

int QVExtenda_GetVirtualScreenFromNBGLRenderer(const NBGLRenderer* renderer)
{
    return renderer ? renderer->GetVirtualScreen() : 0;
}

NBRenderer* QVExtenda_RetrieveNBRenderer(NBRenderer** out, const VxAgent* agent)
{
    NBRenderer* renderer = agent ? agent->getNimbrelRenderer() : nullptr;
    if (out)
        *out = renderer;
    return renderer;
}

// Finds the timeline object behind an image element. It tries the object of the element's own
// media channel, then, for a transition's second source, the object to the right of the effect's
// own, and last the effect's own object if fallBack allows. A node that is no image element
// returns null before isTransitionB is written, so callers set it to false beforehand.
RBAnchoredObject* QVExtenda_ReelbaseObjectForSceneNode(QVSceneNode* node, RBPlexaEffect* effect, bool* isTransitionB,
                                                       bool fallBack)
{
    auto* element = dynamic_cast<QVImageElement*>(node);
    if (!element)
        return nullptr;
    RBMediaRefChannel* media = element->getMediaRefChannel();
    RBAnchoredObject* stackObject = effect ? effect->effectStackAnchoredObject() : nullptr;
    RBAnchoredObject* object = media ? media->anchoredObject() : nullptr;
    bool transitionB = false;
    if (media && !object && element->isTransitionSourceB()) {
        transitionB = true;
        object = stackObject ? stackObject->transitionObjectRight() : nullptr;
    }
    if (isTransitionB)
        *isTransitionB = transitionB;
    // With transitionB set there is no fallback: if the right-hand object is missing, the effect's
    // own object would be the wrong picture.
    if (fallBack && !object && !transitionB)
        object = stackObject;
    return object;
}

// True sends the node down the editing application's road in QVExtenda_TextureAndBitmapRetriever.
// A background drop zone counts only if its media channel already has an object; other drop zones
// need just the channel.
bool QVExtenda_IsSceneNodeReelbaseMedia(QVSceneNode* node)
{
    auto* element = dynamic_cast<QVImageElement*>(node);
    if (!element || !element->isDropZone() || !HostBridge::current()->isHosted())
        return false;
    RBMediaRefChannel* media = element->getMediaRefChannel();
    return media && (media->anchoredObject() || !element->isBackgroundDropZone());
}

// A spine is stepped over to whatever contains it, one level only, so the result can be null even
// when the object has a container.
RBAnchoredObject* QVExtenda_GetAnchoredObjectContainerForTimeConversion(const RBAnchoredObject* object)
{
    RBAnchoredObject* container = object ? object->container() : nullptr;
    if (container && container->isSpine())
        container = container->container();
    return container;
}

// Shifts a time into the object's media by adding the start of its unclipped range: 2 s in an
// object starting at 10 s becomes 12 s. The time comes back unshifted without an object, when both
// objects are the same or when the other is a transition. A missing time pointer counts as 0.
CMTime QVExtenda_MediaTimeFromFramesForAnchoredObject(FxTime time, const RBAnchoredObject* object,
                                                      const RBAnchoredObject* other, const QVExtendaSharedBase*)
{
    const CMTime t = time.time ? *time.time : kCMTimeZero;
    if (object == other || dynamic_cast<const RBAnchoredTransition*>(other) || !object)
        return t;
    return KW_CMTimeSaferAdd(t, object->unclippedRange().start);
}

// A width and height of -1 say that the node has no picture, and the retriever tests for a
// negative size. A timeline object without video properties gives a size of 0 instead. If no
// timeline object is found, the node's own bounds are used.
KWRect<double> QVExtenda_GetBoundsFromSceneNode(QVSceneNode* node, const QVRenderParams& params, bool useEditorMedia,
                                                RBPlexaEffect* effect, bool fallBack)
{
    // Media of the editing application: the image-space bounds of its
    // timeline object's video properties.
    if (useEditorMedia && dynamic_cast<QVImageElement*>(node)) {
        bool transitionB = false;
        if (const RBAnchoredObject* object = QVExtenda_ReelbaseObjectForSceneNode(node, effect, &transitionB, fallBack)) {
            const RBVideoProperties* properties = object->videoProps();
            return properties ? properties->imageSpaceBounds : KWRect<double>(0.0, 0.0, 0.0, 0.0);
        }
    }
    KWRect<double> rect(0, 0, -1, -1);
    if (auto* element = dynamic_cast<QVElement*>(node))
        element->getImageBoundsWithEffects(&rect, params.getRenderState());
    else if (auto* image = dynamic_cast<QVImageNode*>(node))
        image->getBounds(&rect, params.getRenderState());
    return rect;
}

// Works in steps: pull the time into the media's range, pick a stream, work out the request's
// matrix, make a render context, and ask the stream for an image. An empty node means that a step
// gave nothing. The matrix is an output, written once a stream has been found, and
// reelbaseInputNode undoes it afterwards.
NBRef<NBNode> QVExtenda_GetReelbaseInputNode(RBPlexaEffect* effect, const RBAnchoredObject* object, QVSceneNode* node,
                                             const CMTime& time, bool effectCount, bool intrinsicOnly,
                                             bool squarePixels, const RBSVContext* hostContext,
                                             const KWColorSpaceHandle& space, KWMatrix44Tmpl<double>& matrix,
                                             int locationHint, const QVRenderParams& params)
{
    if (!object)
        return NBRef<NBNode>();
    // Into the object's media; its end is the last sample's start.
    CMTime t = time;
    const KWTimeRange range = object->unclippedRange();
    const CMTime end = range.getEnd();
    if (CMTIME_IS_VALID(t) && CMTIME_IS_VALID(range.start) && CMTIME_IS_VALID(end)) {
        // The rounding directions keep a time just inside the range from being pulled to an edge.
        // With a timescale of 25, 0.01 s after a start at 0 rounds away to 1/25 and is kept; 9.99
        // s is 249.75, which rounds to 249 and stays under an end of 250.
        if (CMTimeCompare(CMTimeConvertScale(t, range.start.timescale, kCMTimeRoundingMethod_RoundAwayFromZero),
                          range.start) <= 0)
            t = range.start;
        else if (CMTimeCompare(CMTimeConvertScale(t, end.timescale, kCMTimeRoundingMethod_RoundTowardZero), end) >= 0)
            t = end;
        // A time at the end steps back one sample: 12 s in a range ending at 10 s with samples of
        // 1/25 s becomes 10 and then 9.96. Without a numeric duration it stays at the end.
        if (CMTimeCompare(t, end) == 0) {
            const RBVideoProperties* own = object->videoProps();
            if (own && CMTIME_IS_NUMERIC(own->sampleDuration))
                t = KW_CMTimeSaferSubtract(t, own->sampleDuration);
        }
    }
    // A drop zone's own stream.
    RBStreamVideo* dropStream = nullptr;
    // Holds a stream obtained below, while dropStream only points at the host's. It is declared
    // ahead of the image so that it outlives it.
    std::shared_ptr<RBStreamVideo> stream;
    RBMediaRefChannel* media = nullptr;
    if (auto* element = dynamic_cast<QVImageElement*>(node)) {
        // A drop zone with a type does not have its media channel looked at: it uses the host's
        // stream for its index or, when there is none, a source made from the object.
        if (element->getDropZoneType() != 0) {
            if (const auto* streams = params.getHostInputStreams()) {
                const auto found = streams->find(static_cast<unsigned>(element->getDropZoneIndex()));
                if (found != streams->end())
                    dropStream = found->second;
            }
        } else {
            media = element->getMediaRefChannel();
        }
    }
    // The request's properties and the stream.
    RBVideoProperties properties;
    if (hostContext && hostContext->videoProperties)
        properties = *hostContext->videoProperties;
    else if (const RBVideoProperties* own = object->videoProps())
        properties = *own;
    if (squarePixels && !hostContext)
        properties.fieldDominance = 0;
    const RBStreamOptions options(properties, nullptr);
    if (!dropStream && media)
        stream = media->copyStreamForSourceObject(media->sourceObjectForTime(t));
    if (!dropStream && !stream) {
        // Says how far the object's effects go into the source. With effectCount set it is the
        // effect's evaluation index, so an index of 2 passes 2; without an effect, or with an
        // index at the type's maximum, only the intrinsic ones remain. Setting intrinsicOnly
        // overrides the index.
        RBEffectCount count = intrinsicOnly ? kOnlyIntrinsicBeforeUser : kAllEffects;
        if (effectCount && !intrinsicOnly) {
            const std::int64_t index =
                effect ? effect->evaluationIndexForEffect() : std::numeric_limits<std::int64_t>::max();
            count = index == std::numeric_limits<std::int64_t>::max() ? kOnlyIntrinsicBeforeUser : index;
        }
        if (std::shared_ptr<RBSourceVideo> source =
                object->newSourceForTime(t, nullptr, nullptr, nullptr, count, {}, -1, -1, false))
            stream = source->newStream("FxTemporalAPI", nullptr, 0, options);
    }
    RBStreamVideo* reader = dropStream ? dropStream : stream.get();
    if (!reader)
        return NBRef<NBNode>();
    // The request's placement, with square pixels when asked.
    matrix = properties.newPTforRequestSquared(squarePixels, 0, 10, false).kwMatrix();
    // The render context is the host's own when it names a usable location; otherwise one is made for the placement
    // and the working space.
    RBSVContext* context = nullptr;
    if (hostContext && hostContext->locationHint >= -1 && hostContext->locationHint <= 31)
        context = hostContext->copy();
    else
        context = RBSVContext::newContext(
            space, matrix, 0, 10, 10,
            HostBridge::current()->getPreferredWorkingSpaceForColorSpace(params.getWorkingColorSpace()), 6, options,
            locationHint);
    // Releases the context on each way out from here. It is declared before the token and the
    // image, so those are destroyed first, while this reference is still held.
    struct Release {
        RBSVContext* context;
        ~Release() { context->release(); }
    } release{context};
    // The reader's image at that time, scheduled first in first out, under the context's pixel transform.
    const KWMatrix44Tmpl<double> downstream = context->copyPixelTransform();
    const RBScheduleInfo schedule = RBGetFIFOSchedInfo();
    // The token is held but not read. Keeping it in a variable makes it last through the image
    // request below; a discarded result would be destroyed at once.
    const std::unique_ptr<RBScheduleToken> token =
        reader->newScheduleTokenAtTime(t, kCMTimeZero, context, schedule, &downstream);
    RBGraphBuildInformation buildInfo;
    const std::shared_ptr<RBImage> image = reader->newImageAtTime(t, kCMTimeZero, context, schedule, &downstream,
                                                                  KWRect<double>(0.0, 0.0, 0.0, 0.0), &buildInfo);
    if (!image)
        return NBRef<NBNode>();
    // The image as a node in the effect's processing format, or 8-bit RGBA without an effect.
    const int format = effect ? effect->processingFormat(context->workingSpace)
                              : static_cast<int>(RBPixelFormat::kRGBA8);
    return image->newNBNodeInFormat(RBImageAbsoluteOutputFormat(static_cast<RBPixelFormat>(format), space), &matrix,
                                    context->workingSpace);
}

namespace {

/// The editing application's road of QVExtenda_GetInputNode.
bool reelbaseInputNode(NBRef<NBNode>& node, VxAgent& agent, KWRect<int>& rect, const CMTime& time, bool useSource,
                       bool temporal, const QVRenderParams& params, RBPlexaEffect* effect, QVSceneNode* sceneNode,
                       const KWColorSpaceHandle& space)
{
    // The application object the input comes from, and whether it is a transition's second input.
    bool transitionB = false;
    const RBAnchoredObject* object = QVExtenda_ReelbaseObjectForSceneNode(sceneNode, effect, &transitionB, temporal);
    const RBAnchoredObject* own = effect ? effect->effectStackAnchoredObject() : nullptr;
    // The host's time, re-based onto the chosen object.
    CMTime t = effect ? effect->componentTimeFromPlexaTime(time) : kCMTimeZero;
    // Only another object's time needs moving: the component time of 0 is taken off to leave the
    // distance from there, then the object's start is added. If 2 s maps to 7 s and 0 to 5 s, an
    // object starting at 30 s is read at 32 s.
    if (object && object != own) {
        if (effect)
            t = KW_CMTimeSaferSubtract(t, effect->componentTimeFromPlexaTime(kCMTimeZero));
        t = KW_CMTimeSaferAdd(t, object->untimedUnclippedRange().start);
    }
    // A transition's second input is the node the host handed in; any other input is built from the application's
    // media, with its pixel transform.
    KWMatrix44Tmpl<double> pt = KWMatrix44Tmpl<double>::identity();
    const QVRenderParams::HostInputNodeMap* hostNodes = params.getHostInputNodes();
    // Without a node map this is a default iterator, which must not be compared with a map's end;
    // hence hostNodes is tested ahead of the comparison below.
    const auto hostB = hostNodes ? hostNodes->find(1) : QVRenderParams::HostInputNodeMap::const_iterator();
    if (transitionB && hostNodes && hostB != hostNodes->end() && hostB->second) {
        const auto bounds = params.getHostInputs().find(1);
        rect = bounds != params.getHostInputs().end() ? QVExtenda_PixelCover(bounds->second) : KWRect<int>(0, 0, 0, 0);
        node = VxNimbrel::createColorConformNode(NBRef<NBNode>(hostB->second), params.getWorkingColorSpace(), true,
                                                 space, true);
        if (const KWPtr<QVRenderParams::SharedInfo>& shared = params.getSharedInfo()) {
            const auto found = shared->inputPixelTransforms.find(1);
            if (found != shared->inputPixelTransforms.end())
                pt = found->second;
        }
    } else {
        rect = QVExtenda_PixelCover(QVExtenda_GetBoundsFromSceneNode(sceneNode, params, true, effect, temporal));
        int location = -1;
        if (auto* gl = dynamic_cast<NBGLRenderer*>(agent.getNimbrelRenderer()))
            if (Rasterine::currentContext())
                location = QVExtenda_GetVirtualScreenFromNBGLRenderer(gl);
        // Here temporal goes in as effectCount, useSource as intrinsicOnly and transitionB as
        // squarePixels; pt comes back as the placement to undo.
        node = QVExtenda_GetReelbaseInputNode(effect, object, sceneNode, t, temporal, useSource, transitionB,
                                              params.getRBInputContext(), space, pt, location, params);
    }
    if (!node)
        return false;
    // The inverse of the request's placement in the plane (x, y, w).
    const double a = pt[0][0], b = pt[0][1], c = pt[0][3];
    const double d = pt[1][0], e = pt[1][1], f = pt[1][3];
    const double g = pt[3][0], h = pt[3][1], k = pt[3][3];
    const double det = a * (e * k - f * h) - b * (d * k - f * g) + c * (d * h - e * g);
    // A placement that squeezes the picture to a line has determinant 0 and cannot be undone; the
    // node is emptied so that false goes with an empty node.
    if (det == 0.0 || !std::isfinite(det)) {
        node = NBRef<NBNode>();
        return false;
    }
    KWMatrix44Tmpl<double> inverse = KWMatrix44Tmpl<double>::identity();
    // Each entry is a cofactor over the determinant. For a placement that doubles x and adds 10, a
    // is 2, c is 10 and det is 2, which gives 0.5 and -10 / 2 = -5: an x of 30 goes back to 0.5 *
    // 30 - 5 = 10.
    inverse[0][0] = (e * k - f * h) / det, inverse[0][1] = (c * h - b * k) / det, inverse[0][3] = (b * f - c * e) / det;
    inverse[1][0] = (f * g - d * k) / det, inverse[1][1] = (a * k - c * g) / det, inverse[1][3] = (c * d - a * f) / det;
    inverse[3][0] = (d * h - e * g) / det, inverse[3][1] = (b * g - a * h) / det, inverse[3][3] = (a * e - b * d) / det;
    // The agent's pixel transform after undoing the request's, and the area it covers in the agent's pixels.
    const KWMatrix44Tmpl<double>& pixel = agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
    // The right-hand factor acts first: the request's placement is undone, then the agent's
    // transform is applied. Swapped, they would misplace the picture as soon as a scale meets an
    // offset.
    node = agent.makeNimbrelXForm(pixel * inverse, node);
    KWRect<double> mapped;
    if (!pixel.transformRect(KWRect<double>(rect.x, rect.y, rect.width, rect.height), mapped)) {
        node = NBRef<NBNode>();
        return false;
    }
    rect = QVExtenda_PixelCover(mapped);
    return true;
}

} // namespace

// Gets the input as a node graph together with the area it covers in the agent's pixels. The host
// flag picks between the editing application's media and the image source. On false the node is
// empty, but rect may already have been written and should not be used.
bool QVExtenda_GetInputNode(NBRef<NBNode>& node, VxAgent& agent, KWRect<int>& rect, const CMTime& time,
                            bool useSource, bool temporal, const QVRenderParams& params, bool host,
                            const KWPtr<VxImageSource>& source, RBPlexaEffect* effect, QVSceneNode* sceneNode,
                            const KWColorSpaceHandle& space, const QVExtendaSharedBase*)
{
    node = NBRef<NBNode>();
    if (host) {
        try {
            return reelbaseInputNode(node, agent, rect, time, useSource, temporal, params, effect, sceneNode, space);
        } catch (const KWException&) {
            node = NBRef<NBNode>();
            return false;
        }
    }
    if (!source)
        return false;
    KWPtr<QVVxNbPixelTransformFixer> fixer;
    // Takes the fixer off the agent when the block below ends, by a throw too, so that the agent
    // does not keep one made for this call.
    struct Detach {
        VxAgent& agent;
        ~Detach() { agent.pixelTransformFixer = nullptr; }
    };
    try {
        // A temporal input is the source at that time.
        const KWPtr<VxImageSource> pulled =
            temporal ? source->getSourceAtTime(time, useSource, params) : source;
        if (!pulled)
            return false;
        // An agent that cannot take pixel transforms through works in the source's pixel space, with a fixer on the
        // nodes it makes.
        if (agent.pixelTransformSupport != 2) {
            agent.setUseSourcePixelSpace(true);
            agent.setPixelTransform(*VxAgent::getIdentity());
            fixer = KWPtr<QVVxNbPixelTransformFixer>(new QVVxNbPixelTransformFixer(agent.pixelTransformSupport));
        }
        KWRect<int> boundary(0, 0, -1, -1);
        {
            const Detach detach{agent};
            agent.pixelTransformFixer = fixer.get();
            node = agent.getNimbrel(pulled.get());
            QVExtenda_GetAgentBoundary(&agent, boundary);
        }
        // The area in the agent's pixels.
        const KWMatrix44Tmpl<double>& pixel = agent.pixelTransform ? *agent.pixelTransform : *VxAgent::getIdentity();
        KWRect<double> mapped;
        if (!pixel.transformRect(KWRect<double>(boundary.x, boundary.y, boundary.width, boundary.height), mapped)) {
            node = NBRef<NBNode>();
            return false;
        }
        rect = QVExtenda_PixelCover(mapped);
        return true;
    } catch (const KWException&) {
        node = NBRef<NBNode>();
        return false;
    }
}

// Hands a plug-in another object's picture as an image or a texture. On true, out points to an
// image that was given to images to keep, so the caller must not delete it; on false it is null,
// provided out itself is not.
bool QVExtenda_TextureAndBitmapRetriever(FxImage** out, QVSceneNode* node, const CMTime& time, const FxTime& fxTime,
                                         KWImageType kind, bool useSource, bool temporal, QVRenderParams& params,
                                         VxAgent& agent, QVExtendaRenderContextManager& images,
                                         const KWColorSpaceHandle& space, std::uint64_t colorInfo,
                                         const KWPtr<VxImageSource>& source, RBPlexaEffect* effect,
                                         QVExtendaSharedBase* base)
{
    // Whatever happens, the parameters' temporary render state goes.
    struct Cleanup {
        QVRenderParams& params;
        ~Cleanup() { QVExtendaSharedBase::cleanupRenderParams(&params); }
    } cleanup{params};
    if (out)
        *out = nullptr;
    if (!out || !node)
        return false;
    // Media of the editing application.
    const bool host = QVExtenda_IsSceneNodeReelbaseMedia(node);
    // A node whose bounds are empty has no picture.
    const KWRect<double> bounds = QVExtenda_GetBoundsFromSceneNode(node, params, host, effect, temporal);
    // A size of 0 passes this test; the covered area is tested again once the graph is made.
    if (bounds.width < 0.0 || bounds.height < 0.0)
        return false;
    // The input's node graph and the area it covers; an empty area gives no picture.
    NBRef<NBNode> graph;
    KWRect<int> rect(0, 0, -1, -1);
    if (!QVExtenda_GetInputNode(graph, agent, rect, time, useSource, temporal, params, host, source, effect, node,
                                space, base))
        return false;
    if (!graph || rect.width < 1 || rect.height < 1)
        return false;
    // The processor renders the picture (floats, red first); the plug-in
    // gets it alpha first at the depth asked for, a texture made of it when
    // one is wanted.
    NBRenderer* renderer = QVExtenda_RetrieveNBRenderer(nullptr, &agent);
    if (!renderer)
        return false;
    const double pixelAspectRatio = QVExtenda_GetPixelAspectRatioFromSceneNode(node);
    const std::shared_ptr<KWBitmap> rendered = RSNimbrel::renderNodeToBitmap(
        renderer, graph.get(), NBRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height},
        KWPixelFormat::kRGBAFloat, space, 32);
    if (!rendered)
        return false;
    // The list may be absent. When there is one, it takes a share in the float bitmap, so those
    // pixels can outlive this function.
    if (std::vector<std::shared_ptr<KWImage>>* list = images.getImageList())
        list->push_back(rendered);
    const bool texture = kind == kImageTypeTexture;
    std::shared_ptr<FxImage> image(QVExtendaImageConverter::convertImageWithROI(
        rendered.get(), kind, pixelAspectRatio, rect, rect, params.getDepth(), !texture));
    if (!image)
        return false;
    if (texture)
        image->setIsInputImage(true);
    // The image covers the rendered area; the plug-in's base finishes it with the node's bounds.
    image->setBounds(FxRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height});
    if (base)
        base->finalizeImage(image.get(), node,
                            KWRect<int>(int(bounds.x), int(bounds.y), int(bounds.width), int(bounds.height)), &agent,
                            params, fxTime, space, colorInfo);
    *out = image.get();
    // The pointer is stored in out first, because the move leaves image empty.
    images.keepImage(std::move(image));
    return true;
}

// Rows and columns keep their places; nothing is transposed between the two matrix types.
FxMatrix44 FxMatrixFromKWMatrix(const KWMatrix44Tmpl<double>& m)
{
    FxMatrix44 result;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            result.m[r][c] = m(r, c);
    return result;
}

// Only a filter that declares the blend options capability is asked. A generator, a null plug-in,
// a filter without that bit or one that returns no options gives an empty pointer, so callers have
// to test for it.
KWPtr<KWBlendOptions> QVExtenda_GetBlendOptions(FxPlugIn* plugIn, FxTime time)
{
    auto* filter = dynamic_cast<FxFilter*>(plugIn);
    if (!filter || !(filter->capabilities() & kFxCapability_BlendOptions))
        return {};
    const FxBlendOptions* options = filter->getBlendOptionsAtTime(time);
    if (!options)
        return {};
    KWPtr<KWLightWrapOptions> lightWrap(new KWLightWrapOptions(KWBlendMode(options->getLRBlendMode()),
                                                               options->getAmount(), options->getIntensity(),
                                                               options->getOpacity()));
    return KWPtr<KWBlendOptions>(new KWBlendOptions(lightWrap));
}
