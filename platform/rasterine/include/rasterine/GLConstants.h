/*
 * Gives names to plain GL numbers so that callers can pass them to the methods of Rasterine::GL;
 * there is nothing to run or initialise. The constants are inline constexpr, so any number of
 * source files can include them without duplicate definitions, and they work as case labels and
 * template arguments. Most are unsigned like the GL enum parameters, while sized internal formats
 * and storage hints are int, matching the int parameters they go to. The compiler cannot tell one
 * group from another, and values repeat between groups: kLight0 and kColorBufferBit are both
 * 0x4000, so a name is only meaningful for the parameter it belongs to.
 */
#pragma once

// GL enum values the engine passes through Rasterine::GL, named, so that
// code above the GL layer needs no GL header.

namespace Rasterine::GLenums {

// Primitives
inline constexpr unsigned kPoints = 0x0000;
inline constexpr unsigned kLines = 0x0001;
inline constexpr unsigned kTriangles = 0x0004;
inline constexpr unsigned kTriangleStrip = 0x0005;
inline constexpr unsigned kTriangleFan = 0x0006;
inline constexpr unsigned kQuads = 0x0007;
inline constexpr unsigned kLineLoop = 0x0002;
inline constexpr unsigned kLineStrip = 0x0003;
inline constexpr unsigned kQuadStrip = 0x0008;
inline constexpr unsigned kPolygon = 0x0009;

// Types
inline constexpr unsigned kUnsignedByte = 0x1401;
inline constexpr unsigned kUnsignedShort = 0x1403;
inline constexpr unsigned kInt = 0x1404;
inline constexpr unsigned kUnsignedInt = 0x1405;
inline constexpr unsigned kFloat = 0x1406;
inline constexpr unsigned kHalfFloat = 0x140B;

// Errors
inline constexpr unsigned kNoError = 0;
// getError() returns one recorded error and clears it, so to start from a clean state call it
// until it gives kNoError. Without a current context that loop may not end, so bound it if that
// can happen.
inline constexpr unsigned kInvalidEnum = 0x0500;
inline constexpr unsigned kInvalidValue = 0x0501;
inline constexpr unsigned kInvalidOperation = 0x0502;

// Capabilities and state
inline constexpr unsigned kDepthTest = 0x0B71;
inline constexpr unsigned kBlend = 0x0BE2;
inline constexpr unsigned kColorLogicOp = 0x0BF2;
// An operation for logicOp(), which has an effect only while kColorLogicOp is enabled. Drawing the
// same pixels twice with it restores them, since (d ^ s) ^ s = d.
inline constexpr unsigned kXor = 0x1506;
inline constexpr unsigned kScissorTest = 0x0C11;
inline constexpr unsigned kCullFace = 0x0B44;
inline constexpr unsigned kLighting = 0x0B50;
inline constexpr unsigned kColorMaterial = 0x0B57;
inline constexpr unsigned kLight0 = 0x4000;
inline constexpr unsigned kLess = 0x0201;
inline constexpr unsigned kLequal = 0x0203;
inline constexpr unsigned kGequal = 0x0206;
inline constexpr unsigned kAlways = 0x0207;
// Bits for clear(), meant to be joined with |: colour and depth together are 0x4000 | 0x0100 =
// 0x4100. The same two bits also select state groups for pushAttrib().
inline constexpr unsigned kColorBufferBit = 0x4000;
inline constexpr unsigned kDepthBufferBit = 0x0100;
inline constexpr unsigned kModelview = 0x1700;
inline constexpr unsigned kProjection = 0x1701;
inline constexpr unsigned kViewport = 0x0BA2;
// A query for this writes 16 values in column order, so the translation is in elements 12 to 14.
// Other state names need other sizes, such as 4 for kViewport and kCurrentColor; GL is not told
// the array's length.
inline constexpr unsigned kModelviewMatrix = 0x0BA6;
inline constexpr unsigned kProjectionMatrix = 0x0BA7;
inline constexpr unsigned kSrcAlpha = 0x0302;
inline constexpr unsigned kOneMinusSrcAlpha = 0x0303;
inline constexpr unsigned kFuncAdd = 0x8006;
inline constexpr unsigned kMax = 0x8008;
// selectBuffer() has to be called before entering this mode. The number of hits comes back from
// the renderMode() call that leaves it, and is negative if the buffer overflowed.
inline constexpr unsigned kSelect = 0x1C02;
inline constexpr unsigned kRender = 0x1C00;
inline constexpr unsigned kCurrentProgram = 0x8B8D;
inline constexpr unsigned kCurrentColor = 0x0B00;
inline constexpr unsigned kDepthWritemask = 0x0B72;
inline constexpr unsigned kDepthFunc = 0x0B74;
inline constexpr unsigned kModelviewStackDepth = 0x0BA3;
inline constexpr unsigned kProjectionStackDepth = 0x0BA4;
inline constexpr unsigned kAttribStackDepth = 0x0BB0;
inline constexpr unsigned kTextureBinding1D = 0x8068;
inline constexpr unsigned kTextureBinding2D = 0x8069;
inline constexpr unsigned kTextureBindingRectangle = 0x84F6;
inline constexpr unsigned kTextureBindingCubeMap = 0x8514;

// Occlusion queries
inline constexpr unsigned kSamplesPassed = 0x8914;
// Asking for this makes the caller wait until the GPU has finished the query. Ask for
// kQueryResultAvailable first and read the result once that is nonzero to avoid the stall.
inline constexpr unsigned kQueryResult = 0x8866;
inline constexpr unsigned kQueryResultAvailable = 0x8867;

// Strings
inline constexpr unsigned kVendor = 0x1F00;
inline constexpr unsigned kRenderer = 0x1F01;
inline constexpr unsigned kVersion = 0x1F02;
inline constexpr unsigned kShadingLanguageVersion = 0x8B8C;

// Limits
inline constexpr unsigned kMaxTextureSize = 0x0D33;
inline constexpr unsigned kMaxTextureImageUnits = 0x8872;
inline constexpr unsigned kMaxVaryingFloats = 0x8B4B;
inline constexpr unsigned kMaxSamples = 0x8D57;
inline constexpr unsigned kSubpixelBits = 0x0D50;
inline constexpr unsigned kMaxTextureUnits = 0x84E2;
inline constexpr unsigned kMaxCubeMapTextureSize = 0x851C;

// Shaders and programs
inline constexpr unsigned kFragmentShader = 0x8B30;
inline constexpr unsigned kVertexShader = 0x8B31;
inline constexpr unsigned kCompileStatus = 0x8B81;
inline constexpr unsigned kLinkStatus = 0x8B82;
// The length counts the terminating null and is 0 when there is no log, so test for that before
// sizing a buffer from it.
inline constexpr unsigned kInfoLogLength = 0x8B84;
inline constexpr unsigned kSampler2DRectShadow = 0x8B64;

// Textures
inline constexpr unsigned kTexture2D = 0x0DE1;
inline constexpr unsigned kTexture1D = 0x0DE0;
inline constexpr unsigned kTexture3D = 0x806F;
// Rectangle textures are addressed in texels, not 0 to 1, and have no mipmaps. The mipmap filters
// and the repeating wrap modes are therefore invalid for them.
inline constexpr unsigned kTextureRectangle = 0x84F5;
inline constexpr unsigned kTextureCubeMap = 0x8513;
// The six faces have consecutive values from here, so face i is this plus i. Face 5 is 0x8515 + 5
// = 0x851A; one more gives 0x851B, which is kProxyTextureCubeMap and not a face.
inline constexpr unsigned kTextureCubeMapPositiveX = 0x8515;
inline constexpr unsigned kProxyTextureCubeMap = 0x851B;
// Unit i is kTexture0 + i, which is the form activeTexture() takes. A sampler uniform takes the
// bare index instead: for unit 1, activeTexture(0x84C1) goes with uniform1i(location, 1).
inline constexpr unsigned kTexture0 = 0x84C0;
inline constexpr unsigned kTexture1 = 0x84C1;
inline constexpr unsigned kTextureMinFilter = 0x2801;
inline constexpr unsigned kTextureMagFilter = 0x2800;
inline constexpr unsigned kTextureWrapS = 0x2802;
inline constexpr unsigned kTextureWrapT = 0x2803;
inline constexpr unsigned kTextureWrapR = 0x8072;
inline constexpr unsigned kTextureBaseLevel = 0x813C;
inline constexpr unsigned kTextureMaxLevel = 0x813D;
inline constexpr unsigned kGenerateMipmap = 0x8191;
inline constexpr unsigned kTextureMaxAnisotropy = 0x84FE;
inline constexpr unsigned kTextureWidth = 0x1000;
inline constexpr unsigned kDepthTextureMode = 0x884B;
inline constexpr unsigned kTextureCompareMode = 0x884C;
inline constexpr unsigned kTextureCompareFunc = 0x884D;
inline constexpr unsigned kCompareRefToTexture = 0x884E;
inline constexpr unsigned kNearest = 0x2600;
inline constexpr unsigned kLinear = 0x2601;
inline constexpr unsigned kNearestMipmapNearest = 0x2700;
// The mipmap filters are valid for kTextureMinFilter only; magnification accepts just kNearest and
// kLinear.
inline constexpr unsigned kLinearMipmapLinear = 0x2703;
inline constexpr unsigned kRepeat = 0x2901;
inline constexpr unsigned kClampToEdge = 0x812F;
inline constexpr unsigned kMirroredRepeat = 0x8370;
inline constexpr unsigned kClampToBorder = 0x812D;
inline constexpr unsigned kRGB = 0x1907;
inline constexpr unsigned kRGBA = 0x1908;
inline constexpr unsigned kRed = 0x1903;
inline constexpr unsigned kAlpha = 0x1906;
inline constexpr unsigned kLuminance = 0x1909;
inline constexpr unsigned kDepthComponent = 0x1902;
// Sized formats like this are for the internalFormat argument of texImage2D. The format argument,
// which describes the caller's pixels, takes the unsized names such as kRGBA.
inline constexpr int kRGBA8 = 0x8058;
inline constexpr int kRGBA16F = 0x881A;
inline constexpr int kRGBA32F = 0x8814;
inline constexpr int kR16F = 0x822D;
inline constexpr int kR32F = 0x822E;
inline constexpr int kAlpha8 = 0x803C;
inline constexpr int kDepthComponent24 = 0x81A6;
inline constexpr int kDepthComponent32 = 0x81A7;
inline constexpr int kDepthComponent32F = 0x8CAC;

// Texture storage hints (the client-storage hints the texture pool takes)
inline constexpr int kStoragePrivate = 0x85BD;
inline constexpr int kStorageCached = 0x85BE;
inline constexpr int kStorageShared = 0x85BF;

// Pixel storage
inline constexpr unsigned kUnpackRowLength = 0x0CF2;
// Each row of client pixels starts at a multiple of this many bytes, 4 by default. A row of 5 RGB
// byte pixels is 15 bytes, so GL steps 16; tightly packed data needs an alignment of 1. Row
// lengths, by contrast, count pixels, and 0 means the image width.
inline constexpr unsigned kUnpackAlignment = 0x0CF5;
inline constexpr unsigned kPackRowLength = 0x0D02;
inline constexpr unsigned kPackAlignment = 0x0D05;

// Matrix modes, client arrays and texture-coordinate generation
inline constexpr unsigned kTexture = 0x1702;
inline constexpr unsigned kMatrixMode = 0x0BA0;
inline constexpr unsigned kTextureMatrix = 0x0BA8;
inline constexpr unsigned kActiveTexture = 0x84E0;
inline constexpr unsigned kClientActiveTexture = 0x84E1;
inline constexpr unsigned kVertexArray = 0x8074;
inline constexpr unsigned kTextureCoordArray = 0x8078;
inline constexpr unsigned kNormalArray = 0x8075;
inline constexpr unsigned kColorArray = 0x8076;
inline constexpr unsigned kS = 0x2000;
inline constexpr unsigned kT = 0x2001;
inline constexpr unsigned kTextureGenMode = 0x2500;
inline constexpr unsigned kObjectPlane = 0x2501;
inline constexpr unsigned kObjectLinear = 0x2401;
inline constexpr unsigned kTextureGenS = 0x0C60;
inline constexpr unsigned kTextureGenT = 0x0C61;
inline constexpr unsigned kModulate = 0x2100;
inline constexpr unsigned kTextureEnv = 0x2300;
inline constexpr unsigned kTextureEnvMode = 0x2200;

// Framebuffers
inline constexpr unsigned kFramebuffer = 0x8D40;
inline constexpr unsigned kReadFramebuffer = 0x8CA8;
inline constexpr unsigned kDrawFramebuffer = 0x8CA9;
inline constexpr unsigned kColorAttachment0 = 0x8CE0;
inline constexpr unsigned kDepthAttachment = 0x8D00;
inline constexpr unsigned kFramebufferComplete = 0x8CD5;
inline constexpr unsigned kFramebufferBinding = 0x8CA6;

// Buffers
inline constexpr unsigned kArrayBuffer = 0x8892;
inline constexpr unsigned kElementArrayBuffer = 0x8893;

// Further names the engine's files use (values as glext.h gives them)
inline constexpr unsigned kZero = 0x0000;
inline constexpr unsigned kOne = 0x0001;
// The names ending in Bit are masks for pushAttrib() and can be joined: kCurrentBit | kLineBit is
// 0x0005.
inline constexpr unsigned kCurrentBit = 0x0001;
inline constexpr unsigned kLineBit = 0x0004;
inline constexpr unsigned kPolygonBit = 0x0008;
inline constexpr unsigned kFront = 0x0404;
inline constexpr unsigned kBack = 0x0405;
inline constexpr unsigned kViewportBit = 0x0800;
inline constexpr unsigned kCCW = 0x0901;
inline constexpr unsigned kLineSmooth = 0x0B20;
inline constexpr unsigned kLineWidth = 0x0B21;
inline constexpr unsigned kPointSize = 0x0B11;
inline constexpr unsigned kLineStipple = 0x0B24;
inline constexpr unsigned kPolygonSmooth = 0x0B41;
inline constexpr unsigned kLineSmoothHint = 0x0C52;
inline constexpr unsigned kPolygonSmoothHint = 0x0C53;
inline constexpr unsigned kNicest = 0x1102;
inline constexpr unsigned kHintBit = 0x8000;
inline constexpr unsigned kFrontFace = 0x0B46;
inline constexpr unsigned kNormalize = 0x0BA1;
inline constexpr unsigned kRenderMode = 0x0C40;
inline constexpr unsigned kTextureGenQ = 0x0C63;
inline constexpr unsigned kCompile = 0x1300;
inline constexpr unsigned kDouble = 0x140A;
inline constexpr unsigned kEnableBit = 0x2000;
inline constexpr int kLuminance8 = 0x8040;
inline constexpr int kRGBA16 = 0x805B;
inline constexpr unsigned kMultisample = 0x809D;
inline constexpr unsigned kStaticDraw = 0x88E4;
inline constexpr unsigned kDynamicDraw = 0x88E8;
inline constexpr unsigned kSampler2D = 0x8B5E;
inline constexpr unsigned kSampler2DRect = 0x8B63;
inline constexpr unsigned kFramebufferUnsupported = 0x8CDD;
inline constexpr unsigned kTextureBit = 0x40000;
inline constexpr unsigned kScissorBit = 0x80000;
inline constexpr unsigned kPointSmooth = 0x0B10;
inline constexpr unsigned kStencilTest = 0x0B90;
inline constexpr unsigned kAlphaTest = 0x0BC0;
inline constexpr unsigned kBlendDstRGB = 0x80C8;
inline constexpr unsigned kBlendSrcRGB = 0x80C9;
inline constexpr unsigned kCW = 0x0900;
inline constexpr unsigned kCurrentNormal = 0x0B02;
inline constexpr unsigned kDepthRange = 0x0B70;
inline constexpr unsigned kColorClearValue = 0x0C22;
inline constexpr unsigned kTextureGenR = 0x0C62;
inline constexpr unsigned kMaxViewportDims = 0x0D3A;
// Reads the same matrix as kModelviewMatrix but in row order, so the translation lands in elements
// 3, 7 and 11.
inline constexpr unsigned kTransposeModelviewMatrix = 0x84E3;

} // namespace Rasterine::GLenums
