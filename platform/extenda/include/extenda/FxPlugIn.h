#pragma once

// The plug-in side of the effects interface: the bases a plug-in's classes
// derive from, and the capability bits by which a class announces the
// optional methods it implements (the host calls an optional method only
// when its bit is set; the base's version is never relied on).

#include <extenda/FxAPI.h>

#include <cstdint>

/// Optional methods, one bit each.
enum FxCapability : std::uint64_t {
    kFxCapability_DynamicProperties = 1ull << 0,    ///< dynamicProperties
    kFxCapability_FinishInitialSetup = 1ull << 1,   ///< finishInitialSetup
    kFxCapability_ParameterChanged = 1ull << 2,     ///< parameterChanged
    kFxCapability_OSCIsPublishable = 1ull << 3,     ///< oscIsPublishable
    kFxCapability_PushButtons = 1ull << 4,          ///< pushButton
    kFxCapability_DestroyAllWindows = 1ull << 5,    ///< destroyAllWindows
    kFxCapability_EdgeMode = 1ull << 6,             ///< getEdgeMode
    kFxCapability_FilteredEdges = 1ull << 7,        ///< filteredEdges
    kFxCapability_BlendOptions = 1ull << 8,         ///< getBlendOptions
    kFxCapability_FrameSetup = 1ull << 9,           ///< frameSetup
    kFxCapability_FrameCleanup = 1ull << 10,        ///< frameCleanup
    kFxCapability_ThreadState = 1ull << 11,         ///< setupPluginStateForThread / removePluginStateForThread
    kFxCapability_Scheduling = 1ull << 12,          ///< numberOfFramesToSchedule / schedule
    kFxCapability_OutputSize = 1ull << 13,          ///< getOutputSize
    kFxCapability_CustomParameterView = 1ull << 14, ///< createViewForParm (FxCustomParameterViewHost)
    kFxCapability_CustomParameterViewHUD = 1ull << 15, ///< newViewForCustomParm (FxCustomParameterViewHUDHost)
    kFxCapability_PushButtonSelectors = 1ull << 16,    ///< addPushButtonSelector
    // Onscreen controls.
    kFxCapability_OSCMouseEntered = 1ull << 17,   ///< mouseEnteredWithPosition
    kFxCapability_OSCMouseMoved = 1ull << 18,     ///< mouseMovedWithPosition
    kFxCapability_OSCMouseExited = 1ull << 19,    ///< mouseExitedWithPosition
    kFxCapability_OnScreenControl_v3 = 1ull << 20, ///< derives from FxOnScreenControl_v3
    kFxCapability_InitGradientWithHeight = 1ull << 21, ///< initKOLGradientWithHeight
    kFxCapability_FilterScheduling = 1ull << 22, ///< numberOfFramesToScheduleForRender / scheduleFramesForRender
};

/// Where a custom parameter's view draws: the view's own coordinates, in
/// points, x to the right and y down from its top-left corner; colour
/// components from 0 to 1. The host clips to the view.
class FxCustomViewCanvas {
public:
    virtual void fillRect(double x, double y, double width, double height, double red, double green, double blue,
                          double alpha) = 0;
    /// The outline of the rectangle, `lineWidth` wide.
    virtual void strokeRect(double x, double y, double width, double height, double lineWidth, double red,
                            double green, double blue, double alpha) = 0;

protected:
    ~FxCustomViewCanvas() = default;
};

/// A plug-in's own interface for one of its custom parameters: the host
/// embeds it in the parameter's inspector row, as large as it says, draws it
/// whenever the row draws, hands it the mouse presses made in it, and
/// destroys it with the row. Points are in the view's own coordinates (as
/// the canvas's). A view edits its parameters through the host's APIs,
/// bracketing each edit with FxCustomParameterActionAPI's startAction and
/// endAction.
class FxCustomParameterView {
public:
    virtual ~FxCustomParameterView() = default;
    virtual double width() const = 0;
    virtual double height() const = 0;
    /// Draws the view (nothing by default).
    virtual void draw(FxCustomViewCanvas& canvas) { (void)canvas; }
    /// The mouse went down at (x, y) in the view: true when the view takes
    /// the press (it then gets the drags and the release).
    virtual bool mouseDown(double x, double y) { return (void)x, (void)y, false; }
    virtual void mouseDragged(double x, double y) { (void)x, (void)y; }
    virtual void mouseUp(double x, double y) { (void)x, (void)y; }
};

/// Where a plug-in writes its properties ("PixelIndependent", ...).
class FxPropertySink {
public:
    virtual void setBool(const char* key, bool value) = 0;
    virtual void setNumber(const char* key, double value) = 0;

protected:
    ~FxPropertySink() = default;
};

/// What every plug-in object is. It is created with the host's API manager
/// (kept for its whole life) and destroyed through its class entry.
class FxPlugIn {
public:
    explicit FxPlugIn(const ADNAPIAccessing* apiManager) : _apiManager(apiManager) {}
    FxPlugIn(const FxPlugIn&) = delete;
    FxPlugIn& operator=(const FxPlugIn&) = delete;
    virtual ~FxPlugIn() = default;

    const ADNAPIAccessing* apiManager() const { return _apiManager; }
    /// The optional methods this object implements (FxCapability bits).
    virtual std::uint64_t capabilities() const { return 0; }

    /// Declares the parameters through FxParameterCreationAPI*; false when
    /// it could not.
    virtual bool addParameters() { return true; }
    /// The static properties.
    virtual bool properties(FxPropertySink& sink) const
    {
        (void)sink;
        return true;
    }
    virtual bool variesOverTime() const { return false; }

    // Optional methods (announced by capabilities()).
    virtual bool dynamicProperties(FxPropertySink& sink, FxTime time, FxError* error) const
    {
        (void)sink, (void)time, (void)error;
        return false;
    }
    /// Finishes the set-up once the host has made the parameters; false,
    /// with the reason in `error`, when it could not.
    virtual bool finishInitialSetup(FxError* error)
    {
        (void)error;
        return true;
    }
    /// The action name the host keeps for push button `parmId`.
    virtual void addPushButtonSelector(const char* selectorName, std::uint32_t parmId)
    {
        (void)selectorName, (void)parmId;
    }
    virtual bool parameterChanged(std::uint32_t parmId) { return (void)parmId, false; }
    virtual bool oscIsPublishable() const { return false; }
    virtual void pushButton(std::uint32_t parmId) { (void)parmId; }
    virtual void destroyAllWindows() {}
    /// A gradient generator new in a scene learns its generator's height
    /// (kFxCapability_InitGradientWithHeight).
    virtual void initKOLGradientWithHeight(double height) { (void)height; }
    /// The view of custom parameter `parmId` for the inspector (the host
    /// owns it); null for none.
    virtual FxCustomParameterView* createViewForParm(std::uint32_t parmId) { return (void)parmId, nullptr; }
    /// The same for hosts that also show it in a HUD (`isHUD`).
    virtual FxCustomParameterView* newViewForCustomParm(std::uint32_t parmId, bool isHUD)
    {
        (void)parmId, (void)isHUD;
        return nullptr;
    }
    /// How many frames of image parameter `parmId` the render at
    /// `renderTime` will read (kFxCapability_Scheduling).
    virtual std::uint32_t numberOfFramesToScheduleAtRenderTime(FxTime renderTime, std::uint32_t parmId)
    {
        (void)renderTime, (void)parmId;
        return 0;
    }
    /// Writes those `count` times into `frames` (each entry holds the render
    /// time when called); false when it cannot say.
    virtual bool schedule(std::uint32_t count, FxTime* frames, std::uint32_t parmId, FxTime renderTime)
    {
        (void)count, (void)frames, (void)parmId, (void)renderTime;
        return false;
    }
    /// The state of one render on the calling thread, made before the
    /// render's frame set-up: its time (kFxCapability_ThreadState). It lasts
    /// until removePluginStateForThread on the same thread, which follows
    /// every set-up, also when the render fails. Renders on other threads
    /// keep states of their own meanwhile. The host sends these to
    /// out-of-process filters only (in plexa-fxhost they arrive, as every
    /// call, on its one serving thread, for the host thread the process
    /// keeps the state of); false when the state cannot be made.
    virtual bool setupPluginStateForThread(FxTime renderTime)
    {
        (void)renderTime;
        return true;
    }
    /// Removes the calling thread's render state.
    virtual void removePluginStateForThread() {}
    /// How many frames of its input the render at `renderTime` will read
    /// (kFxCapability_FilterScheduling).
    virtual std::uint32_t numberOfFramesToScheduleForRender(FxTime renderTime)
    {
        (void)renderTime;
        return 0;
    }
    /// Writes those `count` input times into `frames` (each entry holds the
    /// render time when called); false when it cannot say.
    virtual bool scheduleFramesForRender(std::uint32_t count, FxTime* frames, FxTime renderTime)
    {
        (void)count, (void)frames, (void)renderTime;
        return false;
    }

private:
    const ADNAPIAccessing* _apiManager;
};

/// A filter: one input image, one output image.
class FxFilter : public FxPlugIn {
public:
    using FxPlugIn::FxPlugIn;
    virtual bool getOutputWidth(std::uint32_t* width, std::uint32_t* height, const FxImage* input,
                                const FxRenderInfo& info)
    {
        (void)width, (void)height, (void)input, (void)info;
        return false;
    }
    /// How the filter's output is to be blended over what lies behind it at
    /// `time` (kFxCapability_BlendOptions); null for the ordinary blend. The
    /// object stays the plug-in's.
    virtual const FxBlendOptions* getBlendOptionsAtTime(FxTime time)
    {
        (void)time;
        return nullptr;
    }
    virtual bool frameSetup(const FxRenderInfo& info, const FxImageInfo& inputInfo, bool* hardware, bool* software)
    {
        (void)info, (void)inputInfo;
        *hardware = false;
        *software = true;
        return true;
    }
    virtual bool renderOutput(FxImage* output, const FxImage* input, const FxRenderInfo& info) = 0;
    virtual bool frameCleanup() { return true; }
    /// Whether the plug-in's output has filtered edges for the render
    /// (kFxCapability_FilteredEdges).
    virtual bool filteredEdges(const FxRenderInfo& info)
    {
        (void)info;
        return false;
    }
    /// How the edges of its input are to be sampled: 1 asks for clamped
    /// edges (kFxCapability_EdgeMode).
    virtual std::int32_t getEdgeMode(const FxRenderInfo& info)
    {
        (void)info;
        return 0;
    }
};

/// A generator: an output image, no input.
class FxGenerator : public FxPlugIn {
public:
    using FxPlugIn::FxPlugIn;
    virtual bool frameSetup(const FxRenderInfo& info, bool* hardware, bool* software)
    {
        (void)info;
        *hardware = false;
        *software = true;
        return true;
    }
    virtual bool renderOutput(FxImage* output, const FxRenderInfo& info) = 0;
    virtual bool frameCleanup() { return true; }
};

/// Mouse and key event modifiers an onscreen control receives.
enum FxModifierKeys : std::uint32_t {
    kFxModifierKey_SHIFT = 1u << 0,
    kFxModifierKey_CONTROL = 1u << 1,
    kFxModifierKey_OPTION = 1u << 2,
    kFxModifierKey_COMMAND = 1u << 3,
    kFxModifierKey_CAPS_LOCK = 1u << 4,
};

/// Coordinate spaces of onscreen controls: what they draw in, the event
/// positions they receive, and the spaces of point conversion.
enum FxDrawingCoordinates : std::int32_t {
    kFxDrawingCoordinates_SCREEN = 0,        ///< pixels of the canvas view
    kFxDrawingCoordinates_CANVAS = 1,        ///< the canvas (document) space
    kFxDrawingCoordinates_OBJECT = 2,        ///< the object's plane, 0.5 at the object's origin
    kFxDrawingCoordinates_OBJECT_BOUNDS = 3, ///< the object's plane, 0 to 1 across its bounds
};

/// An onscreen control: draws over the canvas and takes its events, for the
/// plug-ins named by its bundle entry's "supportedPlugins". The host makes
/// it with the API manager of the plug-in instance it serves, so the
/// instance's parameters are read and set through the usual protocols; the
/// onscreen-control protocols (FxOnScreenControlAPI and its versions) are
/// registered there only while the host is inside one of the calls below.
///
/// Times are frame numbers here (the `time` forms); a control that derives
/// from FxOnScreenControl_v3 receives FxTime values instead. Part numbers
/// are the names the control loads (glLoadName) while it draws: the host
/// picks by them and hands the part under the pointer back as `activePart`.
/// Drawing happens with the canvas's GL context current and the model-view
/// matrix set for drawingCoordinates.
class FxOnScreenControl : public FxPlugIn {
public:
    using FxPlugIn::FxPlugIn;
    virtual FxDrawingCoordinates drawingCoordinates() const { return kFxDrawingCoordinates_CANVAS; }
    virtual void drawOSC(std::int32_t width, std::int32_t height, std::int32_t activePart, double time)
    {
        (void)width, (void)height, (void)activePart, (void)time;
    }
    /// `forceUpdate` asks the host to redraw the canvas afterwards.
    virtual void mouseDown(double x, double y, std::int32_t activePart, std::uint64_t modifiers, bool* forceUpdate,
                           double time)
    {
        (void)x, (void)y, (void)activePart, (void)modifiers, (void)time;
        *forceUpdate = false;
    }
    virtual void mouseDragged(double x, double y, std::int32_t activePart, std::uint64_t modifiers,
                              bool* forceUpdate, double time)
    {
        mouseDown(x, y, activePart, modifiers, forceUpdate, time);
    }
    virtual void mouseUp(double x, double y, std::int32_t activePart, std::uint64_t modifiers, bool* forceUpdate,
                         double time)
    {
        mouseDown(x, y, activePart, modifiers, forceUpdate, time);
    }
    /// `didHandle` says whether the key was the control's.
    virtual void keyDown(double x, double y, std::uint16_t keyPressed, std::uint64_t modifiers, bool* forceUpdate,
                         bool* didHandle, double time)
    {
        (void)x, (void)y, (void)keyPressed, (void)modifiers, (void)time;
        *forceUpdate = false;
        *didHandle = false;
    }
    virtual void keyUp(double x, double y, std::uint16_t keyPressed, std::uint64_t modifiers, bool* forceUpdate,
                       bool* didHandle, double time)
    {
        keyDown(x, y, keyPressed, modifiers, forceUpdate, didHandle, time);
    }
    // Optional (kFxCapability_OSCMouseEntered, _OSCMouseMoved, _OSCMouseExited).
    virtual void mouseEnteredWithPosition(double x, double y, std::uint64_t modifiers, bool* forceUpdate,
                                          double time)
    {
        (void)x, (void)y, (void)modifiers, (void)time;
        *forceUpdate = false;
    }
    virtual void mouseMovedWithPosition(double x, double y, std::int32_t activePart, std::uint64_t modifiers,
                                        bool* forceUpdate, double time)
    {
        (void)x, (void)y, (void)activePart, (void)modifiers, (void)time;
        *forceUpdate = false;
    }
    virtual void mouseExitedWithPosition(double x, double y, std::uint64_t modifiers, bool* forceUpdate,
                                         double time)
    {
        (void)x, (void)y, (void)modifiers, (void)time;
        *forceUpdate = false;
    }
};

/// An onscreen control on the third generation's times: every call carries
/// an FxTime (a frame number, or a rational time for an instance on rational
/// time), named `atFxTime`. The class announces itself with
/// kFxCapability_OnScreenControl_v3, which the host reads before it calls
/// any of these forms; the frame-time forms are then never called.
class FxOnScreenControl_v3 : public FxOnScreenControl {
public:
    using FxOnScreenControl::FxOnScreenControl;
    using FxOnScreenControl::drawOSC;
    using FxOnScreenControl::keyDown;
    using FxOnScreenControl::keyUp;
    using FxOnScreenControl::mouseDown;
    using FxOnScreenControl::mouseDragged;
    using FxOnScreenControl::mouseEnteredWithPosition;
    using FxOnScreenControl::mouseExitedWithPosition;
    using FxOnScreenControl::mouseMovedWithPosition;
    using FxOnScreenControl::mouseUp;

    std::uint64_t capabilities() const override { return kFxCapability_OnScreenControl_v3; }
    virtual void drawOSC(std::int32_t width, std::int32_t height, std::int32_t activePart, FxTime atFxTime)
    {
        (void)width, (void)height, (void)activePart, (void)atFxTime;
    }
    virtual void mouseDown(double x, double y, std::int32_t activePart, std::uint64_t modifiers, bool* forceUpdate,
                           FxTime atFxTime)
    {
        (void)x, (void)y, (void)activePart, (void)modifiers, (void)atFxTime;
        *forceUpdate = false;
    }
    virtual void mouseDragged(double x, double y, std::int32_t activePart, std::uint64_t modifiers,
                              bool* forceUpdate, FxTime atFxTime)
    {
        mouseDown(x, y, activePart, modifiers, forceUpdate, atFxTime);
    }
    virtual void mouseUp(double x, double y, std::int32_t activePart, std::uint64_t modifiers, bool* forceUpdate,
                         FxTime atFxTime)
    {
        mouseDown(x, y, activePart, modifiers, forceUpdate, atFxTime);
    }
    virtual void keyDown(double x, double y, std::uint16_t keyPressed, std::uint64_t modifiers, bool* forceUpdate,
                         bool* didHandle, FxTime atFxTime)
    {
        (void)x, (void)y, (void)keyPressed, (void)modifiers, (void)atFxTime;
        *forceUpdate = false;
        *didHandle = false;
    }
    virtual void keyUp(double x, double y, std::uint16_t keyPressed, std::uint64_t modifiers, bool* forceUpdate,
                       bool* didHandle, FxTime atFxTime)
    {
        keyDown(x, y, keyPressed, modifiers, forceUpdate, didHandle, atFxTime);
    }
    virtual void mouseEnteredWithPosition(double x, double y, std::uint64_t modifiers, bool* forceUpdate,
                                          FxTime atFxTime)
    {
        (void)x, (void)y, (void)modifiers, (void)atFxTime;
        *forceUpdate = false;
    }
    virtual void mouseMovedWithPosition(double x, double y, std::int32_t activePart, std::uint64_t modifiers,
                                        bool* forceUpdate, FxTime atFxTime)
    {
        (void)x, (void)y, (void)activePart, (void)modifiers, (void)atFxTime;
        *forceUpdate = false;
    }
    virtual void mouseExitedWithPosition(double x, double y, std::uint64_t modifiers, bool* forceUpdate,
                                         FxTime atFxTime)
    {
        (void)x, (void)y, (void)modifiers, (void)atFxTime;
        *forceUpdate = false;
    }
};
