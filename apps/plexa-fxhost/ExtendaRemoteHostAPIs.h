/*
 * Puts the host's parameter, timing, path, lighting, 3D and on-screen control interfaces behind
 * one class, so that plug-in code calls ordinary virtual methods while the work is done in another
 * process. The plug-in asks for an interface by name through `apiForProtocol`. Behind those
 * methods, a request is begun with `start` or `startMethod` and sent with `call`, whose optional
 * result means that every caller has to cope with having no reply. Parameter creation leaves a
 * record of each id's value kind. `setRenderState` and `setColorGamut` supply data from outside,
 * which has to be in place before the methods that answer from it are used.
 */
#pragma once

// The plug-in process's side of the host's protocols: one object per
// plug-in object made here, standing for every API object the host
// registered for that instance. A protocol the host has not registered is
// not handed out; each call goes to the host and waits for its answer,
// except the parameter getters during a render, answered from the state
// the render brought.

#include "ADNFxHostProtocol.h"
#include "ADNRemoteCodec.h"

#include <cstdint>
#include <map>
#include <optional>

// The channel and handler are held by reference, and the capabilities and render state by plain
// pointer, so all four must outlive their use here. A temporary handler passed to the constructor
// would dangle once that expression ended, and `setRenderState(nullptr)` must come before a state
// is destroyed. The gamut is held by value and stays empty until it is set. Each base interface
// can sit at its own address inside the object, so a `void*` from `apiForProtocol` must be cast
// only to the interface that was named. One override serves every base declaring the same
// signature, so changing it affects all of those versions.
class ExtendaRemoteHostAPIs final : public ADNAPIAccessing,
                                    public adnremote::Caller,
                                    public FxParameterCreationAPI_v4,
                                    public FxOptionalParameterCreationAPI,
                                    public FxParameterAPIPrivate,
                                    public FxParameterRetrievalAPI_v4,
                                    public FxParameterRetrievalAPI_v5,
                                    public FxParameterRetrievalAPIPrivate,
                                    public FxOptionalParameterRetrievalAPI,
                                    public FxOptionalParameterRetrievalAPI_v2,
                                    public FxParameterSettingAPI,
                                    public FxParameterSettingAPI_v2,
                                    public FxParameterSettingAPI_v3,
                                    public FxParameterSettingAPI_v4,
                                    public FxParameterSettingAPIPrivate,
                                    public FxOptionalParameterSettingAPI,
                                    public FxOptionalParameterSettingAPI_v2,
                                    public FxHostPropertiesAPI,
                                    public FxVersioningAPI,
                                    public FxPrincipalAPI,
                                    public FxDynamicParameterAPI,
                                    public FxDynamicParameterAPI_v2,
                                    public FxRenderNotificationAPI,
                                    public FxUndoAPI,
                                    public FxKeyframeAPI,
                                    public FxKeyframeAPI_v2,
                                    public FxHostPrivateAPI,
                                    public Fx3DAPI,
                                    public Fx3DAPI_v2,
                                    public Fx3DAPI_v3,
                                    public FxRenderModelAPIPrivate,
                                    public FxTimingAPI,
                                    public FxTimingAPI_v3,
                                    public FxPixelTransformsAPI,
                                    public FxHostResourcesAPI,
                                    public FxColorGamutAPI,
                                    public FxPathAPI,
                                    public FxPathAPI_v2,
                                    public FxTemporalImageAPI,
                                    public FxTemporalImageAPI_v2,
                                    public FxWindowAPI,
                                    public FxCustomParameterActionAPI,
                                    public FxCustomParameterActionAPI_v2,
                                    public FxCustomParameterActionAPI_v3,
                                    public FxLightingAPI,
                                    public FxLightingAPI_v2,
                                    public FxAppearanceAPI,
                                    public FxMixingAPI,
                                    public FxProgressAPI,
                                    public FxOnScreenControlAPI,
                                    public FxOnScreenControlAPI_v2,
                                    public FxOnScreenControlAPI_v3,
                                    public FxOnScreenControlAPI_v4 {
public:
    ExtendaRemoteHostAPIs(ADNRemoteChannel& channel, const ADNRemoteChannel::Handler& server, std::uint64_t session,
                          const adnfxhost::HostCapabilities* capabilities = nullptr)
        : _channel(channel), _server(server), _session(session), _capabilities(capabilities)
    {
    }

    /// The parameters the plug-in declared through this object, with the
    /// kind of value each answers.
    const std::map<std::uint32_t, adnfxhost::ValueKind>& declared() const { return _declared; }
    /// The state the getters answer from (null: none; not owned).
    void setRenderState(const adnfxhost::ParameterState* state) { _state = state; }
    /// The colour-gamut answers the host sent for this session (no call
    /// of the plug-in's goes to the host for them).
    void setColorGamut(const adnfxhost::ColorGamut& gamut) { _gamut = gamut; }
    const std::optional<adnfxhost::ColorGamut>& colorGamut() const { return _gamut; }
    ExtendaRemoteHostAPIs(const ExtendaRemoteHostAPIs&) = delete;
    ExtendaRemoteHostAPIs& operator=(const ExtendaRemoteHostAPIs&) = delete;
    ~ExtendaRemoteHostAPIs() = default;

    // ADNAPIAccessing
    void* apiForProtocol(const char* protocolName) const override;
    // ADNAPIObject
    bool conformsToProtocol(const char* protocolName, unsigned version) const override;
    // adnremote::Caller
    ADNRemoteMessage start(const char* op) const override;
    std::optional<ADNRemoteMessage> call(const ADNRemoteMessage& request) const override;

    // --- Parameter creation ---
    bool addFloatSlider(const char* name, std::uint32_t parmId, double defaultValue, double parameterMin,
                        double parameterMax, double sliderMin, double sliderMax, double delta,
                        std::uint32_t flags) override;
    bool addIntSlider(const char* name, std::uint32_t parmId, std::int32_t defaultValue, std::int32_t parameterMin,
                      std::int32_t parameterMax, std::int32_t sliderMin, std::int32_t sliderMax, std::int32_t delta,
                      std::uint32_t flags) override;
    bool addToggleButton(const char* name, std::uint32_t parmId, bool defaultValue, std::uint32_t flags) override;
    bool addAngleSlider(const char* name, std::uint32_t parmId, double defaultDegrees, double parameterMin,
                        double parameterMax, std::uint32_t flags) override;
    bool addColorParameter(const char* name, std::uint32_t parmId, double red, double green, double blue,
                           std::uint32_t flags) override;
    bool addColorParameterWithAlpha(const char* name, std::uint32_t parmId, double red, double green, double blue,
                                    double alpha, std::uint32_t flags) override;
    bool addPointParameter(const char* name, std::uint32_t parmId, double defaultX, double defaultY,
                           std::uint32_t flags) override;
    bool addPopupMenu(const char* name, std::uint32_t parmId, std::uint32_t defaultValue, const char* const* entries,
                      std::uint32_t entryCount, std::uint32_t flags) override;
    bool addImageReference(const char* name, std::uint32_t parmId, std::uint32_t flags) override;
    bool addCustomParameter(const char* name, std::uint32_t parmId, const void* defaultValue, std::uint32_t size,
                            std::uint32_t flags) override;
    bool startParameterSubGroup(const char* name, std::uint32_t parmId, std::uint32_t flags) override;
    bool endParameterSubGroup() override;
    bool addStringParameter(const char* name, std::uint32_t parmId, const char* defaultValue,
                            std::uint32_t flags) override;
    bool addPercentSlider(const char* name, std::uint32_t parmId, double defaultValue, double parameterMin,
                          double parameterMax, double sliderMin, double sliderMax, double delta,
                          std::uint32_t flags) override;
    bool addPathPicker(const char* name, std::uint32_t parmId, std::uint32_t flags) override;
    bool addFontMenu(const char* name, std::uint32_t parmId, const char* fontName, std::uint32_t flags) override;
    bool addPushButton(const char* name, std::uint32_t parmId, const char* selector, std::uint32_t flags) override;
    bool addHelpButton(const char* name, std::uint32_t parmId, const char* selector, std::uint32_t flags) override;
    bool addHistogram(const char* name, std::uint32_t parmId, std::uint32_t flags) override;
    bool addGradient(const char* name, std::uint32_t parmId, std::uint32_t flags) override;
    bool add2DVector(const char* name, std::uint32_t parmId, double defaultX, double defaultY,
                     std::uint32_t flags) override;
    bool addLevels(const char* name, std::uint32_t parmId, bool hideGamma, std::uint32_t flags) override;
    bool addGradientPositioned(const char* name, std::uint32_t parmId, std::uint32_t flags) override;
    bool setCustomParameterDefaultValue(const void* defaultValue, std::uint32_t size, std::uint32_t parmId) override;

    // --- Retrieval ---
    bool getFloatValue(double* value, std::uint32_t parmId, FxTime time) override;
    bool getIntValue(std::int32_t* value, std::uint32_t parmId, FxTime time) override;
    bool getBoolValue(bool* value, std::uint32_t parmId, FxTime time) override;
    bool getRGBColor(double* red, double* green, double* blue, std::uint32_t parmId, FxTime time) override;
    bool getRGBAColor(double* red, double* green, double* blue, double* alpha, std::uint32_t parmId,
                      FxTime time) override;
    bool getXYValue(double* x, double* y, std::uint32_t parmId, FxTime time) override;
    bool getParameterFlags(std::uint32_t* flags, std::uint32_t parmId) override;
    bool getStringValue(char* text, std::uint32_t capacity, std::uint32_t parmId, FxTime time) override;
    bool getFontName(char* fontName, std::uint32_t capacity, std::uint32_t parmId, FxTime time) override;
    bool getCustomParameterValue(void* data, std::uint32_t capacity, std::uint32_t* size, std::uint32_t parmId,
                                 FxTime time) override;
    bool getPathID(std::uint64_t* pathID, std::uint32_t parmId, FxTime time) override;
    bool getAngle(double* degrees, std::uint32_t parmId, FxTime time) override;
    bool getLevels(double* black, double* white, double* gamma, std::uint32_t parmId, FxTime time) override;
    bool getHistogram(double* blackIn, double* blackOut, double* whiteIn, double* whiteOut, double* gamma,
                      std::int32_t channel, std::uint32_t parmId, FxTime time) override;
    bool getGradientSamples(void* samples, std::uint32_t numSamples, std::uint32_t depth, std::uint32_t parmId,
                            FxTime time) override;
    bool getGradientStartEnd(double* startX, double* startY, double* endX, double* endY, std::int32_t* type,
                             std::uint32_t parmId, FxTime time) override;

    // --- Setting ---
    bool setFloatValue(double value, std::uint32_t parmId, FxTime time) override;
    bool setIntValue(std::int32_t value, std::uint32_t parmId, FxTime time) override;
    bool setBoolValue(bool value, std::uint32_t parmId, FxTime time) override;
    bool setRGBColor(double red, double green, double blue, std::uint32_t parmId, FxTime time) override;
    bool setRGBAColor(double red, double green, double blue, double alpha, std::uint32_t parmId,
                      FxTime time) override;
    bool setXYValue(double x, double y, std::uint32_t parmId, FxTime time) override;
    bool setParameterFlags(std::uint32_t flags, std::uint32_t parmId) override;
    bool setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId) override;
    bool setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId, FxTime time) override;
    bool setStringValue(const char* text, std::uint32_t parmId) override;
    bool setPathID(std::uint64_t pathID, std::uint32_t parmId, FxTime time) override;
    bool setLevels(double black, double white, double gamma, std::uint32_t parmId, FxTime time) override;
    bool setHistogram(double blackIn, double blackOut, double whiteIn, double whiteOut, double gamma,
                      std::int32_t channel, std::uint32_t parmId, FxTime time) override;
    bool setGradientStartEnd(double startX, double startY, double endX, double endY, std::uint32_t parmId,
                             FxTime time) override;
    bool setGradientFlags(bool enabled, std::uint32_t parmId) override;

    // --- Host ---
    bool numberProperty(const char* key, double* value) const override;
    unsigned numberListProperty(const char* key, double* values, unsigned capacity) const override;
    std::uint32_t versionAtCreation() const override;
    bool updateVersionAtCreation(std::uint32_t version) override;
    bool startUndoGroup(const char* name) override;
    bool endUndoGroup() override;
    bool navigateToTime(FxTime time) override;
    bool giveEffectUIFocus() override;
    bool URLForHostResource(const char* name, const char* extension, const char* subDirectory,
                            const char* bundlePath, char* path, std::uint32_t capacity) override;
    bool URLForHostResourceInBundleWithIdentifier(const char* name, const char* extension, const char* subDirectory,
                                                  const char* bundleIdentifier, char* path,
                                                  std::uint32_t capacity) override;
    float blendingGamma() override;
    void startAction() override;
    void endAction() override;
    double currentTime() override;
    void documentBounds(double* x, double* y, double* width, double* height) override;
    void currentFxTime(FxTime* time) override;
    bool getThemeColor(double* red, double* green, double* blue, double* alpha, std::uint32_t colorID) override;
    bool getThemeFontDictionary(FxTextAttributes* attributes, std::uint32_t fontID) override;
    // Fx3DAPI: the host's answers for the render under way.
    FxMatrix44 cameraMatrixAtTime(double time) override;
    FxMatrix44 layerMatrixAtTime(double time) override;
    double focalLengthAtTime(double time) override;
    bool is3D() override;
    // Fx3DAPI_v2: the host's answers for the render under way.
    FxMatrix44 worldToFilmMatrix() override;
    FxMatrix44 worldToObjectMatrix() override;
    FxMatrix44 worldToEyeMatrix() override;
    bool isUsingCamera() override;
    // Fx3DAPI_v3: the host's answers for the render under way.
    double focalLengthAtFxTime(FxTime time) override;
    // FxPixelTransformsAPI: the host's answers for the render under way.
    FxMatrix44 pixelTransform() override;
    FxMatrix44 inversePixelTransform() override;
    FxMatrix44 destinationPixelTransform() override;
    FxMatrix44 destinationInversePixelTransform() override;
    // FxColorGamutAPI: from what the host sent this session.
    FxMatrix44 colorMatrixFromDesiredRGBToYCbCrAtTime(FxTime time) override;
    FxMatrix44 colorMatrixFromYCbCrToDesiredRGBAtTime(FxTime time) override;
    std::uint32_t colorPrimaries() override;
    // FxLightingAPI, FxLightingAPI_v2: the host's answers for the render
    // under way. The record's time is read and written here, in the
    // plug-in's process; the host gets and answers values only.
    std::uint32_t numberOfLightsAtTime(double time) override;
    bool lightInfo(FxLightInfo* info, std::uint32_t index, double time, FxError* error) override;
    std::uint32_t numberOfLightsAtFxTime(FxTime time) override;
    bool lightInfoAtFxTime(FxLightInfo* info, std::uint32_t index, FxTime time, FxError* error) override;
    // FxPathAPI, FxPathAPI_v2: the host's answers; a path's name is kept
    // here until this thread's next name query.
    std::uint32_t numberOfPathsAtTime(double time) override;
    FxPathID pathIDForIndex(std::uint32_t index, FxError* error) override;
    const char* nameOfPath(FxPathID path, FxError* error) override;
    bool isPathOpenAtTime(FxPathID path, double time, FxError* error) override;
    bool isPathInvertedAtTime(FxPathID path, double time, FxError* error) override;
    std::uint64_t styleOfPath(FxPathID path, FxError* error) override;
    double lengthOfPathAtTime(FxPathID path, double time, FxError* error) override;
    double lengthOfSegmentAtTime(std::uint32_t segment, FxPathID path, double time, FxError* error) override;
    std::uint32_t numberOfVerticesInPathAtTime(FxPathID path, double time, FxError* error) override;
    bool vertexAtTime(FxVertex* vertex, std::uint32_t index, FxPathID path, double time, FxError* error) override;
    FxPoint2D pointAtPercentageOfDistanceAtTime(double fraction, FxPathID path, double time, FxError* error) override;
    FxPoint2D pointAtPercentageOfParameterAtTime(double fraction, FxPathID path, double time,
                                                 FxError* error) override;
    std::uint32_t blendModeOfPath(FxPathID path, FxError* error) override;
    bool setPathColor(FxPathID path, std::uint32_t color, FxError* error) override;
    std::uint32_t numberOfPathsAtFxTime(FxTime time) override;
    bool pathID(FxPathID* path, std::uint32_t index, FxError* error) override;
    bool name(const char** name, FxPathID path, FxError* error) override;
    bool isPathOpen(FxPathID path, bool* open, FxTime time, FxError* error) override;
    bool isPathInverted(FxPathID path, bool* inverted, FxTime time, FxError* error) override;
    bool style(std::uint64_t* style, FxPathID path, FxError* error) override;
    bool lengthOfPath(double* length, FxPathID path, FxTime time, FxError* error) override;
    bool lengthOfSegment(double* length, std::uint32_t segment, FxPathID path, FxTime time, FxError* error) override;
    bool numberOfVertices(std::uint32_t* count, FxPathID path, FxTime time, FxError* error) override;
    bool vertex(FxVertex* vertex, std::uint32_t index, FxPathID path, FxTime time, FxError* error) override;
    bool pointAtPercentageOfDistance(FxPoint2D* point, double fraction, FxPathID path, FxTime time,
                                     FxError* error) override;
    bool pointAtPercentageOfParameter(FxPoint2D* point, double fraction, FxPathID path, FxTime time,
                                      FxError* error) override;
    bool blendMode(std::uint32_t* mode, FxPathID path, FxError* error) override;
    bool setPathToColor(FxPathID path, std::uint32_t color, FxError* error) override;
    bool pathGeometryInfo(FxPathGeometryInfo* info, FxPathID path, FxTime time, FxError* error) override;
    // FxTimingAPI_v3: the host's answers, written into the plug-in's own
    // FxTime here.
    void frameDuration(FxTime* duration) override;
    void sampleDuration(FxTime* duration) override;
    void startFxTimeForEffect(FxTime* time) override;
    void durationFxTimeForEffect(FxTime* time) override;
    void startFxTimeOfInputToFilter(FxTime* time) override;
    void durationFxTimeOfInputToFilter(FxTime* time) override;
    void startFxTime(FxTime* time, std::uint32_t parmId) override;
    void durationFxTime(FxTime* time, std::uint32_t parmId) override;
    void inPointFxTimeOfTimelineForEffect(FxTime* time) override;
    void outPointFxTimeOfTimelineForEffect(FxTime* time) override;
    void timelineFxTime(FxTime* timelineTime, FxTime inputTime) override;
    void inputFxTime(FxTime* inputTime, FxTime timelineTime) override;
    void timelineFxTimeFromImageTime(FxTime* timelineTime, FxTime imageTime, std::uint32_t parmId) override;
    void imageFxTime(FxTime* imageTime, std::uint32_t parmId, FxTime timelineTime) override;
    void startFxTimeOfInputAToTransition(FxTime* time) override;
    void startFxTimeOfInputBToTransition(FxTime* time) override;
    void durationFxTimeOfInputAToTransition(FxTime* time) override;
    void durationFxTimeOfInputBToTransition(FxTime* time) override;
    void timelineFxTimeFromInputATime(FxTime* timelineTime, FxTime inputTime) override;
    void timelineFxTimeFromInputBTime(FxTime* timelineTime, FxTime inputTime) override;
    void inputAFxTime(FxTime* inputTime, FxTime timelineTime) override;
    void inputBFxTime(FxTime* inputTime, FxTime timelineTime) override;
    // FxTimingAPI: the host's answers for the render under way.
    double startTimeForEffect() override;
    double durationForEffect() override;
    double startTimeOfInputToFilter() override;
    double durationOfInputToFilter() override;
    double startTimeOfImageParm(std::uint32_t parmId) override;
    double durationOfImageParm(std::uint32_t parmId) override;
    double inPointOfTimelineForEffect() override;
    double outPointOfTimelineForEffect() override;
    double timelineTimeFromInputTime(double time) override;
    double inputTimeFromTimelineTime(double time) override;
    double timelineTimeFromImageTime(double time, std::uint32_t parmId) override;
    double imageTimeFromTimelineTime(std::uint32_t parmId, double time) override;
    double startTimeOfInputAToTransition() override;
    double startTimeOfInputBToTransition() override;
    double durationOfInputAToTransition() override;
    double durationOfInputBToTransition() override;
    double timelineTimeFromInputATime(double time) override;
    double timelineTimeFromInputBTime(double time) override;
    double inputATimeForTransition(double time) override;
    double inputBTimeForTransition(double time) override;
    std::uint64_t timelineFpsNumeratorForEffect() override;
    std::uint64_t timelineFpsDenominatorForEffect() override;
    std::uint32_t fieldOrderForInputToFilter() override;
    std::uint32_t fieldOrderForImageParm(std::uint32_t parmId) override;
    std::uint32_t fieldOrderForInputAToTransition() override;
    std::uint32_t fieldOrderForInputBToTransition() override;
    // FxKeyframeAPI: the host's answers; the record's time is written
    // here, in the plug-in's process, from the frame number the host gives.
    bool channelCount(std::uint64_t* count, std::uint32_t parmId, FxError* error) override;
    bool keyframeCount(std::uint64_t* count, std::uint32_t parmId, std::uint32_t channelIndex,
                       FxError* error) override;
    bool keyframeInfo(FxKeyframeInfo* info, std::uint32_t parmId, std::uint32_t channelIndex, std::uint32_t index,
                      FxError* error) override;
    void convertPointFromSpace(std::uint32_t fromSpace, double fromX, double fromY, std::uint32_t toSpace,
                               double* toX, double* toY) override;
    double canvasZoom() override;
    double canvasPixelAspectRatio() override;
    FxRectD objectBounds() override;
    FxRectD inputBounds() override;
    double pixelAspectRatio() override;
    void objectWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspectRatio) override;
    void inputWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspectRatio) override;
    FxMatrix44 objectToScreenTransform() override;
    double backingScaleFactor() override;
    void setCursor(const char* cursorName) override;

private:
    /// One of the two resource questions, asked of the host.
    bool askForHostResource(const char* method, const char* name, const char* extension, const char* subDirectory,
                            const char* bundle, char* path, std::uint32_t capacity);
    /// A request of a method written out by hand.
    ADNRemoteMessage startMethod(const char* protocol, const char* method) const;
    bool declare(std::uint32_t parmId, adnfxhost::ValueKind kind, bool declared);
    const adnfxhost::ParameterValue* stateValue(std::uint32_t parmId, FxTime time, adnfxhost::ValueKind kind) const;
    /// Sends a keyframe query (its arguments already in `request`) and
    /// takes the host's answer into `answer`; a missing or unsound answer
    /// becomes a failure.
    bool askKeyframes(ADNRemoteMessage& request, adnfxhost::KeyframeReply::Query query,
                      adnfxhost::KeyframeReply& answer, FxError* error);
    bool askLightInfo(const char* protocol, const char* method, FxLightInfo* info, std::uint32_t index, FxTime time,
                      FxError* error);
    /// A path's name by either form's method.
    bool askPathName(const char* protocol, const char* method, const char** name, FxPathID path, FxError* error);

    ADNRemoteChannel& _channel;
    const ADNRemoteChannel::Handler& _server;
    std::uint64_t _session;
    const adnfxhost::HostCapabilities* _capabilities;
    std::map<std::uint32_t, adnfxhost::ValueKind> _declared;
    const adnfxhost::ParameterState* _state = nullptr;
    std::optional<adnfxhost::ColorGamut> _gamut;
};
