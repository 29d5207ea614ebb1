#pragma once

// The numbers callers pass to the graph library, with their names. The
// numbers are fixed (callers store and pass them); what each one does is the
// library's. Options the library does not act on are stored and answered.

/// Renderer options (`NBRenderer::SetOption`, `GetOption`).
enum NBOption : int {
    kNBOptionCores = 5,                 ///< worker threads of the CPU renderer (0 = KWInfo::getWorkerCount)
    kNBOptionStatus = 13,               ///< after a render: 0 success, non-zero failed; set 1 to abort
    kNBOptionLogging = 15,              ///< 0 off, 1 on, 2 verbose (node tree and timings)
    kNBOptionPluginRenderTimeLog = 17,  ///< log plug-in render times (stored)
    kNBOptionPageSize = 18,             ///< largest page side of the GL renderer, pixels
    kNBOptionIntermediateFormat = 19,   ///< format of intermediate results (an NBFormat)
    kNBOptionConcatenation = 22,        ///< 1: fold chains of transform nodes into one resampling
    kNBOptionSoftwareMode = 23,         ///< set to 1 by every software set-up (stored)
    kNBOptionGraphFileLogging = 28,     ///< write the graph to the log as a graph file (stored)
    kNBOptionGLCapability = 30,         ///< GL capability level (a program target)
    kNBOption35 = 35,                   ///< stored, default 0
    kNBOption39 = 39,                   ///< stored, default 0
};

/// Renderer properties (`NBRenderer::GetProperty`, read only).
enum NBRendererProperty : int {
    kNBPropertyDoNotStore = 13,         ///< non-zero: the caller should not keep the result
    kNBPropertyOutputFormat = 19,       ///< the output format (23, 26 or 27)
    kNBPropertyEdgeTexturePath = 41,    ///< 0: edge nodes take the GL texture path
    kNBPropertyRectangleTextures = 42,  ///< non-zero: inputs are rectangle textures in pixels
};

/// Node properties (`NBNode::GetProperty`).
enum NBNodeProperty : int {
    kNBNodePropertyWritesDepth = 1,     ///< 1 for nodes that also write depth
};

/// Pixel formats.
enum NBFormat : int {
    kNBFormatNone = 0,
    kNBFormatGray8 = 1,      ///< one 8-bit channel
    kNBFormatARGB8 = 22,     ///< 8-bit alpha, red, green, blue
    kNBFormatRGBA8 = 23,     ///< 8-bit red, green, blue, alpha
    kNBFormatRGBA16 = 24,    ///< 16-bit integer RGBA
    kNBFormatGrayHalf = 25,  ///< one half-float channel
    kNBFormatRGBAHalf = 26,  ///< half-float RGBA, the working float format
    kNBFormatRGBAFloat = 27, ///< 32-bit float RGBA
    kNBFormatARGBFloat = 28, ///< 32-bit float ARGB, the plug-in memory layout
};

/// Program target answered by every renderer for `GetTarget(kNBTargetKey)`:
/// GLSL programs (at least 0x60610).
inline constexpr int kNBTargetKey = 0x60000;
inline constexpr int kNBTargetGLSL = 0x60610;
inline constexpr int kNBTargetMetal = 0x60B10;

/// Where `NBRendererOutput` puts its result.
enum NBBufferLocation : int {
    kNBBufferMainMemory = 1, ///< an NBBitmap
    kNBBufferGLTexture = 3,  ///< a GL texture the caller then owns
};

/// Blend operators of `NBGLBlend`, `NBGLMultiBlend` and `NBBlend` (passed as
/// floats). Colours are premultiplied; s is the foreground scaled by the
/// opacity, b the background. The separable modes use the usual compositing
/// form co = cs(1 - ab) + cb(1 - as) + as ab B(cb/ab, cs/as),
/// ao = as + ab - as ab.
enum NBBlendOperator : int {
    kNBBlendOver = 9,            ///< s over b
    kNBBlendSubtract = 10,       ///< B = max(cb - cs, 0)
    kNBBlendDarken = 11,         ///< B = min(cb, cs)
    kNBBlendMultiply = 12,       ///< B = cb cs
    kNBBlendColorBurn = 13,      ///< B = 1 - min(1, (1 - cb) / cs)
    kNBBlendLinearBurn = 14,     ///< B = max(cb + cs - 1, 0)
    kNBBlendAdd = 15,            ///< additive glow: co = cb + cs, ao = over
    kNBBlendLighten = 16,        ///< B = max(cb, cs)
    kNBBlendScreen = 17,         ///< B = cb + cs - cb cs
    kNBBlendColorDodge = 18,     ///< B = min(1, cb / (1 - cs))
    kNBBlendLinearDodge = 19,    ///< B = min(1, cb + cs)
    kNBBlendOverlay = 20,        ///< hard light with the layers swapped
    kNBBlendSoftLight = 21,      ///< the W3C soft light
    kNBBlendHardLight = 22,      ///< multiply or screen by cs
    kNBBlendVividLight = 23,     ///< colour burn or dodge by cs
    kNBBlendLinearLight = 24,    ///< B = clamp(cb + 2 cs - 1)
    kNBBlendPinLight = 25,       ///< darken or lighten by cs
    kNBBlendHardMix = 26,        ///< B = 1 where cb + cs >= 1, else 0
    kNBBlendDifference = 27,     ///< B = |cb - cs|
    kNBBlendExclusion = 28,      ///< B = cb + cs - 2 cb cs
    kNBBlendStencilAlpha = 29,   ///< b kept where the foreground's alpha is
    kNBBlendStencilLuma = 30,    ///< b kept by the foreground's luma
    kNBBlendSilhouetteAlpha = 31,///< b cut out where the foreground's alpha is
    kNBBlendSilhouetteLuma = 32, ///< b cut out by the foreground's luma
    kNBBlendBehind = 33,         ///< s under b
    kNBBlendAlphaAdd = 34,       ///< co = cb + cs, ao = min(1, ab + as)
    kNBBlendLighterColor = 35,   ///< whole colour of the lighter (by luma) of cb, cs
    kNBBlendMaskOut = 40,        ///< b times one minus the foreground's alpha
    kNBBlendReplace = 41,        ///< s replaces b: co = cs + cb (1 - opacity)
};

/// Flag bits of a node's own flag word (`SetFlags(-1, ...)`, the
/// construction word) and of its per-input flag words (`SetFlags(i, ...)`).
enum NBNodeFlag : unsigned {
    kNBFlagWrapSampling = 0x0001,     ///< node samples its input beyond its domain (wrap)
    kNBFlagKeepPage = 0x0002,         ///< node: give it a page of its own (no folding into neighbours)
    kNBFlagPointwise = 0x0004,        ///< node reads each input only at the pixel it writes
    kNBFlagCheckedReads = 0x0008,     ///< node reads inputs only inside `NBTile::inputRect` (any region held will do)
    kNBFlagProgramNode = 0x0E00,      ///< node carries its own programs and tile path
};
enum NBInputFlag : unsigned {
    kNBInputComputedPositions = 0x0001, ///< input read at computed positions
    kNBInputDepth = 0x0002,             ///< input carries depth
    kNBInputLinear = 0x0004,            ///< input always filtered linearly
    kNBInputFlipped = 0x0020,           ///< input is stored bottom-up
};
