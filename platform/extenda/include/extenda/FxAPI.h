#pragma once

// The host's services as a plug-in reaches them. Each service is a protocol:
// an abstract class named as its interface ID ("FxParameterCreationAPI_v3"),
// with that name and the version it answers as constants. A plug-in asks
// the API manager it was created with for the object answering a protocol:
//
//     auto* creation = fxAPI<FxParameterCreationAPI_v3>(apiManager);
//     if (creation)
//         creation->addFloatSlider("Radius", 1, 10.0, 0.0, 100.0, 0.0, 50.0, 1.0, 0);
//
// The answer is null when the host does not register the protocol for this
// plug-in. Every method answers a boolean and writes its results through
// pointers; an unknown parameter ID answers false.

#include <extenda/FxTypes.h>

#include <cstdint>

/// What every host API object answers: whether it speaks a protocol in at
/// least the version asked for.
class ADNAPIObject {
public:
    virtual bool conformsToProtocol(const char* protocolName, unsigned version) const = 0;

protected:
    ~ADNAPIObject() = default;
};

/// The API manager a plug-in is created with.
class ADNAPIAccessing {
public:
    /// The object answering `protocolName`, already adjusted to that
    /// protocol's class (cast it with fxAPI); null when not registered.
    virtual void* apiForProtocol(const char* protocolName) const = 0;

protected:
    ~ADNAPIAccessing() = default;
};

/// The registered object for protocol class P, or null.
template <class P>
P* fxAPI(const ADNAPIAccessing* manager)
{
    return manager ? static_cast<P*>(manager->apiForProtocol(P::kProtocolName)) : nullptr;
}

#define EXTENDA_PROTOCOL_ID(Name, Version)                                                                          \
    static constexpr const char* kProtocolName = #Name;                                                             \
    static constexpr unsigned kProtocolVersion = Version;

/// A protocol whose methods the host does not offer yet to plug-ins of this
/// interface version (the object is registered; it answers its name).
#define EXTENDA_MARKER_PROTOCOL(Name)                                                                               \
    class Name : public virtual ADNAPIObject {                                                                      \
    public:                                                                                                         \
        EXTENDA_PROTOCOL_ID(Name, 1)                                                                                \
    protected:                                                                                                      \
        ~Name() = default;                                                                                          \
    };

// --- Parameter flags (the plug-in's bits) ---------------------------------------------------

enum FxParameterFlags : std::uint32_t {
    kFxParameterFlag_DEFAULT = 0,
    kFxParameterFlag_NOT_ANIMATABLE = 0x1,
    kFxParameterFlag_HIDDEN = 0x2,
    kFxParameterFlag_DISABLED = 0x4,
    kFxParameterFlag_COLLAPSED = 0x10,
    kFxParameterFlag_DONT_SAVE = 0x20,
    kFxParameterFlag_DONT_DISPLAY_IN_KEYFRAME_EDITOR = 0x40,
    kFxParameterFlag_CUSTOM_UI = 0x200,
    kFxParameterFlag_IGNORE_MINMAX = 0x100,
    kFxParameterFlag_USE_FULL_VIEW_WIDTH = 0x20000,
};

// --- Parameter creation -----------------------------------------------------------------------

class FxParameterCreationAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxParameterCreationAPI, 1)
    virtual bool addFloatSlider(const char* name, std::uint32_t parmId, double defaultValue, double parameterMin,
                                double parameterMax, double sliderMin, double sliderMax, double delta,
                                std::uint32_t flags) = 0;
    virtual bool addIntSlider(const char* name, std::uint32_t parmId, std::int32_t defaultValue,
                              std::int32_t parameterMin, std::int32_t parameterMax, std::int32_t sliderMin,
                              std::int32_t sliderMax, std::int32_t delta, std::uint32_t flags) = 0;
    virtual bool addToggleButton(const char* name, std::uint32_t parmId, bool defaultValue, std::uint32_t flags) = 0;
    /// The default in degrees.
    virtual bool addAngleSlider(const char* name, std::uint32_t parmId, double defaultDegrees, double parameterMin,
                                double parameterMax, std::uint32_t flags) = 0;
    virtual bool addColorParameter(const char* name, std::uint32_t parmId, double red, double green, double blue,
                                   std::uint32_t flags) = 0;
    virtual bool addColorParameterWithAlpha(const char* name, std::uint32_t parmId, double red, double green,
                                            double blue, double alpha, std::uint32_t flags) = 0;
    virtual bool addPointParameter(const char* name, std::uint32_t parmId, double defaultX, double defaultY,
                                   std::uint32_t flags) = 0;
    virtual bool addPopupMenu(const char* name, std::uint32_t parmId, std::uint32_t defaultValue,
                              const char* const* entries, std::uint32_t entryCount, std::uint32_t flags) = 0;
    virtual bool addImageReference(const char* name, std::uint32_t parmId, std::uint32_t flags) = 0;
    /// `defaultValue` is `size` bytes the host keeps a copy of.
    virtual bool addCustomParameter(const char* name, std::uint32_t parmId, const void* defaultValue,
                                    std::uint32_t size, std::uint32_t flags) = 0;
    virtual bool startParameterSubGroup(const char* name, std::uint32_t parmId, std::uint32_t flags) = 0;
    virtual bool endParameterSubGroup() = 0;

protected:
    ~FxParameterCreationAPI() = default;
};

class FxParameterCreationAPI_v2 : public FxParameterCreationAPI {
public:
    EXTENDA_PROTOCOL_ID(FxParameterCreationAPI_v2, 1)
    virtual bool addStringParameter(const char* name, std::uint32_t parmId, const char* defaultValue,
                                    std::uint32_t flags) = 0;

protected:
    ~FxParameterCreationAPI_v2() = default;
};

class FxParameterCreationAPI_v3 : public FxParameterCreationAPI_v2 {
public:
    EXTENDA_PROTOCOL_ID(FxParameterCreationAPI_v3, 1)
    virtual bool addPercentSlider(const char* name, std::uint32_t parmId, double defaultValue, double parameterMin,
                                  double parameterMax, double sliderMin, double sliderMax, double delta,
                                  std::uint32_t flags) = 0;
    virtual bool addPathPicker(const char* name, std::uint32_t parmId, std::uint32_t flags) = 0;

protected:
    ~FxParameterCreationAPI_v3() = default;
};

class FxParameterCreationAPI_v4 : public FxParameterCreationAPI_v3 {
public:
    EXTENDA_PROTOCOL_ID(FxParameterCreationAPI_v4, 1)
    /// A font menu showing `fontName` (a font's PostScript or family name).
    virtual bool addFontMenu(const char* name, std::uint32_t parmId, const char* fontName, std::uint32_t flags) = 0;
    /// A push button; pressing it calls the plug-in's pushButton with the
    /// parameter's ID. `selector` names the action (the host reports it
    /// back and keeps it with the button).
    virtual bool addPushButton(const char* name, std::uint32_t parmId, const char* selector, std::uint32_t flags) = 0;
    /// A help button, pressed like a push button.
    virtual bool addHelpButton(const char* name, std::uint32_t parmId, const char* selector, std::uint32_t flags) = 0;

protected:
    ~FxParameterCreationAPI_v4() = default;
};

class FxOptionalParameterCreationAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxOptionalParameterCreationAPI, 1)
    virtual bool addHistogram(const char* name, std::uint32_t parmId, std::uint32_t flags) = 0;
    virtual bool addGradient(const char* name, std::uint32_t parmId, std::uint32_t flags) = 0;

protected:
    ~FxOptionalParameterCreationAPI() = default;
};

/// Private creation calls of in-house plug-ins.
class FxParameterAPIPrivate : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxParameterAPIPrivate, 1)
    virtual bool add2DVector(const char* name, std::uint32_t parmId, double defaultX, double defaultY,
                             std::uint32_t flags) = 0;
    virtual bool addLevels(const char* name, std::uint32_t parmId, bool hideGamma, std::uint32_t flags) = 0;
    /// A gradient with a start and an end point (positioned), shown as
    /// the plain gradient kind (mode 0).
    virtual bool addGradientPositioned(const char* name, std::uint32_t parmId, std::uint32_t flags) = 0;
    /// Replaces the default of custom parameter `parmId` by `size` bytes the
    /// host keeps a copy of; false where a parameter may not be set now, or
    /// for a parameter that is no custom one.
    virtual bool setCustomParameterDefaultValue(const void* defaultValue, std::uint32_t size,
                                                std::uint32_t parmId) = 0;

protected:
    ~FxParameterAPIPrivate() = default;
};

// --- Parameter retrieval and setting ----------------------------------------------------------

class FxParameterRetrievalAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxParameterRetrievalAPI, 1)
    virtual bool getFloatValue(double* value, std::uint32_t parmId, FxTime time) = 0;
    virtual bool getIntValue(std::int32_t* value, std::uint32_t parmId, FxTime time) = 0;
    virtual bool getBoolValue(bool* value, std::uint32_t parmId, FxTime time) = 0;
    virtual bool getRGBColor(double* red, double* green, double* blue, std::uint32_t parmId, FxTime time) = 0;
    virtual bool getRGBAColor(double* red, double* green, double* blue, double* alpha, std::uint32_t parmId,
                              FxTime time) = 0;
    virtual bool getXYValue(double* x, double* y, std::uint32_t parmId, FxTime time) = 0;
    virtual bool getParameterFlags(std::uint32_t* flags, std::uint32_t parmId) = 0;
    /// The image of the object an image parameter names, at `time`, as a
    /// bitmap (alpha first, at the bits of the request's depth code) over
    /// the object's own pixels, and the object's position when it has one
    /// (each offset pointer may be null). True with null when the parameter
    /// names nothing; false when the host cannot make images now. The host
    /// keeps the image until the render call that asked returns. A host
    /// without the call answers false.
    virtual bool getBitmap(FxBitmap** bitmap, double* offsetX, double* offsetY, const FxRenderInfo& info,
                           std::uint32_t parmId, FxTime time)
    {
        (void)offsetX, (void)offsetY, (void)info, (void)parmId, (void)time;
        if (bitmap)
            *bitmap = nullptr;
        return false;
    }
    /// The same as a texture of the request's OpenGL context.
    virtual bool getTexture(FxTexture** texture, double* offsetX, double* offsetY, const FxRenderInfo& info,
                            std::uint32_t parmId, FxTime time)
    {
        (void)offsetX, (void)offsetY, (void)info, (void)parmId, (void)time;
        if (texture)
            *texture = nullptr;
        return false;
    }
    /// The same as an image-graph node of the host (for plug-ins that
    /// render image-graph nodes); the offsets are not written.
    virtual bool getNimbrelImage(FxNimbrelImage** image, double* offsetX, double* offsetY, const FxRenderInfo& info,
                                 std::uint32_t parmId, FxTime time)
    {
        (void)offsetX, (void)offsetY, (void)info, (void)parmId, (void)time;
        if (image)
            *image = nullptr;
        return false;
    }

protected:
    ~FxParameterRetrievalAPI() = default;
};

class FxParameterRetrievalAPI_v2 : public FxParameterRetrievalAPI {
public:
    EXTENDA_PROTOCOL_ID(FxParameterRetrievalAPI_v2, 1)
    /// Copies at most `capacity` bytes, NUL included, into `text`.
    virtual bool getStringValue(char* text, std::uint32_t capacity, std::uint32_t parmId, FxTime time) = 0;

protected:
    ~FxParameterRetrievalAPI_v2() = default;
};

class FxParameterRetrievalAPI_v3 : public FxParameterRetrievalAPI_v2 {
public:
    EXTENDA_PROTOCOL_ID(FxParameterRetrievalAPI_v3, 1)
    /// A custom parameter's bytes: copies at most `capacity` of them into
    /// `data` (which may be null) and writes their whole count to `size`.
    virtual bool getCustomParameterValue(void* data, std::uint32_t capacity, std::uint32_t* size,
                                         std::uint32_t parmId, FxTime time) = 0;
    /// The path a path picker names, as an opaque identifier the path API
    /// takes back (0 when it names none).
    virtual bool getPathID(std::uint64_t* pathID, std::uint32_t parmId, FxTime time) = 0;

protected:
    ~FxParameterRetrievalAPI_v3() = default;
};

class FxParameterRetrievalAPI_v4 : public FxParameterRetrievalAPI_v3 {
public:
    EXTENDA_PROTOCOL_ID(FxParameterRetrievalAPI_v4, 1)
    /// A font menu's font name: copies at most `capacity` bytes, NUL
    /// included, into `fontName`. The time is not used (a font menu does not
    /// animate).
    virtual bool getFontName(char* fontName, std::uint32_t capacity, std::uint32_t parmId, FxTime time) = 0;

protected:
    ~FxParameterRetrievalAPI_v4() = default;
};

EXTENDA_MARKER_PROTOCOL(FxParameterRetrievalAPI_v5)

/// Private reads of in-house plug-ins.
class FxParameterRetrievalAPIPrivate : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxParameterRetrievalAPIPrivate, 1)
    /// An angle parameter in degrees.
    virtual bool getAngle(double* degrees, std::uint32_t parmId, FxTime time) = 0;
    virtual bool getLevels(double* black, double* white, double* gamma, std::uint32_t parmId, FxTime time) = 0;

protected:
    ~FxParameterRetrievalAPIPrivate() = default;
};

/// Sample formats of getGradientSamples: components of 8 bits (depth 1 or
/// 8), of 16 bits (2 or 16) or floats (4 or 32); four per sample, red,
/// green, blue, alpha.
class FxOptionalParameterRetrievalAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxOptionalParameterRetrievalAPI, 1)
    /// One sample of a histogram: 0 all channels, 1 red, 2 green, 3 blue,
    /// 4 alpha (any other index reads sample 0).
    virtual bool getHistogram(double* blackIn, double* blackOut, double* whiteIn, double* whiteOut, double* gamma,
                              std::int32_t channel, std::uint32_t parmId, FxTime time) = 0;
    /// `numSamples` samples spread evenly over the gradient into `samples`;
    /// false for another depth.
    virtual bool getGradientSamples(void* samples, std::uint32_t numSamples, std::uint32_t depth,
                                    std::uint32_t parmId, FxTime time) = 0;
    /// The gradient's type, and each point component whose pointer is given.
    virtual bool getGradientStartEnd(double* startX, double* startY, double* endX, double* endY,
                                     std::int32_t* type, std::uint32_t parmId, FxTime time) = 0;

protected:
    ~FxOptionalParameterRetrievalAPI() = default;
};
EXTENDA_MARKER_PROTOCOL(FxOptionalParameterRetrievalAPI_v2)

class FxParameterSettingAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxParameterSettingAPI, 1)
    virtual bool setFloatValue(double value, std::uint32_t parmId, FxTime time) = 0;
    virtual bool setIntValue(std::int32_t value, std::uint32_t parmId, FxTime time) = 0;
    virtual bool setBoolValue(bool value, std::uint32_t parmId, FxTime time) = 0;
    virtual bool setRGBColor(double red, double green, double blue, std::uint32_t parmId, FxTime time) = 0;
    virtual bool setRGBAColor(double red, double green, double blue, double alpha, std::uint32_t parmId,
                              FxTime time) = 0;
    virtual bool setXYValue(double x, double y, std::uint32_t parmId, FxTime time) = 0;
    virtual bool setParameterFlags(std::uint32_t flags, std::uint32_t parmId) = 0;

protected:
    ~FxParameterSettingAPI() = default;
};

class FxParameterSettingAPI_v2 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxParameterSettingAPI_v2, 1)
    /// Replaces a custom parameter's bytes by `size` bytes at `data` (the
    /// host keeps a copy). The untimed form is recorded for undo.
    virtual bool setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId) = 0;
    virtual bool setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId,
                                         FxTime time) = 0;
    virtual bool setStringValue(const char* text, std::uint32_t parmId) = 0;
    /// Names the path `pathID` (as getPathID gives it; 0 names none).
    virtual bool setPathID(std::uint64_t pathID, std::uint32_t parmId, FxTime time) = 0;

protected:
    ~FxParameterSettingAPI_v2() = default;
};
EXTENDA_MARKER_PROTOCOL(FxParameterSettingAPI_v3)
EXTENDA_MARKER_PROTOCOL(FxParameterSettingAPI_v4)

class FxParameterSettingAPIPrivate : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxParameterSettingAPIPrivate, 1)
    virtual bool setLevels(double black, double white, double gamma, std::uint32_t parmId, FxTime time) = 0;

protected:
    ~FxParameterSettingAPIPrivate() = default;
};

class FxOptionalParameterSettingAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxOptionalParameterSettingAPI, 1)
    /// One sample of a histogram (1 to 4 select that sample, any other
    /// index sample 0).
    virtual bool setHistogram(double blackIn, double blackOut, double whiteIn, double whiteOut, double gamma,
                              std::int32_t channel, std::uint32_t parmId, FxTime time) = 0;
    /// The gradient's start and end points (allowed while rendering).
    virtual bool setGradientStartEnd(double startX, double startY, double endX, double endY, std::uint32_t parmId,
                                     FxTime time) = 0;
    /// Whether the gradient's points and type take part (allowed while
    /// rendering).
    virtual bool setGradientFlags(bool enabled, std::uint32_t parmId) = 0;

protected:
    ~FxOptionalParameterSettingAPI() = default;
};
EXTENDA_MARKER_PROTOCOL(FxOptionalParameterSettingAPI_v2)

// --- Host, versioning, timing -----------------------------------------------------------------

/// The host's properties: keys the plug-in asks for one by one.
class FxHostPropertiesAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxHostPropertiesAPI, 1)
    /// A numeric property ("HostVersion", ...); false when the host has none.
    virtual bool numberProperty(const char* key, double* value) const = 0;
    /// A list of numbers: writes at most `capacity` of them and answers how
    /// many the property holds (0 when the host has none).
    virtual unsigned numberListProperty(const char* key, double* values, unsigned capacity) const = 0;

protected:
    ~FxHostPropertiesAPI() = default;
};

class FxVersioningAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxVersioningAPI, 1)
    /// The plug-in's version when the instance was first made (saved in the
    /// project).
    virtual std::uint32_t versionAtCreation() const = 0;
    /// Replaces it (a plug-in that brought an old instance up to date); the
    /// document counts as edited.
    virtual bool updateVersionAtCreation(std::uint32_t version) = 0;

protected:
    ~FxVersioningAPI() = default;
};

EXTENDA_MARKER_PROTOCOL(FxPrincipalAPI)
EXTENDA_MARKER_PROTOCOL(FxDynamicParameterAPI)
EXTENDA_MARKER_PROTOCOL(FxDynamicParameterAPI_v2)
EXTENDA_MARKER_PROTOCOL(FxRenderNotificationAPI)
/// Undo groups: every parameter change between start and end undoes as one.
class FxUndoAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxUndoAPI, 1)
    virtual bool startUndoGroup(const char* name) = 0;
    virtual bool endUndoGroup() = 0;

protected:
    ~FxUndoAPI() = default;
};
/// The keyframes of a plug-in's own parameters: how many channels a
/// parameter has, how many keyframes one of its channels holds, and one
/// keyframe. Each call answers true, or false with `error` filled (when
/// given); a count that cannot be given is written as 0.
class FxKeyframeAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxKeyframeAPI, 1)
    virtual bool channelCount(std::uint64_t* count, std::uint32_t parmId, FxError* error) = 0;
    virtual bool keyframeCount(std::uint64_t* count, std::uint32_t parmId, std::uint32_t channelIndex,
                               FxError* error) = 0;
    /// Keyframe `index` of channel `channelIndex` of the parameter, written
    /// into `info`; `info->timeKind` says how the plug-in wants its time.
    virtual bool keyframeInfo(FxKeyframeInfo* info, std::uint32_t parmId, std::uint32_t channelIndex,
                              std::uint32_t index, FxError* error) = 0;

protected:
    ~FxKeyframeAPI() = default;
};
EXTENDA_MARKER_PROTOCOL(FxKeyframeAPI_v2)
/// Private host calls of in-house plug-ins.
class FxHostPrivateAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxHostPrivateAPI, 1)
    /// Moves the document to `time`; false for a generator or a time before
    /// zero.
    virtual bool navigateToTime(FxTime time) = 0;
    /// Selects the filter in its scene; false when it is on no element.
    virtual bool giveEffectUIFocus() = 0;
    /// The path of resource `name`.`extension` (in `subDirectory` when not
    /// null) of the bundle folder `bundlePath`, or of the host's resources
    /// when `bundlePath` is null: copies at most `capacity` bytes, NUL
    /// included, and answers false when there is no such file. Names with
    /// "/" or "..", and a sub-folder with "..", find nothing.
    virtual bool URLForHostResource(const char* name, const char* extension, const char* subDirectory,
                                    const char* bundlePath, char* path, std::uint32_t capacity) = 0;
    /// The same in the bundle with identifier `bundleIdentifier`; a null
    /// identifier, or one no bundle has, searches the host's resources.
    virtual bool URLForHostResourceInBundleWithIdentifier(const char* name, const char* extension,
                                                          const char* subDirectory, const char* bundleIdentifier,
                                                          char* path, std::uint32_t capacity)
    {
        (void)name, (void)extension, (void)subDirectory, (void)bundleIdentifier, (void)path, (void)capacity;
        return false;
    }

protected:
    ~FxHostPrivateAPI() = default;
};
// The protocols below answer nothing by default (zero, false, the
// identity): a host object that serves only some of them, such as a helper
// process's proxy, answers the rest so.

/// The geometry of the render under way, as set for the calling thread's
/// render of the plug-in. Matrices are row-major, 16 doubles.
class Fx3DAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(Fx3DAPI, 1)
    /// The times are not used: the answers are those of the render.
    virtual FxMatrix44 cameraMatrixAtTime(double time) { return {}; }
    virtual FxMatrix44 layerMatrixAtTime(double time) { return {}; }
    virtual double focalLengthAtTime(double time) { return {}; }
    /// Whether the last render prepared for the instance had a camera.
    virtual bool is3D() { return {}; }

protected:
    ~Fx3DAPI() = default;
};

class Fx3DAPI_v2 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(Fx3DAPI_v2, 1)
    virtual FxMatrix44 worldToFilmMatrix() { return {}; }
    virtual FxMatrix44 worldToObjectMatrix() { return {}; }
    virtual FxMatrix44 worldToEyeMatrix() { return {}; }
    /// Always true.
    virtual bool isUsingCamera() { return {}; }

protected:
    ~Fx3DAPI_v2() = default;
};

class Fx3DAPI_v3 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(Fx3DAPI_v3, 1)
    virtual double focalLengthAtFxTime(FxTime time) { return {}; }

protected:
    ~Fx3DAPI_v3() = default;
};
class FxRenderModelAPIPrivate : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxRenderModelAPIPrivate, 1)
    /// The gamma the instance's layer blends with.
    virtual float blendingGamma() = 0;

protected:
    ~FxRenderModelAPIPrivate() = default;
};
/// Where the plug-in's effect, its input and its image parameters lie in
/// time, the timeline's rate and in and out points, and conversions between
/// them. This generation answers frame numbers; a plug-in on rational time
/// gets -1 from those that answer a frame number of the plug-in's times.
/// The transition methods answer -1 (their field orders 0).
class FxTimingAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxTimingAPI, 1)
    virtual double startTimeForEffect() { return {}; }
    virtual double durationForEffect() { return {}; }
    virtual double startTimeOfInputToFilter() { return {}; }
    virtual double durationOfInputToFilter() { return {}; }
    virtual double startTimeOfImageParm(std::uint32_t parmId) { return {}; }
    virtual double durationOfImageParm(std::uint32_t parmId) { return {}; }
    virtual double inPointOfTimelineForEffect() { return {}; }
    virtual double outPointOfTimelineForEffect() { return {}; }
    virtual double timelineTimeFromInputTime(double time) { return {}; }
    virtual double inputTimeFromTimelineTime(double time) { return {}; }
    virtual double timelineTimeFromImageTime(double time, std::uint32_t parmId) { return {}; }
    virtual double imageTimeFromTimelineTime(std::uint32_t parmId, double time) { return {}; }
    virtual double startTimeOfInputAToTransition() { return {}; }
    virtual double startTimeOfInputBToTransition() { return {}; }
    virtual double durationOfInputAToTransition() { return {}; }
    virtual double durationOfInputBToTransition() { return {}; }
    virtual double timelineTimeFromInputATime(double time) { return {}; }
    virtual double timelineTimeFromInputBTime(double time) { return {}; }
    virtual double inputATimeForTransition(double time) { return {}; }
    virtual double inputBTimeForTransition(double time) { return {}; }
    /// The timeline's frames per second as numerator / denominator.
    virtual std::uint64_t timelineFpsNumeratorForEffect() { return {}; }
    virtual std::uint64_t timelineFpsDenominatorForEffect() { return {}; }
    /// 0 progressive, 1 lower field first, 2 upper field first.
    virtual std::uint32_t fieldOrderForInputToFilter() { return {}; }
    virtual std::uint32_t fieldOrderForImageParm(std::uint32_t parmId) { return {}; }
    virtual std::uint32_t fieldOrderForInputAToTransition() { return {}; }
    virtual std::uint32_t fieldOrderForInputBToTransition() { return {}; }

protected:
    ~FxTimingAPI() = default;
};

/// Where a transition is at a time, from 0 at its start to 1 at its end.
class FxTimingAPI_v2 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxTimingAPI_v2, 1)
    virtual double transitionTimeFractionAtTime(double time) { return {}; }

protected:
    ~FxTimingAPI_v2() = default;
};

/// The same questions answered in the plug-in's own time form, written into
/// the first argument (for a plug-in on rational time, into the CMTime it
/// points at).
class FxTimingAPI_v3 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxTimingAPI_v3, 1)
    virtual void frameDuration(FxTime* duration) {}
    virtual void sampleDuration(FxTime* duration) {}
    virtual void startFxTimeForEffect(FxTime* time) {}
    virtual void durationFxTimeForEffect(FxTime* time) {}
    virtual void startFxTimeOfInputToFilter(FxTime* time) {}
    virtual void durationFxTimeOfInputToFilter(FxTime* time) {}
    virtual void startFxTime(FxTime* time, std::uint32_t parmId) {}
    virtual void durationFxTime(FxTime* time, std::uint32_t parmId) {}
    virtual void inPointFxTimeOfTimelineForEffect(FxTime* time) {}
    virtual void outPointFxTimeOfTimelineForEffect(FxTime* time) {}
    virtual void timelineFxTime(FxTime* timelineTime, FxTime inputTime) {}
    virtual void inputFxTime(FxTime* inputTime, FxTime timelineTime) {}
    virtual void timelineFxTimeFromImageTime(FxTime* timelineTime, FxTime imageTime, std::uint32_t parmId) {}
    virtual void imageFxTime(FxTime* imageTime, std::uint32_t parmId, FxTime timelineTime) {}
    /// The transition forms: the time conversions answer the invalid time,
    /// the start and duration questions leave the time alone.
    virtual void startFxTimeOfInputAToTransition(FxTime* time) {}
    virtual void startFxTimeOfInputBToTransition(FxTime* time) {}
    virtual void durationFxTimeOfInputAToTransition(FxTime* time) {}
    virtual void durationFxTimeOfInputBToTransition(FxTime* time) {}
    virtual void timelineFxTimeFromInputATime(FxTime* timelineTime, FxTime inputTime) {}
    virtual void timelineFxTimeFromInputBTime(FxTime* timelineTime, FxTime inputTime) {}
    virtual void inputAFxTime(FxTime* inputTime, FxTime timelineTime) {}
    virtual void inputBFxTime(FxTime* inputTime, FxTime timelineTime) {}

protected:
    ~FxTimingAPI_v3() = default;
};

/// The matrices between the plug-in's image pixels and the render's pixels,
/// for its input and for its destination, with their inverses.
class FxPixelTransformsAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxPixelTransformsAPI, 1)
    virtual FxMatrix44 pixelTransform() { return {}; }
    virtual FxMatrix44 inversePixelTransform() { return {}; }
    virtual FxMatrix44 destinationPixelTransform() { return {}; }
    virtual FxMatrix44 destinationInversePixelTransform() { return {}; }

protected:
    ~FxPixelTransformsAPI() = default;
};
EXTENDA_MARKER_PROTOCOL(FxHostResourcesAPI)
/// The working colour space's RGB / Y'CbCr matrices (4 x 4, the colour
/// matrix in the upper 3 x 3, the fourth row and column those of the
/// identity) and whether the plug-in works in a wide gamut.
class FxColorGamutAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxColorGamutAPI, 1)
    virtual FxMatrix44 colorMatrixFromDesiredRGBToYCbCrAtTime(FxTime time) { return {}; }
    virtual FxMatrix44 colorMatrixFromYCbCrToDesiredRGBAtTime(FxTime time) { return {}; }
    /// 0: the standard primaries; 1: wide-gamut primaries.
    virtual std::uint32_t colorPrimaries() { return {}; }

protected:
    ~FxColorGamutAPI() = default;
};
/// The masks of the plug-in's object as paths, read at a time in the
/// object's space. Every call that names a path takes an ID that
/// pathIDForIndex handed out; any other ID is refused with error 9. A
/// failed call reports its error through `error` when one is given (its
/// description: the message and the method's name) and answers 0, false,
/// an empty name or the zero point. This form takes the time as a frame
/// number.
class FxPathAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxPathAPI, 1)
    /// The number of masks (the time is not used).
    virtual std::uint32_t numberOfPathsAtTime(double time) { return {}; }
    /// The path at an index of the mask list; 0 and error 10 past its end.
    virtual FxPathID pathIDForIndex(std::uint32_t index, FxError* error) { return {}; }
    /// The mask's name, owned by the host until this thread's next call.
    virtual const char* nameOfPath(FxPathID path, FxError* error) { return {}; }
    virtual bool isPathOpenAtTime(FxPathID path, double time, FxError* error) { return {}; }
    virtual bool isPathInvertedAtTime(FxPathID path, double time, FxError* error) { return {}; }
    /// An FxPathStyle.
    virtual std::uint64_t styleOfPath(FxPathID path, FxError* error) { return {}; }
    virtual double lengthOfPathAtTime(FxPathID path, double time, FxError* error) { return {}; }
    /// The length of segment `segment` (from its vertex to the next one);
    /// error 11 past the vertices.
    virtual double lengthOfSegmentAtTime(std::uint32_t segment, FxPathID path, double time, FxError* error)
    {
        return {};
    }
    virtual std::uint32_t numberOfVerticesInPathAtTime(FxPathID path, double time, FxError* error) { return {}; }
    /// Fills `vertex` (error 5 when null); a circle's or rectangle's
    /// vertex leaves the tangents and weight as they were.
    virtual bool vertexAtTime(FxVertex* vertex, std::uint32_t index, FxPathID path, double time, FxError* error)
    {
        return {};
    }
    /// The point at a fraction of the path's length.
    virtual FxPoint2D pointAtPercentageOfDistanceAtTime(double fraction, FxPathID path, double time,
                                                        FxError* error)
    {
        return {};
    }
    /// The point at a fraction of the path's parameter range (vertex k at
    /// k / number of vertices).
    virtual FxPoint2D pointAtPercentageOfParameterAtTime(double fraction, FxPathID path, double time,
                                                         FxError* error)
    {
        return {};
    }
    /// 1, 2 or 3 as the mask blends; 0 for any other mode.
    virtual std::uint32_t blendModeOfPath(FxPathID path, FxError* error) { return {}; }
    /// Sets the mask's colour index.
    virtual bool setPathColor(FxPathID path, std::uint32_t color, FxError* error) { return {}; }

protected:
    ~FxPathAPI() = default;
};

/// The same calls with the plug-in's own time, each answering whether it
/// succeeded and giving its result through a pointer, and the geometry of
/// circles and rectangles.
class FxPathAPI_v2 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxPathAPI_v2, 1)
    virtual std::uint32_t numberOfPathsAtFxTime(FxTime time) { return {}; }
    virtual bool pathID(FxPathID* path, std::uint32_t index, FxError* error) { return {}; }
    virtual bool name(const char** name, FxPathID path, FxError* error) { return {}; }
    virtual bool isPathOpen(FxPathID path, bool* open, FxTime time, FxError* error) { return {}; }
    virtual bool isPathInverted(FxPathID path, bool* inverted, FxTime time, FxError* error) { return {}; }
    virtual bool style(std::uint64_t* style, FxPathID path, FxError* error) { return {}; }
    virtual bool lengthOfPath(double* length, FxPathID path, FxTime time, FxError* error) { return {}; }
    virtual bool lengthOfSegment(double* length, std::uint32_t segment, FxPathID path, FxTime time, FxError* error)
    {
        return {};
    }
    virtual bool numberOfVertices(std::uint32_t* count, FxPathID path, FxTime time, FxError* error) { return {}; }
    virtual bool vertex(FxVertex* vertex, std::uint32_t index, FxPathID path, FxTime time, FxError* error)
    {
        return {};
    }
    virtual bool pointAtPercentageOfDistance(FxPoint2D* point, double fraction, FxPathID path, FxTime time,
                                             FxError* error)
    {
        return {};
    }
    virtual bool pointAtPercentageOfParameter(FxPoint2D* point, double fraction, FxPathID path, FxTime time,
                                              FxError* error)
    {
        return {};
    }
    virtual bool blendMode(std::uint32_t* mode, FxPathID path, FxError* error) { return {}; }
    virtual bool setPathToColor(FxPathID path, std::uint32_t color, FxError* error) { return {}; }
    /// Roundness and radii of a circle, size of a rectangle (the others
    /// cleared), and the transform of every path.
    virtual bool pathGeometryInfo(FxPathGeometryInfo* info, FxPathID path, FxTime time, FxError* error)
    {
        return {};
    }

protected:
    ~FxPathAPI_v2() = default;
};
/// The filter's input at other times than the one rendered, asked during
/// a render call. The host keeps the images it hands out until that call
/// returns.
class FxTemporalImageAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxTemporalImageAPI, 1)
    /// The filter's input at `time` as a bitmap (alpha first) at the bits
    /// of the request's depth code, over the input's own pixels; false, with
    /// null, when there is none to give (outside a render, no input). A
    /// host without the call answers false.
    virtual bool getInputBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time)
    {
        (void)info, (void)time;
        if (bitmap)
            *bitmap = nullptr;
        return false;
    }
    /// The same as a texture of the host's context.
    virtual bool getInputTexture(FxTexture** texture, const FxRenderInfo& info, FxTime time)
    {
        (void)info, (void)time;
        if (texture)
            *texture = nullptr;
        return false;
    }
    /// The unfiltered source of the object the filter is applied to at
    /// `time`, as a bitmap or a texture.
    virtual bool getSourceBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time)
    {
        (void)info, (void)time;
        if (bitmap)
            *bitmap = nullptr;
        return false;
    }
    virtual bool getSourceTexture(FxTexture** texture, const FxRenderInfo& info, FxTime time)
    {
        (void)info, (void)time;
        if (texture)
            *texture = nullptr;
        return false;
    }
    /// The input at `time` as a bitmap over `roi` (the input's own domain
    /// when null), or, with `appendTo`, the picture of the plug-in's
    /// image-graph nodes `appendTo` heads, the input put at the end of their
    /// first inputs.
    virtual bool getInputBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time, const FxRect* roi,
                                FxNimbrelImage* appendTo)
    {
        (void)info, (void)time, (void)roi, (void)appendTo;
        if (bitmap)
            *bitmap = nullptr;
        return false;
    }
    /// The input (or with `source` the unfiltered source) at `time` as an
    /// image-graph image of the host.
    virtual bool getNimbrelImage(FxNimbrelImage** image, bool source, const FxRenderInfo& info, FxTime time)
    {
        (void)source, (void)info, (void)time;
        if (image)
            *image = nullptr;
        return false;
    }

protected:
    ~FxTemporalImageAPI() = default;
};
EXTENDA_MARKER_PROTOCOL(FxTemporalImageAPI_v2)
EXTENDA_MARKER_PROTOCOL(FxWindowAPI)
/// What a plug-in's own parameter interface tells the host: its edits are
/// bracketed by startAction and endAction (the host then updates once).
class FxCustomParameterActionAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxCustomParameterActionAPI, 1)
    virtual void startAction() = 0;
    virtual void endAction() = 0;
    /// The document's current time as a frame number.
    virtual double currentTime() = 0;

protected:
    ~FxCustomParameterActionAPI() = default;
};

class FxCustomParameterActionAPI_v2 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxCustomParameterActionAPI_v2, 1)
    /// The document's bounds (the host answers an empty rectangle).
    virtual void documentBounds(double* x, double* y, double* width, double* height) = 0;

protected:
    ~FxCustomParameterActionAPI_v2() = default;
};

class FxCustomParameterActionAPI_v3 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxCustomParameterActionAPI_v3, 1)
    /// The document's current time in the plug-in's time form: for a plug-in
    /// on rational time the CMTime `time` points at is written.
    virtual void currentFxTime(FxTime* time) = 0;

protected:
    ~FxCustomParameterActionAPI_v3() = default;
};
/// The lights that shine on the plug-in's object, during its render only
/// (outside one the count is 0 and the information an error 12). The times
/// are not used for the count; see FxLightInfo for the information's.
class FxLightingAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxLightingAPI, 1)
    virtual std::uint32_t numberOfLightsAtTime(double time) { return {}; }
    /// Fills `info` for light `index`; false with the error in `error` (when
    /// given) for a call outside a render (12) or an index past the end (5).
    virtual bool lightInfo(FxLightInfo* info, std::uint32_t index, double time, FxError* error) { return {}; }

protected:
    ~FxLightingAPI() = default;
};

class FxLightingAPI_v2 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxLightingAPI_v2, 1)
    virtual std::uint32_t numberOfLightsAtFxTime(FxTime time) { return {}; }
    virtual bool lightInfoAtFxTime(FxLightInfo* info, std::uint32_t index, FxTime time, FxError* error) { return {}; }

protected:
    ~FxLightingAPI_v2() = default;
};
/// Font IDs of FxAppearanceAPI.
enum FxThemeFontID : std::uint32_t {
    kFxHeaderTextAttributes = 1,
    kFxSelectedLabelTextAttributes = 2,
    kFxItalicizedLabelTextAttributes = 3,
};

/// How the host draws one kind of text.
struct FxTextAttributes {
    char fontFamily[64];
    double fontSize;
    std::int32_t fontWeight;
    bool italic;
    double red, green, blue, alpha;
    double kern;
};

/// The host's theme for a plug-in's own interface.
class FxAppearanceAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxAppearanceAPI, 1)
    /// A theme colour by ID; false when the host knows none under it.
    virtual bool getThemeColor(double* red, double* green, double* blue, double* alpha, std::uint32_t colorID) = 0;
    /// The text attributes of a theme font ID; false (attributes untouched)
    /// for an unknown ID.
    virtual bool getThemeFontDictionary(FxTextAttributes* attributes, std::uint32_t fontID) = 0;

protected:
    ~FxAppearanceAPI() = default;
};
EXTENDA_MARKER_PROTOCOL(FxMixingAPI)
EXTENDA_MARKER_PROTOCOL(FxProgressAPI)
/// Point conversion for onscreen controls.
class FxOnScreenControlAPI : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxOnScreenControlAPI, 1)
    /// Converts (fromX, fromY) in space `fromSpace` to `toSpace` (the
    /// numbers of FxDrawingCoordinates); equal spaces leave the outputs
    /// untouched.
    virtual void convertPointFromSpace(std::uint32_t fromSpace, double fromX, double fromY, std::uint32_t toSpace,
                                       double* toX, double* toY) = 0;

protected:
    ~FxOnScreenControlAPI() = default;
};
/// The canvas's zoom and pixel aspect ratio, and the edited object's bounds
/// and transform.
class FxOnScreenControlAPI_v2 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxOnScreenControlAPI_v2, 1)
    virtual double canvasZoom() { return {}; }
    /// 1 while the canvas shows pixels square.
    virtual double canvasPixelAspectRatio() { return {}; }
    /// The object's bounds (x, y, width, height) in its own space.
    virtual FxRectD objectBounds() { return {}; }
    /// The bounds of the image the object's effect takes in; (0, 0, -1, -1)
    /// without one.
    virtual FxRectD inputBounds() { return {}; }
    /// The object's pixel aspect ratio.
    virtual double pixelAspectRatio() { return {}; }
    /// The object's bounds' size, truncated, and its pixel aspect ratio.
    virtual void objectWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspectRatio)
    {
        (void)width, (void)height, (void)pixelAspectRatio;
    }
    /// The same of inputBounds.
    virtual void inputWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspectRatio)
    {
        (void)width, (void)height, (void)pixelAspectRatio;
    }
    /// The object's space into the canvas view's pixels (row-major).
    virtual FxMatrix44 objectToScreenTransform() { return {}; }

protected:
    ~FxOnScreenControlAPI_v2() = default;
};
/// The canvas's backing scale factor (device pixels per view point).
class FxOnScreenControlAPI_v3 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxOnScreenControlAPI_v3, 1)
    virtual double backingScaleFactor() { return {}; }

protected:
    ~FxOnScreenControlAPI_v3() = default;
};
/// The cursor over the canvas while the control is under the pointer.
class FxOnScreenControlAPI_v4 : public virtual ADNAPIObject {
public:
    EXTENDA_PROTOCOL_ID(FxOnScreenControlAPI_v4, 1)
    /// A cursor by its name (the platform's cursor names); null or empty
    /// for the canvas's own cursor.
    virtual void setCursor(const char* cursorName) { (void)cursorName; }

protected:
    ~FxOnScreenControlAPI_v4() = default;
};
