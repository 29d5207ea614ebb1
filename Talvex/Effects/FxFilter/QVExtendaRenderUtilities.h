#pragma once

// Free functions the plug-in filter, the plug-in generator and image
// retrieval share when they render a plug-in: the plug-in's depth codes and
// the limit on the size of the images a plug-in is handed.

#include <Talvex/TalvexExport.h>

#include <extenda/FxTypes.h>
#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWImageAttributes.h>
#include <kernwell/KWString.h>
#include <kernwell/KWVector3.h>
#include <nimbrel/core/NBRef.h>

#include <cstdint>
#include <memory>

class VxAgent;
template <class T> class KWMatrix44Tmpl;
template <class T> class KWRect;

/// The plug-in interface's depth codes (those of FxRenderInfo::depth).
/// Images describe their depth in bits; QVExtenda_DepthFromFxDepth and
/// QVExtenda_FxDepthFromDepth are the one place the two meet.
enum QVExtendaFxDepth : unsigned long {
    kQVExtendaFxDepth_UINT8 = kFxDepth_UINT8,
    kQVExtendaFxDepth_FLOAT16 = kFxDepth_FLOAT16,
    kQVExtendaFxDepth_FLOAT32 = kFxDepth_FLOAT32,
};

/// The largest width or height, in pixels, of an input handed to a plug-in.
inline constexpr double kQVExtendaMaxInputSize = 4000.0;

/// Bits per channel of a depth code: 0 gives 8, 2 gives 16, 3 gives 32.
/// Any other code is logged as invalid; 8, 16 and 32 (bit counts given
/// where a code was meant) then log a hint and give themselves, every other
/// code gives 32.
QV_EXPORT int QVExtenda_DepthFromFxDepth(unsigned long depth);
/// The depth code of a bit count: 32 gives 3, 16 gives 2, anything else 0.
QV_EXPORT unsigned long QVExtenda_FxDepthFromDepth(int bitsPerChannel);
/// Code 0 gives 2, every other code 0.
QV_EXPORT int QVExtenda_PixelFormatFromFxDepth(unsigned long depth);
/// The four-component channel order of a depth code: 3 gives float RGBA
/// (16), 2 half-float RGBA (13), every other code 8-bit alpha-first (3).
QV_EXPORT int QVExtenda_ChannelOrderFromFxDepth(unsigned long depth);

/// The scale of the agent's pixel transform at the centre of its region of
/// interest (the origin without one), mapped back into the source through
/// the inverse pixel transform; false when that point maps to a homogeneous
/// divisor within 1e-7 of 0 (or the transform cannot be inverted).
QV_EXPORT bool QVExtenda_GetScale(const VxAgent& agent, KWVector3<double>* scale);
QV_EXPORT bool QVExtenda_GetScale(const VxAgent& agent, double* x, double* y);
/// The same; the zero vector on failure.
QV_EXPORT KWVector3<double> QVExtenda_GetScale(const VxAgent& agent);

/// The scale and translation of the agent's pixel transform, read at the
/// centre of its region of interest (the origin without one) in pixels:
/// the transform made affine there, then split into the lengths of its
/// first two columns and its translation. False, with nothing written, for
/// the degenerate centre of QVExtenda_GetScale.
QV_EXPORT bool QVExtenda_GetScaleAndTranslate(VxAgent* agent, KWVector3<double>* scale,
                                              KWVector3<double>* translation);

/// The agent's boundary (its domain when the boundary cannot be had) as
/// whole pixels, rounded outwards as QVExtenda_PixelCover does. Nothing for
/// a null agent.
QV_EXPORT void QVExtenda_GetAgentBoundary(VxAgent* agent, KWRect<int>& out);

/// Scales the agent's pixel transform so that an input of `size` (times the
/// agent's scale with `useScale`) fits 4000 pixels: the larger excess over
/// 4000 (the height's only when strictly larger) gives the factor 4000 / that
/// dimension, which multiplies the transform's first three rows and is
/// stored in `scale`. `scale` is 1 otherwise. False, with nothing changed,
/// for a zero width or height or an input that fits.
QV_EXPORT bool QVExtenda_setPixelTransformToRestrictInputSize(VxAgent& agent, const KWRect<double>& size,
                                                              bool useScale, double* scale);

// --- Rendering a plug-in ---------------------------------------------------------------------

class FxFilter;
class FxGenerator;
class KWBitmap;
class NBNode;
class QVExtendaSharedBase;
class QVRenderParams;
class QVSceneNode;
struct CMTime;

/// The description of an image handed to a plug-in: its size, `depth` in
/// bits, premultiplied, and the pixel aspect ratio: the scene's when the
/// plug-in works in screen space at `t`, else 1 (0 never). `gpu`: a
/// texture is described (it tells nothing else here).
QV_EXPORT FxImageInfo QVExtenda_CalculateImageInfo(const QVExtendaSharedBase* base, const QVSceneNode* node,
                                                   int width, int height, int depth, bool gpu, const CMTime& t);

/// The colour space a plug-in that asks for colour info `colorInfo` with
/// primaries `primaries` (0 standard, 1 wide) works in, for a render in
/// `space`: `space` itself when it is the working space of a render model
/// of type 1, a null space (a render without colour management), any other
/// primaries or any other colour info; colour info 2 gives the gamma-encoded
/// working space of those primaries, 0 the linear one.
QV_EXPORT KWColorSpaceHandle QVExtenda_ColorInfoToColorSpace(int colorInfo, std::uint32_t primaries,
                                                             const KWColorSpaceHandle& space);

/// The filter's frame set-up: with input info, the filter form; both flags
/// false when the plug-in answers false.
QV_EXPORT bool QVExtenda_CallFrameSetup(FxFilter& plugIn, const FxRenderInfo& info, const FxImageInfo* inputInfo,
                                        bool* hardware, bool* software);
QV_EXPORT bool QVExtenda_CallFrameSetup(FxGenerator& plugIn, const FxRenderInfo& info, bool* hardware,
                                        bool* software);
/// The render call; false when the plug-in fails or throws. The calling
/// thread's current GL context is current again afterwards, whatever the
/// plug-in made current. When `params`' rendering technology logs plug-in
/// render times, the call's time is printed to standard output.
QV_EXPORT bool QVExtenda_CallRender(FxFilter& plugIn, FxImage* output, const FxImage* input,
                                    const FxRenderInfo& info, const QVRenderParams* params = nullptr);
QV_EXPORT bool QVExtenda_CallRender(FxGenerator& plugIn, FxImage* output, const FxRenderInfo& info,
                                    const QVRenderParams* params = nullptr);

/// `rect` shrunk to `maxSize` in each dimension, centred: a width above it
/// loses 2e pixels and moves right by e, e = ceil((width − max) / 2); the
/// height likewise.
QV_EXPORT KWRect<double> QVExtenda_ClampRectToMaxTextureSize(const KWRect<double>& rect, int maxSize);
/// The same with the largest texture of the current GL context (4096 when
/// there is none).
QV_EXPORT KWRect<double> QVExtenda_ClampRectToMaxTextureSize(const KWRect<double>& rect);

// --- Rendering into a texture -----------------------------------------------------------------

namespace Rasterine {
class Framebuffer;
class GL;
class TextureHandle;
} // namespace Rasterine
using RSFramebuffer = Rasterine::Framebuffer;

/// The GL calls of a plug-in's render into a texture, and the bindings
/// found before it, which the end of the render puts back.
struct QVExtendaGLWrapper {
    int framebuffer = 0;
    int rectangleTexture = 0;
    bool begun = false;
};

class RSTexture;
class RSTextureRect;

/// A new rectangle texture of the rectangle's size (its origin is not
/// used) at the channel order's depth: float RGBA for 16, half-float RGBA
/// for 13, 8-bit RGBA otherwise. Null without a current GL context. Our
/// textures carry no colour space: `space` describes what the caller will
/// put into it.
/// @throws KWIllegalArgumentException "width and height must be positive"
///         for a width or height below 1.
QV_EXPORT std::shared_ptr<RSTextureRect> QVExtenda_CreateTexture(const KWRect<int>& size, int channelOrder,
                                                                 const KWColorSpaceHandle& space);

/// Fills the texture with the failed-render picture of its size, drawn at
/// the texture's depth (16 for a half-float texture, 32 for a float one, 8
/// otherwise) in `space`. Nothing without a texture or a current context.
QV_EXPORT void QVExtenda_GenerateFailedRenderTexture(const QVExtendaSharedBase* base,
                                                     const std::shared_ptr<RSTexture>& texture,
                                                     const KWColorSpaceHandle& space);

/// Readies the current context for a plug-in to draw into a new rectangle
/// texture of `width` × `height` at the channel order's depth (float for
/// 16, half float for 13, 8-bit otherwise; `space` is the colour space of
/// its texels): the texture is attached to `framebuffer`, which is bound;
/// the colour-buffer, enable, depth and viewport state is pushed; the
/// viewport is (0, 0, width, height), cleared to transparent black, with
/// depth testing and blending off; the projection is the orthographic one
/// of `projection` (x to x + width, y to y + height, near −1, far 1) and the
/// model-view is the identity, both on pushed matrices. An empty handle
/// (nothing changed) without a current context or for a size below 1.
QV_EXPORT Rasterine::TextureHandle QVExtenda_BeginRenderingToContext(const KWRect<double>& projection,
                                                                     int channelOrder,
                                                                     const KWColorSpaceHandle& space, int width,
                                                                     int height, RSFramebuffer* framebuffer,
                                                                     QVExtendaGLWrapper* wrapper);
/// Undoes the above: the matrices and the state popped and the bindings
/// found before put back. `framebuffer` still holds the texture: the
/// caller deletes it next.
/// Nothing for a wrapper that was not begun.
QV_EXPORT void QVExtenda_EndRenderingToContext(RSFramebuffer* framebuffer, QVExtendaGLWrapper* wrapper);
/// Lets go of the texture (deleted with its last reference).
QV_EXPORT void QVExtenda_StopUsingContextAsTexture(Rasterine::TextureHandle& texture);

/// The pixels of an output image of `width` × `height` whose centre lies at
/// (`tx`, `ty`) of the pixel space: x0 = floor(tx) − ⌊width / 2⌋ to x0 +
/// width, likewise in y. Odd sizes keep every column and row.
QV_EXPORT KWRect<int> QVExtenda_OutputNodeRect(int width, int height, double tx, double ty);

/// The text of the failed-render picture: the localised "Quellix Failed"
/// with the plug-in's internal name (empty for anything but a plug-in
/// filter or generator).
QV_EXPORT KWString QVExtenda_FailedRenderText(const QVExtendaSharedBase* base);
/// The size of the failed-render picture's text for a picture `height`
/// pixels high: 12 below 240 pixels, else height / 20.
QV_EXPORT int QVExtenda_FailedRenderTextSize(int height);
/// The failed-render picture: opaque red, the failed-render text in white,
/// a bold serif face (the one fontconfig gives "Times-Bold"), centred on
/// its advance at half the height (the baseline there, rows top first). At
/// `depth` 8 (ARGB bytes), 16 (RGBA half floats) or 32 (RGBA floats);
/// null for a size under 1 pixel.
QV_EXPORT std::shared_ptr<KWBitmap> QVExtenda_GenerateFailedRenderBitmap(const QVExtendaSharedBase* base, int width,
                                                                         int height, int depth,
                                                                         const KWColorSpaceHandle& space);
/// The 8-bit picture as an image-graph node over the rectangle of its size
/// at `origin` ((0, 0) unless given), upright; empty for an empty size.
QV_EXPORT void QVExtenda_GenerateFailedRenderNode(const QVExtendaSharedBase* base, int width, int height,
                                                  const KWColorSpaceHandle& space, NBRef<NBNode>* out, int originX = 0,
                                                  int originY = 0);

/// The plug-in's field of a time for a field order: 1 (upper first) or 2
/// (lower first); 0 for any other order. `frame` is the plug-in's frame
/// number, f its fractional part: upper first gives trunc(2f + 1), lower
/// first 2 − trunc(2f) (2 for a frame's first half, 1 for its second).
QV_EXPORT int QVExtenda_FieldFromFieldOrder(std::int64_t fieldOrder, double frame);

// --- Layer kinds that need special treatment --------------------------------------------------

class QVObjectManipulator;

/// The shared plug-in base of a plug-in filter or plug-in generator; null
/// for anything else and for null.
QV_EXPORT QVExtendaSharedBase* QVExtenda_GetSharedBase(QVObjectManipulator* object);
QV_EXPORT const QVExtendaSharedBase* QVExtenda_GetSharedBase(const QVObjectManipulator* object);

/// A node's pixel aspect ratio: a transform node's own (1 for other
/// nodes); when that is exactly 1, the ratio the node renders with (an
/// element's or an image node's); 1 for anything else and for null.
QV_EXPORT double QVExtenda_GetPixelAspectRatioFromSceneNode(QVSceneNode* node);

/// A text layer, a node of a text generator, or a clone of either.
QV_EXPORT bool QVExtenda_IsTextLayer(const QVSceneNode* node);
/// A clone layer whose source is a text layer or a text generator.
QV_EXPORT bool QVExtenda_IsCloneTextSceneNode(const QVSceneNode* node);
/// A text layer (as above), a layer, a particle emitter, a replicator or a
/// shape.
QV_EXPORT bool QVExtenda_IsSpecialLayer(const QVSceneNode* node);
QV_EXPORT bool QVExtenda_IsEmitter(const QVSceneNode* node);
QV_EXPORT bool QVExtenda_IsReplicator(const QVSceneNode* node);
QV_EXPORT bool QVExtenda_IsShape(const QVSceneNode* node);
/// A 2D particle emitter (an element that is not 3D) in a scene whose export
/// settings resample in high quality.
QV_EXPORT bool QVExtenda_EmitterThatNeedsResampling(const QVSceneNode* node);
/// A special layer that is no text layer: its input keeps the resolution
/// its channels give it.
QV_EXPORT bool QVExtenda_InputWillBeScaledBasedOnChannel(const QVSceneNode* node);

/// The pixel cover of a rectangle: x0 = floor(x + margin + 1e-7), width =
/// ceil(x + width − margin) − x0, likewise in y. Margin 0 is the plain cover;
/// the filter's output pixels take 1e-6 (as a 32-bit float).
QV_EXPORT KWRect<int> QVExtenda_PixelCover(const KWRect<double>& rect, double margin = 0.0);

// --- Images of other objects ------------------------------------------------------------------

class FxImage;
class NBGLRenderer;
class NBRenderer;
class QVExtendaRenderContextManager;
class QVRenderParams;
class RBPlexaEffect;
class VxImageSource;
template <class T> class KWPtr;

/// The virtual screen of the GL renderer's current context; 0 without a
/// renderer or a context.
QV_EXPORT int QVExtenda_GetVirtualScreenFromNBGLRenderer(const NBGLRenderer* renderer);
/// The agent's image-graph renderer (null without an agent or a renderer),
/// also stored in `out` when given.
QV_EXPORT NBRenderer* QVExtenda_RetrieveNBRenderer(NBRenderer** out, const VxAgent* agent);

class RBAnchoredObject;

/// The timeline object of the editing application whose media `node` shows:
/// the anchored object of an image element's media reference. An element
/// whose reference holds no object and that is the B source of a transition
/// sets `isTransitionB` and answers the clip to the right of the effect
/// stack's object; otherwise `isTransitionB` is cleared. With `fallBack`,
/// an element that found none (and is no B source) answers the effect
/// stack's own object. Null for a null node or one that is no image
/// element.
QV_EXPORT RBAnchoredObject* QVExtenda_ReelbaseObjectForSceneNode(QVSceneNode* node, RBPlexaEffect* effect,
                                                                 bool* isTransitionB, bool fallBack);
/// True for an image element that is a drop zone while the engine runs
/// inside the editing application, with a media reference that either
/// holds an object or belongs to a drop zone other than the background one.
QV_EXPORT bool QVExtenda_IsSceneNodeReelbaseMedia(QVSceneNode* node);
/// The object whose time an object's times convert through: its container,
/// or the container's container when the first is a storyline (spine);
/// null without an object or a container.
QV_EXPORT RBAnchoredObject* QVExtenda_GetAnchoredObjectContainerForTimeConversion(const RBAnchoredObject* object);
/// A rational time of one timeline object re-based onto `object`'s range:
/// unchanged when `other` is `object` itself or a transition, else moved by
/// the start of `object`'s unclipped range. The time is the one `time`
/// refers to (zero when it refers to none); `base` is not consulted.
QV_EXPORT CMTime QVExtenda_MediaTimeFromFramesForAnchoredObject(FxTime time, const RBAnchoredObject* object,
                                                                const RBAnchoredObject* other,
                                                                const QVExtendaSharedBase* base);

/// The bounds an image of `node` is retrieved over: an element's image
/// bounds with effects, another image node's bounds; (0, 0, −1, −1) for
/// anything else. With `useEditorMedia`, an image element showing a timeline
/// object of the editing application (QVExtenda_ReelbaseObjectForSceneNode
/// with `effect` and `fallBack`) answers the image-space bounds of that
/// object's video properties (zeros without).
QV_EXPORT KWRect<double> QVExtenda_GetBoundsFromSceneNode(QVSceneNode* node, const QVRenderParams& params,
                                                          bool useEditorMedia, RBPlexaEffect* effect, bool fallBack);

class RBSVContext;

/// The two integer channels of a particle emitter (children of its root
/// channel) that ask for its particles' aspect to be corrected: the first
/// on, the second (its particles drawn in square pixels) off.
inline constexpr std::uint32_t kQVExtendaEmitterAspectCorrectionID = 500;
inline constexpr std::uint32_t kQVExtendaEmitterSquarePixelsID = 501;

/// The source a plug-in is given for `node`: `source` itself, except for a
/// particle emitter, whose source is wrapped in a VxImageTransform that,
/// when its aspect correction is asked for, stretches x by the render's
/// pixel aspect ratio over the emitter's parent's (when that is not 1).
QV_EXPORT KWPtr<VxImageSource> QVExtenda_GetTransformForImageSource(QVSceneNode* node,
                                                                   const KWPtr<VxImageSource>& source,
                                                                   const QVRenderParams& params);

/// The image-graph node of media of the editing application: the frame of
/// `object` at `time` (clamped into its unclipped range; the end moved back
/// by one sample) from the stream of a drop zone (`node`'s entry of the
/// parameters' host input streams, or its media reference's copy), else of a
/// new source of the object evaluated through its intrinsic effects only
/// (`intrinsicOnly`), through the effects before `effect` (`effectCount`),
/// or through all of them. The request's pixel transform (square pixels
/// with `squarePixels`) goes into `matrix`; the request runs in a copy of
/// `hostContext` or a new context in `space` with the host's working space
/// for the parameters' working colour space and `locationHint`. Empty
/// without an object or when the host gives no image.
QV_EXPORT NBRef<NBNode> QVExtenda_GetReelbaseInputNode(RBPlexaEffect* effect, const RBAnchoredObject* object,
                                                       QVSceneNode* node, const CMTime& time, bool effectCount,
                                                       bool intrinsicOnly, bool squarePixels,
                                                       const RBSVContext* hostContext, const KWColorSpaceHandle& space,
                                                       KWMatrix44Tmpl<double>& matrix, int locationHint,
                                                       const QVRenderParams& params);

/// The image-graph node of an input or image parameter pulled by `agent`,
/// with the pixels it covers in `rect`. The source is `source` itself, or
/// with `temporal` its own source at `time` (`useSource`: the object's
/// unfiltered source). An agent whose pixel-transform support is not 2
/// pulls in the source's own pixel space from the identity, a fixer
/// carrying that support standing beside the source for the pull. `rect`
/// is the agent's boundary through its pixel transform, rounded outwards.
/// False, with `node` empty, for no source, a rectangle that cannot be
/// mapped or a base-library exception during the pull.
/// With `host` the picture is media of the editing application instead:
/// the timeline object `sceneNode` shows (or, `temporal`, the effect's own)
/// at `time` in the host's time re-based onto that object, pulled through
/// QVExtenda_GetReelbaseInputNode (a transition's B side from the host's
/// input 1 when the parameters carry it), placed by the agent's pixel
/// transform over the inverse of the request's; false when the request's
/// transform cannot be inverted or the host gives no picture.
QV_EXPORT bool QVExtenda_GetInputNode(NBRef<NBNode>& node, VxAgent& agent, KWRect<int>& rect, const CMTime& time,
                                      bool useSource, bool temporal, const QVRenderParams& params, bool host,
                                      const KWPtr<VxImageSource>& source, RBPlexaEffect* effect,
                                      QVSceneNode* sceneNode, const KWColorSpaceHandle& space,
                                      const QVExtendaSharedBase* base);

/// Renders `node` at `time` into a plug-in bitmap or texture (`kind`): the
/// node's bounds (QVExtenda_GetBoundsFromSceneNode) must not be negative;
/// the picture is QVExtenda_GetInputNode's, rendered by the agent's
/// renderer over its rectangle in `space` and converted at the parameters'
/// depth (alpha first); a texture is marked as an input image. The image's
/// domain is the rectangle; `base` stamps it (finalizeImage at `fxTime`
/// with `space` and `colorInfo`). The rendered picture and the image live
/// with the calling thread's top context of `images`. The parameters'
/// temporary render state is cleaned up in every case. False, with `*out`
/// null, when any step fails.
QV_EXPORT bool QVExtenda_TextureAndBitmapRetriever(FxImage** out, QVSceneNode* node, const CMTime& time,
                                                   const FxTime& fxTime, KWImageType kind, bool useSource,
                                                   bool temporal, QVRenderParams& params, VxAgent& agent,
                                                   QVExtendaRenderContextManager& images,
                                                   const KWColorSpaceHandle& space, std::uint64_t colorInfo,
                                                   const KWPtr<VxImageSource>& source, RBPlexaEffect* effect,
                                                   QVExtendaSharedBase* base);

/// The row-major matrix of the plug-in interface holding `m`.
QV_EXPORT FxMatrix44 FxMatrixFromKWMatrix(const KWMatrix44Tmpl<double>& m);

class FxPlugIn;
class KWBlendOptions;

/// The light-wrap blend (mode 35) a filter asks for at `time`: its mode,
/// amount, intensity and opacity. Empty for a plug-in that is no filter,
/// does not say it answers blend options, or answers none.
QV_EXPORT KWPtr<KWBlendOptions> QVExtenda_GetBlendOptions(FxPlugIn* plugIn, FxTime time);
