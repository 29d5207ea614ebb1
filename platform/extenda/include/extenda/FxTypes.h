#pragma once

// Value types of the effects plug-in interface. Plug-ins and the host share
// these layouts across the bundle boundary: plain structures of fixed-size
// members, no standard-library types.

#include <extenda/ExtendaExport.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

struct CMTime;

/// Copies a text of `size` bytes into a caller's buffer of `capacity` bytes,
/// NUL included: cut to fit, always terminated; nothing for a null or empty
/// buffer. Every text answer across the plug-in boundary goes through it.
inline void fxCopyText(const char* text, std::size_t size, char* buffer, std::uint32_t capacity)
{
    if (!buffer || capacity == 0)
        return;
    const std::size_t n = size < capacity - 1 ? size : capacity - 1;
    if (n > 0)
        std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

/// A time as a plug-in sees it: a frame number for plug-ins on frame time,
/// or a caller-owned rational time for plug-ins that ask for
/// "UsesRationalTime". Only the host's parameter handler converts it.
union FxTime {
    double frame;
    const CMTime* time;
};

/// The invalid and the zero time for plug-ins on rational time: each refers
/// to one shared time of the host's that is never written.
EXTENDA_EXPORT extern const FxTime kFxTimeInvalid;
EXTENDA_EXPORT extern const FxTime kFxTimeZero;

/// An integer rectangle, left and bottom inclusive, right and top exclusive.
struct FxRect {
    std::int32_t left = 0;
    std::int32_t bottom = 0;
    std::int32_t right = 0;
    std::int32_t top = 0;
};

/// A rectangle of real coordinates: its corner and its size.
struct FxRectD {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

struct FxPoint2D {
    double x = 0.0;
    double y = 0.0;
};

struct FxPoint3D {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// A row-major 4 × 4 matrix.
struct FxMatrix44 {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

/// The dimensions of a circle or rectangle path: the circle's roundness and
/// radii, the rectangle's width and height, and the path's transform into
/// the plug-in object's space.
struct FxPathGeometryInfo {
    double roundness = 0.0;
    FxPoint2D radius;
    FxPoint2D size;
    FxMatrix44 transform;
};

/// A path of the path API: an opaque number the host hands out for one
/// mask of the plug-in's object (0 names none).
using FxPathID = std::uint64_t;

/// The kinds of path the path API reports.
enum FxPathStyle : std::uint64_t {
    kFxPathStyle_Linear = 0,
    kFxPathStyle_Bezier = 1,
    kFxPathStyle_XSpline = 2,
    kFxPathStyle_Circle = 3,
    kFxPathStyle_Rectangle = 4,
};

/// One vertex of a path as the path API fills it: the position, the two
/// tangents as offsets from it, the vertex's X-spline weight and the path
/// style of its interpolation.
struct FxVertex {
    FxPoint2D position;
    FxPoint2D inputTangent;
    FxPoint2D outputTangent;
    double weight = 0.0;
    std::uint64_t style = kFxPathStyle_Linear;
};

/// One light of the scene as the lighting API reports it. The plug-in sets
/// `timeKind` (1: the time as a frame number; 2: the time as given; the
/// host replaces any other value by 2); the host fills the rest.
struct FxLightInfo {
    enum Kind : std::uint64_t { kOther = 0, kDirectional = 1, kPoint = 2, kSpot = 3 };
    std::uint64_t timeKind = 2;
    FxTime time{};
    /// 1, 2 or 3 as the renderer numbers its lights; 0 for any other light.
    std::uint64_t kind = kOther;
    /// Red, green, blue, alpha in the render's working colour space.
    float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    /// Constant, linear and quadratic.
    float attenuation[3] = {1.0f, 0.0f, 0.0f};
    bool castsShadows = false;
    /// Radians.
    float spotAngle = 0.0f;
    float spotPenumbra = 0.0f;
    FxPoint3D position;
    FxPoint3D direction;
};

/// One keyframe of a parameter's channel as the keyframe API reports it.
/// The plug-in sets `timeKind` (1: the time as a frame number; 2: the time
/// as given); the host fills the rest. A query that fails leaves time kind
/// 2, time zero and every other member zero.
struct FxKeyframeInfo {
    enum Interpolation : std::uint32_t {
        kNone = 0,     ///< no keyframe reported
        kConstant = 1, ///< the value holds until the next keyframe
        kLinear = 2,   ///< a straight line to the next keyframe
        kBezier = 3,   ///< a curve with tangents to the next keyframe
    };
    std::uint64_t timeKind = 2;
    FxTime time{};
    /// The channel's value at the keyframe.
    double value = 0.0;
    std::uint32_t interpolation = kNone;
};

/// The depth codes of render requests (FxRenderInfo::depth): the component
/// type of the images of the render. Image descriptions (FxImageInfo::depth)
/// give bits per component instead; the host maps one to the other.
enum FxDepth : std::int32_t {
    kFxDepth_UINT8 = 0,   ///< 8-bit unsigned integer components
    kFxDepth_FLOAT16 = 2, ///< 16-bit float components
    kFxDepth_FLOAT32 = 3, ///< 32-bit float components
};

/// Pixel layout of an image handed to a plug-in. `depth` is in bits per
/// component (8 integer, 16 half float, 32 float).
struct FxImageInfo {
    enum Depth : std::int32_t { kDepth8 = 8, kDepth16 = 16, kDepth32Float = 32 };
    enum Field : std::int32_t { kFieldNone = 0, kFieldLower = 1, kFieldUpper = 2 };
    enum Origin : std::int32_t { kOriginBottomLeft = 0, kOriginTopLeft = 1 };
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t depth = kDepth8;
    std::int32_t field = kFieldNone;
    std::int32_t origin = kOriginBottomLeft;
    double pixelAspect = 1.0;
    bool premultiplied = true;
};

/// The render request a plug-in receives, by value.
struct FxRenderInfo {
    FxTime time{};
    std::int32_t qualityLevel = 0;
    std::int32_t field = FxImageInfo::kFieldNone;
    double scaleX = 1.0;
    double scaleY = 1.0;
    void* sharedContext = nullptr;
    /// A depth code (FxDepth), not a bit count.
    std::int32_t depth = kFxDepth_UINT8;
};

/// The light-wrap blend a filter asks for its output: the light-wrap mode
/// (a host blend-mode number), the wrap's amount, its intensity and the
/// output's opacity.
class FxBlendOptions {
public:
    FxBlendOptions() = default;
    FxBlendOptions(std::int32_t mode, float amount, float intensity, float opacity)
        : _mode(mode), _amount(amount), _intensity(intensity), _opacity(opacity)
    {
    }
    std::int32_t getLRBlendMode() const { return _mode; }
    float getAmount() const { return _amount; }
    float getIntensity() const { return _intensity; }
    float getOpacity() const { return _opacity; }

private:
    std::int32_t _mode = 0;
    float _amount = 0.0f;
    float _intensity = 1.0f;
    float _opacity = 1.0f;
};

/// An image a plug-in reads or fills. The subclass tells where the pixels
/// are: processor memory, a GL texture or an image-graph node.
class FxImage {
public:
    enum Kind : std::int32_t { kBitmap = 1, kTexture = 2, kNimbrel = 3 };
    virtual ~FxImage() = default;
    virtual Kind kind() const = 0;
    const FxImageInfo& info() const { return _info; }
    void setInfo(const FxImageInfo& info) { _info = info; }
    /// The image's pixels in its own space (the bounds of what it holds).
    FxRect bounds() const { return _bounds; }
    void setBounds(const FxRect& bounds) { _bounds = bounds; }

    // What the host stamps onto an image before handing it over.
    /// The field order of the image's source: 0 progressive, 1 upper field
    /// first, 2 lower field first.
    std::int64_t fieldOrder() const { return _fieldOrder; }
    void setFieldOrder(std::int64_t order) { _fieldOrder = order; }
    /// The field the image holds (FxImageInfo::Field).
    void setField(std::int32_t field) { _info.field = field; }
    std::uint64_t colorInfo() const { return _colorInfo; }
    void setColorInfo(std::uint64_t info) { _colorInfo = info; }
    /// The host's identifier of the image's colour space (0: none given).
    std::int32_t colorSpaceID() const { return _colorSpaceID; }
    void setColorSpaceID(std::int32_t id) { _colorSpaceID = id; }
    /// 0 the standard primaries, 1 wide ones.
    std::uint32_t fxColorPrimaries() const { return _colorPrimaries; }
    void setFxColorPrimaries(std::uint32_t primaries) { _colorPrimaries = primaries; }
    /// From the image's pixels to the render's.
    const FxMatrix44& pixelTransform() const { return _pixelTransform; }
    void setPixelTransform(const FxMatrix44& m) { _pixelTransform = m; }
    /// The image's position in its bounds as doubles (x, y, width, height).
    void setBoundsRect(double x, double y, double width, double height)
    {
        _boundsRect[0] = x, _boundsRect[1] = y, _boundsRect[2] = width, _boundsRect[3] = height;
    }
    const double* boundsRect() const { return _boundsRect; }
    /// The render scale the image was made at (the render's resolution in
    /// x and y).
    double scaleX() const { return _scaleX; }
    double scaleY() const { return _scaleY; }
    void setScaleX(double scale) { _scaleX = scale; }
    void setScaleY(double scale) { _scaleY = scale; }
    /// Whether the image is an input the host handed over (as opposed to an
    /// output the plug-in fills).
    bool isInputImage() const { return _isInputImage; }
    void setIsInputImage(bool input) { _isInputImage = input; }

private:
    FxImageInfo _info;
    FxRect _bounds;
    std::int64_t _fieldOrder = 0;
    std::uint64_t _colorInfo = 0;
    std::int32_t _colorSpaceID = 0;
    std::uint32_t _colorPrimaries = 0;
    FxMatrix44 _pixelTransform;
    double _boundsRect[4] = {0.0, 0.0, 0.0, 0.0};
    double _scaleX = 1.0;
    double _scaleY = 1.0;
    bool _isInputImage = false;
};

/// Pixels in processor memory, rows `rowBytes` apart: four components a
/// pixel, alpha first (alpha, red, green, blue), premultiplied, at the
/// info's depth.
class FxBitmap : public FxImage {
public:
    Kind kind() const override { return kBitmap; }
    void* data = nullptr;
    std::int64_t rowBytes = 0;

    /// How the host makes room before it allocates the pixels of a bitmap
    /// for a plug-in: called with the bytes about to be allocated.
    using GuaranteeMemoryCallback = int (*)(std::uint32_t bytes);
    /// Replaces the callback (null: none).
    EXTENDA_EXPORT static void setGuaranteeMemoryCallback(GuaranteeMemoryCallback callback);
    EXTENDA_EXPORT static GuaranteeMemoryCallback getGuaranteeMemoryCallback();
    /// Asks the callback, when there is one, for `bytes` (at most what its
    /// argument holds).
    EXTENDA_EXPORT static void guaranteeMemory(std::uint64_t bytes);
};

/// Pixels in a GL texture of the host's context.
class FxTexture : public FxImage {
public:
    Kind kind() const override { return kTexture; }
    /// The texture the host rendered into for the plug-in, once it is made.
    void setTextureId(std::uint32_t name) { textureID = name; }
    std::uint32_t textureID = 0;
    std::uint32_t target = 0;
};

/// An image-graph node of the host (opaque to the plug-in; the host's image
/// API reads and makes them).
class FxNimbrelImage : public FxImage {
public:
    Kind kind() const override { return kNimbrel; }
    void* node = nullptr;
};

/// One tile of a tiled render: which pixels of which image.
struct FxImageTile {
    FxRect imagePixelBounds;
    FxRect tilePixelBounds;
    FxImage* image = nullptr;
};

/// Error codes of the domain ExtendaErrorDomain that host APIs hand to
/// plug-ins.
inline constexpr const char* ExtendaErrorDomain = "ExtendaErrorDomain";
enum ExtendaErrorCode : std::int32_t {
    kExtendaError_Unsupported = 5,
    kExtendaError_InvalidParameter = 9,
    kExtendaError_InvalidKeyframe = 10,
    kExtendaError_InvalidChannel = 11,
    kExtendaError_NotInPlugInWindow = 12,
    kExtendaError_UnknownSession = 16,
};

/// An error a host API answers: its domain is ExtendaErrorDomain.
struct FxError {
    std::int32_t code = 0;
    /// A description owned by the host, valid until the next call on the
    /// same API object from the same thread.
    const char* description = nullptr;
};
