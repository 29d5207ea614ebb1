#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIObject.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>

#include <extenda/FxParameterTransactions.h>
#include <paramlink/QVChannelButton.h>
#include <kernwell/KWPtr.h>
#include <nimbrel/core/NBRef.h>

#include <atomic>
#include <cstdio>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct CMTime;
class GLRenderer;
class NBRenderer;
class QVChannel;
class QVRenderParams;
class QVRenderState;
class QVSceneNode;
class VxImageSource;
template <class T> class KWRect;
class NBNode;
class QVChannelBase;
class QVChannelFolder;
class QVExtendaSharedBase;
class QVNotificationManager;
class QVDocument;
class QVScene;
class QVQFTimeConverterSentry;
class RBAnchoredObject;
class RBPlexaEffect;
class FxPlugIn;
class QVChannelBlindData;
class QVChannelBool;
class QVChannelPercent;
class KWColor;
class KWColorSpaceHandle;

/// A deferred interface update of one parameter: the document notification
/// flags to post once it is delivered (0x8 a value, 0xC a custom value,
/// 0x80020 flags), if the parameter still exists then.
struct QVExtendaParameterHandlerUIUpdate {
    std::int32_t _paramID = 0;
    std::uint32_t _notificationFlags = 0;

    std::int32_t paramID() const { return _paramID; }
    std::uint32_t notificationFlags() const { return _notificationFlags; }
    static QVExtendaParameterHandlerUIUpdate updateWithParamID(std::int32_t paramID, std::uint32_t flags)
    {
        return QVExtendaParameterHandlerUIUpdate{paramID, flags};
    }
};

/// Builds and finds the channels of one plug-in filter or generator: the
/// plug-in's own parameters go into the current folder (the top of the
/// folder stack; groups push and pop), and the host adds its own channels
/// (mix, flip, input points, absolute points), all entered in one channel
/// map by parameter ID.
///
/// The channel map is changed on the main thread only and read from any
/// thread: each change publishes a new immutable copy, which readers take
/// whole. A channel taken out of the map (removeParameter, or a second
/// declaration under its ID) leaves its folder at once and is deleted when
/// the last published copy that holds it is let go, so a render thread that
/// still reads it keeps a live channel.
class QV_EXPORT QVExtendaParameterHandler : public QVExtendaAPIObject,
                                            public FxParameterCreationAPI_v4,
                                            public FxOptionalParameterCreationAPI,
                                            public FxParameterAPIPrivate,
                                            public FxParameterRetrievalAPI_v4,
                                            public FxParameterRetrievalAPIPrivate,
                                            public FxOptionalParameterRetrievalAPI,
                                            public FxParameterSettingAPI,
                                            public FxParameterSettingAPI_v2,
                                            public FxParameterSettingAPI_v3,
                                            public FxParameterSettingAPIPrivate,
                                            public FxOptionalParameterSettingAPI,
                                            public FxParameterRetrievalAPI_v5,
                                            public FxOptionalParameterRetrievalAPI_v2,
                                            public FxOptionalParameterSettingAPI_v2,
                                            public FxParameterSettingAPI_v4,
                                            public FxRenderNotificationAPI,
                                            public FxUndoAPI,
                                            public FxMixingAPI,
                                            public QVChannelButtonTarget {
public:
    void* interfaceForProtocol(const char* name) override
    {
        return qvExtendaInterface<FxParameterCreationAPI, FxParameterCreationAPI_v2, FxParameterCreationAPI_v3,
                                  FxOptionalParameterCreationAPI, FxParameterAPIPrivate, FxParameterRetrievalAPI,
                                  FxParameterRetrievalAPI_v2, FxParameterRetrievalAPI_v3,
                                  FxParameterRetrievalAPIPrivate, FxOptionalParameterRetrievalAPI,
                                  FxParameterSettingAPI, FxParameterSettingAPI_v2, FxParameterSettingAPI_v3,
                                  FxParameterSettingAPIPrivate, FxOptionalParameterSettingAPI,
                                  FxRenderNotificationAPI, FxUndoAPI, FxMixingAPI>(this, name);
    }
    /// Conformance is answered, whatever the version, for the fourteen
    /// parameter protocols of the first generations only, although the
    /// handler serves more (both handler classes answer the same).
    bool conformsToProtocol(const char* name, unsigned) const override
    {
        return qvExtendaSpeaks<FxParameterCreationAPI, FxParameterCreationAPI_v2, FxParameterCreationAPI_v3,
                               FxParameterRetrievalAPI, FxParameterRetrievalAPI_v2, FxParameterSettingAPI,
                               FxParameterSettingAPI_v2, FxOptionalParameterCreationAPI,
                               FxOptionalParameterRetrievalAPI, FxOptionalParameterSettingAPI, FxUndoAPI,
                               FxParameterAPIPrivate, FxParameterRetrievalAPIPrivate, FxParameterSettingAPIPrivate>(
            name);
    }

    /// A parameter's description as a transaction: made from its channel,
    /// a flag word and a time.
    using TransactionFactory = FxParameterTransaction* (*)(QVChannelBase* channel, std::uint32_t flags,
                                                           const CMTime& time);
    /// The factories, by name (the percent slider makes a percent
    /// transaction).
    static FxParameterTransaction* FloatSliderTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* AngleSliderTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* PercentSliderTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* IntSliderTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* ToggleButtonTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* PopupMenuTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* RGBColorTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* RGBAColorTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* PointTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* FontTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* StringTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* PushButtonTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* GroupTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* HistogramTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* GradientTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);
    static FxParameterTransaction* PathTransactionFactory(QVChannelBase*, std::uint32_t, const CMTime&);

    /// Host channel IDs.
    /// The inspector controller class of a custom parameter declared with
    /// bit 0x40: the row that embeds the plug-in's own view.
    static constexpr const char* kCustomParameterControllerClass = "QVExtendaCustomParameterController";
    /// The size the handler's scene renderer is made for.
    static constexpr int kRendererWidth = 720;
    static constexpr int kRendererHeight = 486;
    static constexpr std::uint32_t kMixID = 10001;
    static constexpr std::uint32_t kFlipID = 10002;
    static constexpr std::uint32_t kInputPointsID = 10003;
    static constexpr std::uint32_t kAbsolutePointsID = 10004;

    static constexpr std::uint32_t kPublishOSCID = 10005;
    /// One of the host's own channels (mix, flip, points, publish), never a
    /// plug-in's parameter.
    static constexpr bool isStandardID(std::uint32_t id) { return id >= kMixID && id <= kPublishOSCID; }

    explicit QVExtendaParameterHandler(QVChannelFolder* folder);
    /// A handler for a copied instance: takes the source's declaration
    /// state (done adding, point, gradient-colourise and path markers; not
    /// colour-correction mode), copies the source's parameter channels into
    /// `folder` leaving out the first `skip` children of the source's base
    /// folder, and copies its transaction factories.
    QVExtendaParameterHandler(QVChannelFolder* folder, const QVExtendaParameterHandler& source, int skip = 0);
    ~QVExtendaParameterHandler() override;
    QVExtendaParameterHandler(const QVExtendaParameterHandler&) = delete;
    QVExtendaParameterHandler& operator=(const QVExtendaParameterHandler&) = delete;

    /// The top of the folder stack.
    QVChannelFolder* currentFolder() const { return _folderStack.back(); }
    /// The effect's folder that holds the plug-in's parameters (the bottom
    /// of the folder stack).
    QVChannelFolder* baseChannel() const { return _baseChannel; }
    QVChannelFolder* rootChannel() const { return _baseChannel; }
    /// Pops every group: the base folder is current again.
    void endAllParameterSubGroups() { _folderStack.resize(1); }
    /// Replaces the whole folder stack by `folder`, which becomes the base.
    void setCurrentFolder(QVChannelFolder* folder)
    {
        _folderStack.assign(1, folder);
        _baseChannel = folder;
    }

    // --- Parameter creation (the plug-in's calls) ----------------------------------------------
    // Each validates, refuses IDs outside 1 to 9998 and answers whether the
    // channel was made; a refused declaration logs one line starting
    // "Extenda Error: Parameter ". Channels that cannot be made by this host
    // (custom parameters, levels, histograms) answer false.

    bool addFloatSlider(const char* name, std::uint32_t parmId, double defaultValue, double parameterMin,
                        double parameterMax, double sliderMin, double sliderMax, double delta,
                        std::uint32_t flags) override;
    bool addIntSlider(const char* name, std::uint32_t parmId, std::int32_t defaultValue, std::int32_t parameterMin,
                      std::int32_t parameterMax, std::int32_t sliderMin, std::int32_t sliderMax, std::int32_t delta,
                      std::uint32_t flags) override;
    bool addToggleButton(const char* name, std::uint32_t parmId, bool defaultValue, std::uint32_t flags) override;
    /// The integer form behind addToggleButton (a default other than 0 or 1
    /// is refused by the integer checks).
    bool addToggleButtonWithValue(const char* name, std::uint32_t parmId, std::int32_t defaultValue,
                                  std::uint32_t flags);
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
    /// A QVChannelFont selecting `fontName`; the flags are not validated
    /// and 0x1 makes it not keyframable. Neither always saved nor reset.
    bool addFontMenu(const char* name, std::uint32_t parmId, const char* fontName, std::uint32_t flags) override;
    /// A QVChannelButton (a QVChannelHelpButton) whose selector names the
    /// action and whose target is this handler: a press calls the plug-in's
    /// pushButton with the ID. The flags are validated as those of a toggle
    /// with default 0; 0x1 leaves the button as it is.
    bool addPushButton(const char* name, std::uint32_t parmId, const char* selector, std::uint32_t flags) override;
    bool addHelpButton(const char* name, std::uint32_t parmId, const char* selector, std::uint32_t flags) override;
    /// The selector name of the button under `parmId` (help buttons
    /// included); empty for anything else.
    std::string pushButtonSelectorNameForParameterID(std::uint32_t parmId) const;
    /// Sends a press of one of this handler's buttons to the plug-in.
    void performButtonAction(const KWString& selector, QVChannelButton& button) override;
    bool addHistogram(const char* name, std::uint32_t parmId, std::uint32_t flags) override;
    bool addGradient(const char* name, std::uint32_t parmId, std::uint32_t flags) override;
    bool add2DVector(const char* name, std::uint32_t parmId, double defaultX, double defaultY,
                     std::uint32_t flags) override;
    bool addLevels(const char* name, std::uint32_t parmId, bool hideGamma, std::uint32_t flags) override;
    bool addGradientPositioned(const char* name, std::uint32_t parmId, std::uint32_t flags) override;
    bool setCustomParameterDefaultValue(const void* defaultValue, std::uint32_t size, std::uint32_t parmId) override;

    /// Once set, every declaration is a dynamic parameter: the instance is
    /// marked as using dynamic parameters and the standard channels stay
    /// the last children of the current folder.
    void setDoneAddingParams(bool done) { _postAddParameters = done; }
    bool doneAddingParams() const { return _postAddParameters; }
    /// Gradient 2989 also gets the colourise switch.
    void setIsNewGradientColorize(bool on) { _isNewGradientColorize = on; }
    bool isNewGradientColorize() const { return _isNewGradientColorize; }
    void setColorCorrection(bool on) { _colorCorrection = on; }
    bool isColorCorrection() const { return _colorCorrection; }
    bool hasPointParameters() const { return _hasPointParam; }
    bool hasPathParameters() const { return _hasPathParameters; }
    /// The gradient mode a declaration chose (1, or 2 for ID 2989) and
    /// whether it asked for the colourise switch; 0 and false for others.
    std::uint32_t gradientModeForParameter(std::uint32_t parmId) const;
    bool gradientColorizeForParameter(std::uint32_t parmId) const;

    // --- The channel map ----------------------------------------------------------------------

    /// The channel entered under `id`, or null.
    QVChannelBase* channelWithID(std::uint32_t id) const;
    bool containsParameterWithID(std::uint32_t id) const { return channelWithID(id) != nullptr; }
    /// True when `channel` is one of the handler's parameters, whatever its ID.
    bool holdsChannel(const QVChannelBase* channel) const;
    /// The map's keys in ascending order.
    std::vector<std::uint32_t> parameterIDs() const;
    /// Entries, less one for a plug-in filter (its mix slider).
    std::uint32_t parameterCount() const;
    /// The channel of the entry at `index` in key order; null past the end.
    QVChannelBase* parameterAtIndex(std::uint32_t index) const;
    /// Appends `channel` to the current folder and enters it under its own
    /// channel ID (dynamic parameters read from a project). A channel
    /// already entered under that ID leaves its folder (the later wins).
    void addExistingChannel(QVChannelBase* channel);
    /// addExistingChannel, then pushes the folder.
    void addExistingGroup(QVChannelFolder* folder);
    /// Takes parameter `id` out of the map and its folder; its transaction
    /// factory stays. The channel is deleted once no published copy of the
    /// map holds it. Nothing for an unknown ID.
    void removeParameter(std::uint32_t id);
    /// Keeps the current map (and every channel it lists) alive while held,
    /// as a render thread's read does.
    using ChannelMapHold = std::shared_ptr<const void>;
    ChannelMapHold holdChannelMap() const { return snapshot(); }
    /// How many taken-out channels still wait for their last reader.
    static int pendingChannelDeletions();

    /// Transactions of every channel whose own ID has a factory, in key
    /// order, with flags 0 and an invalid time; empty when the map is. The
    /// caller owns them.
    std::vector<std::unique_ptr<FxParameterTransaction>> createParameterTransactions() const;
    /// The factory entered under `id`, or null.
    TransactionFactory transactionFactory(std::uint32_t id) const;

    // --- Flags ------------------------------------------------------------------------------

    /// Plug-in flag bits onto channel flags (see the table of the class):
    /// 0x1 not keyframable, 0x2 hidden (0x410020), 0x4 → 0x4, 0x10 → 0x8,
    /// 0x20 clears 0x10, 0x40 → 0x1000000000, 0x200 → 0x10000,
    /// 0x20000 → 0x400000.
    static void applyPlugInFlags(QVChannelBase& channel, std::uint32_t flags, bool keyframableFromBit0 = false);
    /// Channel flags back to plug-in bits (the inverse of the mapping for
    /// the bits it sets).
    static std::uint32_t plugInFlagsOfChannel(const QVChannelBase& channel);
    /// Stores every channel's flag word by its channel ID.
    void saveParameterFlags();
    /// Puts back the saved bits of 0x41003c on a channel the map holds under
    /// its own ID.
    void restoreParameterFlagsForChannel(QVChannelBase* channel);

    /// Writes the base folder's tree to `out` (standard output by default).
    void dumpAllChannels(std::FILE* out = nullptr) const;

    /// Copies the children of `from` (after the first `skip`) into `to`,
    /// entering each copy under its channel ID; folders are copied with
    /// their children (no skip below the top). Nothing when either is null.
    void copyFolderRecursiveFrom(const QVChannelFolder* from, QVChannelFolder* to, int skip = 0);
    /// Takes every transaction factory of `source`, replacing own entries of
    /// the same ID.
    void copyValueGettersFrom(const QVExtendaParameterHandler& source);
    /// The custom-parameter channels in the order they were entered (also
    /// in the channel map).
    const std::vector<QVChannelBlindData*>& customParameterList() const { return _customParameterList; }
    /// The keys, ascending, of the image parameters that name an object now.
    std::vector<std::uint32_t> imageParamIDs() const;
    /// After channel IDs were renumbered: each entry moves to its channel's
    /// current ID unless that key is already taken.
    void updateChannelMap();
    /// Tells `plugIn` which parameters `manager` saw modified, once per key
    /// in ascending order; a changed component of a compound channel or a
    /// gradient reports its folder's key. Nothing without a manager or when
    /// the plug-in does not announce parameterChanged. Answers the keys
    /// reported.
    std::vector<std::uint32_t> sendNotifications(FxPlugIn* plugIn, const QVNotificationManager* manager) const;

    /// The host's mix slider (100 %, shown), flip checkbox (off, hidden) and
    /// input-points checkbox (on, hidden), each in the current folder under
    /// its host ID, made as addStandardChannel makes them.
    void addMixSlider();
    void addFlipCheckbox();
    void addInputPointsCheckbox();
    /// Enters a mix slider, flip or input-points checkbox (made here or read
    /// from a file) under `id`: flag 0x10 cleared and the always-save flag
    /// set; the two checkboxes also get the hidden flags 0x410020.
    void addStandardChannel(std::uint32_t id, QVChannelBase* channel);
    /// The absolute-points checkbox (on), named "Channel::Absolute Points",
    /// made with flags 0, then 0x410020 set, 0x10 cleared and 0x100000000
    /// set; recorded under kAbsolutePointsID whatever `channelID` is.
    void addAbsolutePointCheckbox(std::uint32_t channelID);
    /// The publish-onscreen-controls checkbox (off, shown), named
    /// "Channel::Publish OSC", with channel ID `channelID` and always keyed
    /// kPublishOSCID; nothing when there is one already.
    void addPublishOSCCheckbox(std::uint32_t channelID);
    /// Puts the publish checkbox last in the current folder again.
    void movePublishOSCChannelToEnd();

    /// Moves the entry under `from` to `to` (replacing what `to` held); the
    /// channel stays in its folder. Nothing when `from` is not a key.
    void moveEntry(std::uint32_t from, std::uint32_t to);
    /// Enters a standard channel read from a file under its key.
    void addHostChannel(std::uint32_t id, QVChannelBase* channel) { record(id, channel); }
    /// The host channel recorded under `id`, or null.
    QVChannelBase* hostChannel(std::uint32_t id) const;
    /// The standard channels, each null when absent or of another kind.
    QVChannelPercent* mixChannel() const;
    QVChannelBool* flipChannel() const;
    QVChannelBool* inputPointsChannel() const;
    QVChannelBool* absolutePointsChannel() const;
    QVChannelBool* publishOSCChannel() const;
    /// Whether the absolute-points channel exists and is exactly 1 at time
    /// zero (animating it changes nothing).
    bool useAbsolutePoints() const;
    /// The same for the input-points checkbox.
    bool useInputPoints() const;
    /// The mix channel's value at `time`; 1 without a mix channel.
    double mixAmountAtTime(FxTime time);
    /// Whether the flip checkbox exists and is exactly 1 at time zero
    /// (animating it changes nothing).
    bool shouldFlipPoints() const;
    /// A stored point as the plug-in receives it: y becomes 1 − y when points
    /// are flipped; with absolute points, each component is divided by the
    /// bounds' width or height and moved by 0.5 (not with bounds without
    /// area). `t` is not used.
    void pointForPlugIn(double& x, double& y, const CMTime& t, double boundsWidth, double boundsHeight) const;

    // --- Parameter values as the plug-in reads them ------------------------------------------

    /// The plug-in instance whose bounds the absolute points are relative to
    /// (set by the instance itself).
    void setSharedBase(QVExtendaSharedBase* base) { _base = base; }
    /// The channel of plug-in parameter `id`: the map's, else (on the main
    /// thread only) the parameter folder's descendant with that ID; null
    /// when there is none.
    QVChannelBase* parameterChannel(std::uint32_t id) const;
    /// The parameter's value at `t`; false (value untouched) when there is no
    /// such parameter.
    bool getFloatValue(double* value, std::uint32_t id, const CMTime& t) const;
    /// The parameter's value at `t` as the channel rounds it to an integer;
    /// false (value untouched) when there is no such parameter.
    bool getIntegerValue(std::int32_t* value, std::uint32_t id, const CMTime& t) const;
    /// The plug-in's form: the time as a frame-time or rational-time value.
    bool getFloatValue(double* value, std::uint32_t parmId, FxTime time) override
    {
        return _getFloatValue(value, parmId, time);
    }
    bool getIntValue(std::int32_t* value, std::uint32_t parmId, FxTime time) override
    {
        return _getIntValue(value, parmId, time);
    }
    bool getBoolValue(bool* value, std::uint32_t parmId, FxTime time) override
    {
        return _getBoolValue(value, parmId, time);
    }
    bool getRGBColor(double* red, double* green, double* blue, std::uint32_t parmId, FxTime time) override
    {
        return _getRedValue(red, green, blue, parmId, time);
    }
    bool getRGBAColor(double* red, double* green, double* blue, double* alpha, std::uint32_t parmId,
                      FxTime time) override
    {
        return _getRedValue(red, green, blue, alpha, parmId, time);
    }
    bool getXYValue(double* x, double* y, std::uint32_t parmId, FxTime time) override
    {
        return _getXValue(x, y, parmId, time);
    }
    bool getParameterFlags(std::uint32_t* flags, std::uint32_t parmId) override;
    bool getStringValue(char* text, std::uint32_t capacity, std::uint32_t parmId, FxTime time) override
    {
        return _getStringParameterValue(text, capacity, parmId, time);
    }
    /// The font channel's current font name (the time is not used).
    bool getFontName(char* fontName, std::uint32_t capacity, std::uint32_t parmId, FxTime time) override
    {
        return _getFontName(fontName, capacity, parmId, time);
    }
    bool getCustomParameterValue(void* data, std::uint32_t capacity, std::uint32_t* size, std::uint32_t parmId,
                                 FxTime time) override
    {
        return _getCustomParameterValue(data, capacity, size, parmId, time);
    }
    /// The path identifier is the scene-node ID of the picked path.
    bool getPathID(std::uint64_t* pathID, std::uint32_t parmId, FxTime time) override
    {
        return _getPathID(pathID, parmId, time);
    }
    bool getAngle(double* degrees, std::uint32_t parmId, FxTime time) override;
    bool getLevels(double* black, double* white, double* gamma, std::uint32_t parmId, FxTime time) override
    {
        return _getLevelsBlack(black, white, gamma, parmId, time);
    }
    bool getHistogram(double* blackIn, double* blackOut, double* whiteIn, double* whiteOut, double* gamma,
                      std::int32_t channel, std::uint32_t parmId, FxTime time) override
    {
        return _getHistogramBlackIn(blackIn, blackOut, whiteIn, whiteOut, gamma, channel, parmId, time);
    }
    bool getGradientSamples(void* samples, std::uint32_t numSamples, std::uint32_t depth, std::uint32_t parmId,
                            FxTime time) override
    {
        return _getGradientSamples(samples, numSamples, depth, parmId, time);
    }
    bool getGradientStartEnd(double* startX, double* startY, double* endX, double* endY, std::int32_t* type,
                             std::uint32_t parmId, FxTime time) override;

    // --- Images of image parameters ------------------------------------------------------------

    /// The named object's image while the plug-in renders on this thread
    /// (retrieveImage with kind 1 or 2).
    bool getBitmap(FxBitmap** bitmap, double* offsetX, double* offsetY, const FxRenderInfo& info,
                   std::uint32_t parmId, FxTime time) override;
    bool getTexture(FxTexture** texture, double* offsetX, double* offsetY, const FxRenderInfo& info,
                    std::uint32_t parmId, FxTime time) override;
    /// The named object's picture as an image-graph node for plug-ins that
    /// render nodes: pulled in the object's own pixel space, limited to the
    /// input size limit (by its scale for layers, groups, shapes, emitters,
    /// replicators and text), and for those centred on the origin when the
    /// render that asks cannot follow pixel transforms (support below 3).
    /// The image's bounds are the picture's pixels, its domain the node's.
    /// As retrieveImage: false when images cannot be made now, true with
    /// null when nothing is named; also true with null for an object of
    /// negative bounds or without a source; false when its rectangle
    /// cannot be mapped. The offsets are not written.
    bool getNimbrelImage(FxNimbrelImage** image, double* offsetX, double* offsetY, const FxRenderInfo& info,
                         std::uint32_t parmId, FxTime time) override;
    /// Whether an image-graph picture of `node` is limited by its scale and
    /// centred: the special layers and groups.
    static bool restrictsNimbrelImage(const QVSceneNode* node);
    /// `node` moved so that the centre of `rect` lies at the origin.
    static NBRef<NBNode> centredOnOrigin(const NBRef<NBNode>& node, const KWRect<int>& rect);
    /// The same about the centre of a rectangle that need not lie on whole
    /// pixels.
    static NBRef<NBNode> centredOnOrigin(const NBRef<NBNode>& node, const KWRect<double>& rect);
    /// Finds the scene node the image parameter names at `time` and renders
    /// it through a copy of this thread's render agent (image space 0, the
    /// pixel transform scaling by the render's resolution) over its domain,
    /// handed over as a bitmap (alpha first) or a texture at the request's
    /// depth; kept until the render's context goes. The output is null
    /// first. False once the application terminates, without the image
    /// renderer, outside a render, or when the image cannot be made; true
    /// with null for an unknown parameter, no scene, no node, or a node
    /// that is neither an image node nor an element. Each non-null offset
    /// receives the node's translation when it is a transform node.
    bool retrieveImage(FxImage** image, double* offsetX, double* offsetY, const FxRenderInfo& info,
                       std::uint32_t parmId, FxTime time, int imageType);
    /// The image node or element an image parameter's channel names at t,
    /// or null (no scene, no node, or a node of another kind).
    QVSceneNode* imageParameterNode(QVChannel& channel, const CMTime& t);
    /// The application is quitting: image retrievals refuse from now on,
    /// before touching the scene.
    void appWillTerminate() { _appTerminating.store(true, std::memory_order_release); }
    /// Makes the handler's scene renderer (720 by 486) once, whichever
    /// thread asks first; false when it could not be made. Image retrievals
    /// hand it to the render parameters they prepare.
    bool setupRenderer();
    /// The scene renderer, null until a retrieval made it.
    GLRenderer* getRenderer() const { return _renderer.get(); }
    /// An element's image bounds with effects, another image node's bounds;
    /// (0, 0, −1, −1) for anything else. Inside the editing application a
    /// background drop zone filled with its media answers the pixel-space
    /// frame bounds of that media's video properties (zeros without).
    static KWRect<double> getBoundsFromSceneNode(QVSceneNode* node, const QVRenderParams& params);
    /// Whether `node` is an image element that is a background drop zone
    /// whose media reference reports a timeline object of the editing
    /// application.
    static bool isImageWellMediaReelbaseMediaForSceneNode(QVSceneNode* node);
    /// That timeline object of an image element's media reference; null for
    /// any other node.
    static RBAnchoredObject* reelbaseObjectForSceneNode(QVSceneNode* node);
    /// The node's image source where it is an input of something else (a
    /// 360-degree group as its equirectangular picture).
    static KWPtr<VxImageSource> makeSourceFromSceneNode(QVSceneNode* node, const QVRenderParams& params);
    /// A node's pixel aspect ratio (QVExtenda_GetPixelAspectRatioFromSceneNode).
    static double getPixelAspectRatioFromSceneNode(QVSceneNode* node);
    /// A transform node's translation at the parameters' time into each
    /// non-null pointer; nothing for other nodes.
    static void getLayerOffsetX(double* x, double* y, QVSceneNode* node, const QVRenderParams& params);
    /// Whether the instance's plug-in runs on rational time (its FxTime
    /// values point at CMTime); else times are frame numbers at the scene's
    /// frame duration (1/30 s without a scene).
    void setUsesRationalTime(bool on) { _rationalTime = on; }
    CMTime fxTimeToMediaTime(FxTime time) const;
    /// The inverse for frame-time plug-ins: the frame number of `t`.
    double mediaTimeToFrame(const CMTime& t) const;
    /// A duration as the plug-in's frame count: never shifted by the hosted
    /// effect's time offset (frame counts for plug-ins on rational time too).
    double mediaDurationToFxDuration(const CMTime& duration) const;
    /// The plug-in instance that owns the parameters (null without one).
    QVExtendaSharedBase* getSharedBase() const { return _base; }
    bool usesRationalTime() const { return _rationalTime; }
    /// The scene that owns the base folder, or null.
    QVScene* scene() const;
    /// Asks the scene's document for one update (flags 0x2); nothing without
    /// one.
    void sendUpdateEvent();
    /// Asks the document to rebuild the inspector (flags 0x8080000); nothing
    /// without scene or document.
    void updateInspector();
    /// Lets a removed channel go (it is deleted once no reader holds it) and
    /// rebuilds the inspector: what removeParameter leaves for the next pass
    /// of the main loop.
    void updateInspectorAndDeleteChannel(ChannelMapHold removed);
    /// Brackets of a custom control's edit: the end rebuilds the inspector.
    void beginOperationWithChannel(QVChannelBase*) {}
    void endOperationWithChannel(QVChannelBase*) { updateInspector(); }
    /// Has the interface show the plug-in's new output: the first
    /// parameter's update, deferred to the main thread while rendering.
    /// Nothing without parameters; the time is not used.
    void forceRenderAtTime(FxTime time);
    /// Whether this thread's render context handles an onscreen-control
    /// event (writes then open no timing operation of the hosted effect).
    void setHandlingOSCEvents(bool on) { _threadContextManager.setHandlingOSCEvent(on); }
    /// The timing operation around a write to `channel` at `time`: with a
    /// hosted effect, a published channel and no onscreen-control event on
    /// this thread, a conversion between the host clip's time and the
    /// effect's pushed on this thread until endTimingOperation; else null.
    QVQFTimeConverterSentry* beginTimingOperation(const CMTime& time, const QVChannelBase* channel);
    /// Ends a token of beginTimingOperation (nothing for null).
    void endTimingOperation(QVQFTimeConverterSentry* token);
    /// The application's side of the effect when the engine is hosted, else
    /// null: its read lock is held across each read, its write lock and a
    /// timing operation across each write.
    RBPlexaEffect* hostEffect() const;
    /// Lets go, last first, of the images this thread's render context
    /// holds for the plug-in.
    void clearImageList();
    /// The colour space the plug-in wants for this thread's working colour
    /// space.
    KWColorSpaceHandle getPluginColorSpaceAtTime(const CMTime& t);
    /// A colour's components in the plug-in's colour space at `t` (sRGB when
    /// no working colour space is known: a render without colour management,
    /// or a handler of no instance). Null pointers are skipped.
    void getColorInExtendaColorSpace(const KWColor& color, float* red, float* green, float* blue, float* alpha,
                                     const CMTime& t);
    /// Sets `color` to components given in the plug-in's colour space at
    /// `t` (the same space as getColorInExtendaColorSpace).
    void setColorFromExtendaColorSpace(KWColor& color, float red, float green, float blue, float alpha,
                                       const CMTime& t);
    /// Delivers a deferred update: the document posts its flags while the
    /// parameter is still in the map.
    void _updateUI(const QVExtendaParameterHandlerUIUpdate& update);
    /// While rendering, a value update (0x8) of `parmId` is delivered on the
    /// main thread later; otherwise the write itself reaches the document.
    void _updateUIForParm(std::uint32_t parmId);
    /// A point parameter at `t` as the plug-in receives it (see
    /// pointForPlugIn; the bounds are the instance's for default render
    /// parameters). An unknown parameter, or one that is not a point, gives
    /// (0, 0) and false.
    bool getXValue(double* x, double* y, std::uint32_t id, const CMTime& t) const;

    // --- Setting values (the plug-in's calls; main thread only) ------------------------------

    /// The document the handler's undo groups and records go to: the one
    /// set here, else the document of the scene that owns the base folder.
    void setDocument(QVDocument* document) { _document = document; }
    QVDocument* document() const;
    /// Whether a plug-in may set parameters now: on the main thread and not
    /// while rendering. The first refusal of a handler logs the warning.
    bool safeToSetParameters();
    bool setFloatValue(double value, std::uint32_t parmId, FxTime time) override
    {
        return _setFloatValue(value, parmId, time);
    }
    bool setIntValue(std::int32_t value, std::uint32_t parmId, FxTime time) override
    {
        return _setIntValue(value, parmId, time);
    }
    bool setBoolValue(bool value, std::uint32_t parmId, FxTime time) override
    {
        return _setBoolValue(value, parmId, time);
    }
    bool setRGBColor(double red, double green, double blue, std::uint32_t parmId, FxTime time) override
    {
        return _setRedValue(red, green, blue, parmId, time);
    }
    bool setRGBAColor(double red, double green, double blue, double alpha, std::uint32_t parmId,
                      FxTime time) override
    {
        return _setRedValue(red, green, blue, alpha, parmId, time);
    }
    /// The inverse of getXYValue: with absolute points on, the plug-in's
    /// fractions become positions in the bounds the getter uses, so a point
    /// set is the point read back.
    bool setXYValue(double x, double y, std::uint32_t parmId, FxTime time) override
    {
        return _setXValue(x, y, parmId, time);
    }
    bool setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId) override;
    bool setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId, FxTime time) override
    {
        return _setCustomParameterValue(data, size, parmId, time);
    }
    bool setStringValue(const char* text, std::uint32_t parmId) override
    {
        return _setStringParameterValue(text, parmId);
    }
    /// `pathID` must be 0 or the ID of a scene node of the handler's scene.
    bool setPathID(std::uint64_t pathID, std::uint32_t parmId, FxTime time) override
    {
        return _setPathID(pathID, parmId, time);
    }
    bool setLevels(double black, double white, double gamma, std::uint32_t parmId, FxTime time) override
    {
        return _setLevelsBlack(black, white, gamma, parmId, time);
    }
    bool setHistogram(double blackIn, double blackOut, double whiteIn, double whiteOut, double gamma,
                      std::int32_t channel, std::uint32_t parmId, FxTime time) override
    {
        return _setHistogramBlackIn(blackIn, blackOut, whiteIn, whiteOut, gamma, channel, parmId, time);
    }
    bool setGradientStartEnd(double startX, double startY, double endX, double endY, std::uint32_t parmId,
                             FxTime time) override;
    /// On clears channel flag 0x8000 on the gradient's type and points, off
    /// sets it.
    bool setGradientFlags(bool enabled, std::uint32_t parmId) override;

    /// Every parameter with a transaction factory, in ID order, as a
    /// transaction holding its plug-in flags and its value at `t` (what an
    /// out-of-process plug-in is sent). The caller owns them.
    std::vector<std::unique_ptr<FxParameterTransaction>> getAllParameterValuesAtTime(const CMTime& t);
    /// The point parameter whose point, as the plug-in reads it at `t`, is
    /// nearest to (x, y) (the first of equal ones); null without point
    /// parameters.
    QVChannelBase* getPointChannel(double x, double y, const CMTime& t) const;
    /// The plug-in flags of a channel, also the bits getParameterFlags keeps
    /// back (0x100 for an unlimited range, 0x20000, 0x200 when hidden).
    static std::uint32_t fxParameterFlagsForChannel(const QVChannelBase& channel);

    /// Plug-in bits onto the channel (0x8 folds a folder and is never taken
    /// back); YES without counting when nothing changes.
    bool setParameterFlags(std::uint32_t flags, std::uint32_t parmId) override;
    /// One undo group around the plug-in's changes: inside the editing
    /// application its own (the single writes then open none of their own,
    /// see suppressUpdates), else the document's; false without either.
    bool startUndoGroup(const char* name) override;
    bool endUndoGroup() override;
    /// Set while a plug-in's undo group is open inside the editing
    /// application.
    bool suppressUpdates() const { return _suppressChannelChanges; }
    /// The editing application's brackets around one channel change
    /// (nothing stand-alone): each change is its own undoable action there
    /// unless an undo group is open.
    void preChannelChange(QVChannelBase* channel, bool flagsOnly);
    void postChannelChange(QVChannelBase* channel, bool flagsOnly);
    /// The label controller an inspector draws a misbehaving plug-in's
    /// folder with (RBEffectWarningController).
    static constexpr const char* kEffectWarningControllerClassName = "RBEffectWarningController";
    /// Hides and disables every channel (a plug-in that misbehaves), and
    /// gives the base folder the effect-warning label controller.
    void softDisableAllChannels();
    /// Cancels the scene's renders, running ones too (main thread only;
    /// nothing elsewhere or without a scene or render manager).
    void abortAndWait();
    /// The write counter of custom-parameter actions.
    void actionStarted()
    {
        _startActionCalled = true;
        _numWriteActions = 0;
    }
    void actionEnded()
    {
        _startActionCalled = false;
        _numWriteActions = 0;
    }
    int numWriteActions() const { return _numWriteActions; }
    /// The warning logged for a refused setter, once per handler.
    static const char* parameterSettingWarning();

    /// Set while the plug-in renders on the calling thread (it may ask for
    /// images then): kept in the thread's top render context, so renders on
    /// other threads do not see it.
    void setIsRendering(bool on) { _threadContextManager.setIsRendering(on); }
    bool isRendering() const { return _threadContextManager.isRendering(); }
    /// The render contexts of the threads that call back into this handler.
    QVExtendaRenderContextManager* contextManager() { return &_threadContextManager; }
    /// A copy of the render state of the calling thread's render context
    /// (a default state outside renders).
    QVRenderState getTempContextRenderState();

    /// After the folder was copied: records the host channels found by ID
    /// in `folder` (children of it) and makes it the current folder. With
    /// the handler of the copied instance, also each of its parameters: the
    /// channel at the same place (by the IDs from the base folder down) in
    /// `folder`, so that the copy reaches every parameter the source does.
    /// A `skip` of 0 or more first copies the source folder's channels past
    /// its first `skip` into `folder` (those whose IDs it does not hold).
    void rebind(QVChannelFolder* folder, const QVExtendaParameterHandler* source = nullptr, int skip = -1);

private:
    // The implementations behind the plug-in's calls above.
    bool _setFloatValue(double value, std::uint32_t parmId, FxTime time);
    bool _getFloatValue(double* value, std::uint32_t parmId, FxTime time);
    bool _setIntValue(std::int32_t value, std::uint32_t parmId, FxTime time);
    bool _setBoolValue(bool value, std::uint32_t parmId, FxTime time);
    bool _setRedValue(double red, double green, double blue, std::uint32_t parmId, FxTime time);
    bool _setRedValue(double red, double green, double blue, double alpha, std::uint32_t parmId, FxTime time);
    bool _setXValue(double x, double y, std::uint32_t parmId, FxTime time);
    bool _setCustomParameterValue(const void* data, std::uint32_t size, std::uint32_t parmId, FxTime time);
    bool _setStringParameterValue(const char* text, std::uint32_t parmId);
    bool _setPathID(std::uint64_t pathID, std::uint32_t parmId, FxTime time);
    bool _setLevelsBlack(double black, double white, double gamma, std::uint32_t parmId, FxTime time);
    bool _setHistogramBlackIn(double blackIn, double blackOut, double whiteIn, double whiteOut, double gamma,
                              std::int32_t channel, std::uint32_t parmId, FxTime time);
    bool _getIntValue(std::int32_t* value, std::uint32_t parmId, FxTime time);
    bool _getBoolValue(bool* value, std::uint32_t parmId, FxTime time);
    bool _getRedValue(double* red, double* green, double* blue, std::uint32_t parmId, FxTime time);
    bool _getRedValue(double* red, double* green, double* blue, double* alpha, std::uint32_t parmId, FxTime time);
    bool _getXValue(double* x, double* y, std::uint32_t parmId, FxTime time);
    bool _getStringParameterValue(char* text, std::uint32_t capacity, std::uint32_t parmId, FxTime time);
    bool _getFontName(char* fontName, std::uint32_t capacity, std::uint32_t parmId, FxTime time);
    bool _getCustomParameterValue(void* data, std::uint32_t capacity, std::uint32_t* size,
                                  std::uint32_t parmId, FxTime time);
    bool _getPathID(std::uint64_t* pathID, std::uint32_t parmId, FxTime time);
    bool _getLevelsBlack(double* black, double* white, double* gamma, std::uint32_t parmId, FxTime time);
    bool _getHistogramBlackIn(double* blackIn, double* blackOut, double* whiteIn, double* whiteOut,
                              double* gamma, std::int32_t channel, std::uint32_t parmId, FxTime time);
    bool _getGradientSamples(void* samples, std::uint32_t numSamples, std::uint32_t depth,
                             std::uint32_t parmId, FxTime time);

    struct ChannelRef;
    struct ChannelMap;

    void record(std::uint32_t id, QVChannelBase* channel);
    /// Makes `next` the map readers take (after building its index).
    void publish(std::shared_ptr<ChannelMap> next);
    std::shared_ptr<const ChannelMap> snapshot() const { return _channelMap.load(std::memory_order_acquire); }
    /// The value channel of a parameter: the one the map holds, else the one
    /// under the base folder; null when neither is a value channel.
    const QVChannel* valueChannelIn(const ChannelMap& map, std::uint32_t id) const;
    /// Calls read with the parameter's value channel and the time `at`
    /// gives, the channel map held and the hosted effect read-locked before
    /// `at` is asked (a plug-in time is converted on the host's timeline
    /// under the lock the read holds); false when there is no such channel.
    template <class At, class Read>
    bool readValueChannel(std::uint32_t id, At&& at, Read&& read) const;
    /// getXValue with the time `at` gives, converted under the read lock.
    template <class At>
    bool readPoint(double* x, double* y, std::uint32_t id, At&& at) const;
    /// Common steps after validation: ID check, the channel made by `make`
    /// in the current folder, always-save, reset, flags, dynamic-parameter
    /// placement, map and factory entries.
    /// A custom parameter of a plug-in loaded into this process cannot be
    /// published: channel flag 0x1000000000.
    void barPublishingUnlessService(std::uint32_t parmId);
    bool declare(std::uint32_t parmId, std::uint32_t flags, TransactionFactory factory, bool keyframableFromBit0,
                 bool alwaysSave, QVChannelBase* (*make)(void* context, QVChannelFolder* folder), void* context,
                 bool resetToDefault = true);
    bool addButton(const char* name, std::uint32_t parmId, const char* selector, std::uint32_t flags, bool help);
    void enter(std::uint32_t id, QVChannelBase* channel);
    /// Takes `ref`'s channel (already out of `next` under its own ID) out of
    /// its folder, with the entries of the channels inside it; it is deleted
    /// once no published copy of the map holds it.
    void retire(ChannelMap& next, const std::shared_ptr<ChannelRef>& ref);
    void removeHiddenParameters();
    void reAddHiddenParameters();

    std::vector<QVChannelFolder*> _folderStack;
    QVChannelFolder* _baseChannel = nullptr;
    std::vector<QVChannelBlindData*> _customParameterList;
    bool _suppressChannelChanges = false;
    /// Lets work posted to the main loop find out that the handler is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    /// Written on the main thread only; readers load it.
    std::atomic<std::shared_ptr<const ChannelMap>> _channelMap;
    std::map<std::uint32_t, TransactionFactory> _paramCreationMap;
    std::map<std::uint32_t, std::uint64_t> _flagMap;
    std::map<std::uint32_t, std::pair<std::uint32_t, bool>> _gradientModes;
    QVExtendaSharedBase* _base = nullptr;
    bool _postAddParameters = false;
    bool _hasPointParam = false;
    bool _hasPathParameters = false;
    bool _isNewGradientColorize = false;
    bool _colorCorrection = false;
    bool _rationalTime = false;
    bool _showedParameterSettingWarning = false;
    bool _startActionCalled = false;
    int _numWriteActions = 0;
    QVDocument* _document = nullptr;
    QVExtendaRenderContextManager _threadContextManager;
    std::atomic<bool> _appTerminating{false};
    std::once_flag _rendererOnce;
    std::unique_ptr<GLRenderer> _renderer;

    /// The channel under `parmId` that a value setter may write, or null
    /// (refused or unknown); counts the write in a custom-parameter action
    /// when `counts`.
    QVChannelBase* channelToSet(std::uint32_t parmId, bool counts = true);
    /// The undo record of a channel about to change (not for channels with
    /// channel flag 0x8).
    void recordUndo(QVChannelBase* channel);
    /// The plug-in bounds the point getter and setter use.
    void pointBounds(double& width, double& height) const;
};

/// The handler of plug-ins of the version-4 interface: it also answers the
/// version-4 creation and retrieval protocols (font menus, push and help
/// buttons, the font-name getter). The plug-in instance makes one for such
/// plug-ins (in-house ones and those of an extension service), a plain
/// handler for the others.
class QV_EXPORT QVExtendaParameterHandler_v4 final : public QVExtendaParameterHandler {
public:
    using QVExtendaParameterHandler::QVExtendaParameterHandler;

    void* interfaceForProtocol(const char* name) override
    {
        return qvExtendaInterface<
            FxParameterCreationAPI, FxParameterCreationAPI_v2, FxParameterCreationAPI_v3, FxParameterCreationAPI_v4,
            FxOptionalParameterCreationAPI, FxParameterAPIPrivate, FxParameterRetrievalAPI, FxParameterRetrievalAPI_v2,
            FxParameterRetrievalAPI_v3, FxParameterRetrievalAPI_v4, FxParameterRetrievalAPI_v5,
            FxParameterRetrievalAPIPrivate, FxOptionalParameterRetrievalAPI, FxOptionalParameterRetrievalAPI_v2,
            FxParameterSettingAPI, FxParameterSettingAPI_v2, FxParameterSettingAPI_v3, FxParameterSettingAPI_v4,
            FxParameterSettingAPIPrivate, FxOptionalParameterSettingAPI, FxOptionalParameterSettingAPI_v2,
            FxRenderNotificationAPI, FxUndoAPI, FxMixingAPI>(this, name);
    }
};
