#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVExtendaBundlePlugIn.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Effects/FxFilter/QVExtendaImageConverter.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderContextManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaRenderUtilities.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/RenderEngine/QVProcessControl.h>
#include <Talvex/RenderEngine/QVRenderParams.h>
#include <Vantrix/VxAgent.h>
#include <extenda/ADNPlugInService.h>
#include <extenda/FxTypes.h>
#include <reelbase/RBPlexaEffect.h>
#include <Vantrix/VxImageSource.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWPixelFormat.h>
#include <pictora/RSNimbrel.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <cmtime/CMTime.h>
#include <kernwell/KWRenderModel.h>
#include <runtime/Bundle.h>
#include <runtime/NotificationCenter.h>
#include <Talvex/CompositorObject/QVImageElement.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaFxNimbrelImage.h>
#include <Talvex/Effects/QVEffect.h>
#include <kernwell/KWException.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <cmath>

#include <algorithm>
#include <string>

#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

QVExtendaAPIObject::~QVExtendaAPIObject() = default;

namespace {

// A shared host object made on first use. Forgetting it makes the next
// request make a new one; the old one stays for those that hold it
// (registries of live instances and renders under way keep plain pointers
// to it), so it is kept here, never freed while the process runs.
template <class T>
class SharedObject {
public:
    T& get()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_object)
            _object = std::make_unique<T>();
        return *_object;
    }
    void forget()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_object)
            _forgotten.push_back(std::move(_object));
    }

private:
    std::mutex _mutex;
    std::unique_ptr<T> _object;
    std::vector<std::unique_ptr<T>> _forgotten;
};

SharedObject<QVExtendaHostPropertiesAPI>& sharedHostProperties()
{
    static SharedObject<QVExtendaHostPropertiesAPI>* shared = new SharedObject<QVExtendaHostPropertiesAPI>;
    return *shared;
}

} // namespace

QVExtendaHostPropertiesAPI& QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI()
{
    return sharedHostProperties().get();
}

void QVExtendaHostPropertiesAPI::releaseSharedHostPropertiesAPI()
{
    sharedHostProperties().forget();
}

std::map<std::string, double> QVExtendaHostPropertiesAPI::hostProperties() const
{
    std::map<std::string, double> properties;
    for (const char* key : {"FormatsFloatRGBABitmapsAsARGB", "SupportsHiddenParameters", "SupportsDisabledParameters",
                            "SupportsGroupParameters", "NotifiesParameterChangedForGenerators",
                            "ParameterChangedUsableForAllParameters", "UpscalesFields", "UsingPlexaRendering",
                            "SupportsTemporalBitmaps", "HostVersion", "TimeBase"}) {
        double value = 0;
        if (numberProperty(key, &value))
            properties[key] = value;
    }
    return properties;
}

bool QVExtendaHostPropertiesAPI::numberProperty(const char* key, double* value) const
{
    if (!key)
        return false;
    struct Row {
        const char* key;
        double value;
    };
    static const Row rows[] = {
        {"FormatsFloatRGBABitmapsAsARGB", 0}, {"SupportsHiddenParameters", 1}, {"SupportsDisabledParameters", 1},
        {"SupportsGroupParameters", 1}, {"NotifiesParameterChangedForGenerators", 1},
        {"ParameterChangedUsableForAllParameters", 1}, {"UpscalesFields", 1}, {"UsingPlexaRendering", 1},
        {"SupportsTemporalBitmaps", 1}, {"HostVersion", static_cast<double>(kHostVersion)},
    };
    double result = 0.0;
    bool found = false;
    if (std::strcmp(key, "TimeBase") == 0) {
        result = theApp && theApp->hosted ? 1.0 : 0.0;
        found = true;
    }
    for (const Row& row : rows)
        if (!found && std::strcmp(key, row.key) == 0) {
            result = row.value;
            found = true;
        }
    if (found && value)
        *value = result;
    return found;
}

unsigned QVExtendaHostPropertiesAPI::numberListProperty(const char* key, double* values, unsigned capacity) const
{
    static const double attributes[] = {72, 73, 80, 96};
    if (!key || std::strcmp(key, "kFxHostPropertiesKey_GLContextPixelFormatAttributes") != 0)
        return 0;
    for (unsigned i = 0; values && i < capacity && i < 4; ++i)
        values[i] = attributes[i];
    return 4;
}

namespace {

/// The calling thread's render under way: its abort flag and its process
/// control (both null outside renders).
struct QVFxProgressData {
    const std::atomic<bool>* control = nullptr;
    const QVProcessControl* processControl = nullptr;
};
thread_local QVFxProgressData tProgress;

} // namespace

namespace {

SharedObject<QVExtendaProgressAPI>& sharedProgress()
{
    static SharedObject<QVExtendaProgressAPI>* shared = new SharedObject<QVExtendaProgressAPI>;
    return *shared;
}

} // namespace

QVExtendaProgressAPI& QVExtendaProgressAPI::sharedProgressAPI()
{
    // Two render threads may ask first at once: exactly one object is made.
    return sharedProgress().get();
}

void QVExtendaProgressAPI::releaseSharedProgressAPI()
{
    sharedProgress().forget();
}

void QVExtendaProgressAPI::setControl(const std::atomic<bool>* aborted)
{
    tProgress.control = aborted;
}

void QVExtendaProgressAPI::setProcessControl(const QVProcessControl* control) { tProgress.processControl = control; }

const QVProcessControl* QVExtendaProgressAPI::processControl() const { return tProgress.processControl; }

bool QVExtendaProgressAPI::userHasCancelled() const
{
    if (tProgress.processControl && tProgress.processControl->isAborted())
        return true;
    return tProgress.control && tProgress.control->load(std::memory_order_acquire);
}

ADNPlugInService* QVFxPrincipalDelegate::fxServiceProxy() const
{
    const auto* bundle = dynamic_cast<const QVExtendaBundlePlugIn*>(_plugin.getPlugIn().get());
    if (!bundle || !bundle->record().service)
        return nullptr;
    return &ADNPlugInService::forPlugIn(bundle->record());
}

ADNPlugInService* FxPrincipalAPIHandler::servicePrincipal() const
{
    ADNPlugInService* service = _delegate ? _delegate->fxServiceProxy() : nullptr;
    return service && service->state() == ADNPlugInService::kRunning ? service : nullptr;
}

std::uint32_t QVExtendaVersioningAPI::versionAtCreation() const
{
    return static_cast<std::uint32_t>(_plugin.getPluginVersionAtCreation());
}

namespace {

QVFxFilter* filterOf(QVExtendaSharedBase* plugin)
{
    return dynamic_cast<QVFxFilter*>(plugin);
}

QVDocument* documentOf(QVScene* scene)
{
    return scene ? scene->getDocument() : nullptr;
}

} // namespace

bool QVExtendaVersioningAPI::updateVersionAtCreation(std::uint32_t version)
{
    QVFxFilter* filter = filterOf(&_plugin);
    if (RBPlexaEffect* effect = _plugin.getPlexaEffect(); effect && filter)
        if (const QVChannelBase* root = filter->getRootChannel())
            // The application stores the version with the effect: it hears
            // that the filter changed.
            RBPostChannelChangedNotification(effect, root->getID());
    _plugin.setPluginVersionAtCreation(static_cast<int>(version));
    // A filter's node or the generator itself: its document is edited.
    if (const QVSceneNode* node = _plugin.getPlugInSceneNode())
        if (QVDocument* document = documentOf(node->getScene()))
            if (QVObjCDocument* window = document->getObjCDocument())
                window->updateChangeCount(rt::Document::Change::done);
    return true;
}

// --- Keyframes of the plug-in's parameters -----------------------------------------------

namespace {

bool noKeyframes(FxError* error)
{
    if (error) {
        error->code = kExtendaError_Unsupported;
        error->description = ExtendaAPIHandler::kNoKeyframesText;
    }
    return false;
}

} // namespace

bool ExtendaAPIHandler::channelCount(std::uint64_t* count, std::uint32_t, FxError* error)
{
    if (count)
        *count = 0;
    return noKeyframes(error);
}

bool ExtendaAPIHandler::keyframeCount(std::uint64_t* count, std::uint32_t, std::uint32_t, FxError* error)
{
    if (count)
        *count = 0;
    return noKeyframes(error);
}

bool ExtendaAPIHandler::keyframeInfo(FxKeyframeInfo* info, std::uint32_t, std::uint32_t, std::uint32_t,
                                     FxError* error)
{
    if (info) {
        // A plug-in on rational time owns the time its record points at:
        // that pointer is left, the rest is the empty record.
        const FxTime own = info->time;
        *info = FxKeyframeInfo{};
        if (_delegate && _delegate->usesRationalTime())
            info->time = own;
    }
    return noKeyframes(error);
}

// --- Private host calls -------------------------------------------------------------------

bool QVExtendaHostPrivateAPI::navigateToTime(FxTime time)
{
    QVFxFilter* filter = filterOf(_plugin);
    if (!filter)
        return false;
    const CMTime t = _plugin->getParameterHandler().fxTimeToMediaTime(time);
    if (CMTimeCompare(t, kCMTimeZero) < 0)
        return false;
    auto* element = dynamic_cast<QVElement*>(filter->getOwner());
    QVScene* scene = filter->getOwnerScene();
    if (!element || !scene)
        return false;
    QVDocument* document = documentOf(scene);
    if (document && document->getObjCDocument())
        document->getObjCDocument()->stopPlayBack();
    scene->setCurrentTime(t);
    if (document)
        document->postNotification(2);
    return true;
}

bool QVExtendaHostPrivateAPI::giveEffectUIFocus()
{
    QVFxFilter* filter = filterOf(_plugin);
    if (!filter || !dynamic_cast<QVElement*>(filter->getOwner()) || !filter->getOwnerScene())
        return false;
    QVScene* scene = filter->getOwnerScene();
    scene->selectObject(filter, false, false);
    if (QVDocument* document = documentOf(scene))
        document->postNotification(32);
    return true;
}

float QVExtendaHostPrivateAPI::blendingGamma()
{
    if (QVFxFilter* filter = filterOf(_plugin))
        if (const QVSceneNode* node = filter->getOwner())
            return static_cast<float>(node->getBlendingGamma());
    return KWRenderModel::getDefaultBlendingGamma();
}

bool QVExtendaHostPrivateAPI::URLForHostResourceInBundleWithIdentifier(const char* name, const char* extension,
                                                                       const char* subDirectory,
                                                                       const char* bundleIdentifier, char* path,
                                                                       std::uint32_t capacity)
{
    std::shared_ptr<rt::Bundle> bundle =
        bundleIdentifier && *bundleIdentifier ? rt::Bundle::bundleWithIdentifier(bundleIdentifier) : nullptr;
    const std::string bundlePath = bundle ? bundle->path() : std::string();
    return URLForHostResource(name, extension, subDirectory, bundlePath.empty() ? nullptr : bundlePath.c_str(), path,
                              capacity);
}

bool QVExtendaHostPrivateAPI::URLForHostResource(const char* name, const char* extension, const char* subDirectory,
                                                 const char* bundlePath, char* path, std::uint32_t capacity)
{
    if (!name || !*name)
        return false;
    const std::string file = name, sub = subDirectory ? subDirectory : "";
    // The plug-in names a resource, never a place outside a bundle's
    // resources.
    if (file.find('/') != std::string::npos || file.find("..") != std::string::npos ||
        sub.find("..") != std::string::npos || (!sub.empty() && sub.front() == '/'))
        return false;
    std::shared_ptr<rt::Bundle> bundle;
    if (bundlePath)
        bundle = rt::Bundle::open(bundlePath);
    else {
        bundle = rt::Bundle::mainBundle();
        if (!bundle && theApp)
            bundle = theApp->frameworkBundle;
    }
    if (!bundle)
        return false;
    const std::string found = bundle->pathForResource(file, extension ? extension : "", sub);
    if (found.empty())
        return false;
    fxCopyText(found.data(), found.size(), path, capacity);
    return true;
}

// --- Appearance ------------------------------------------------------------------------------

namespace {

const QVFxAppearanceAPI::ColorLookUp& themeColors()
{
    // No theme colour is offered to plug-ins.
    static const QVFxAppearanceAPI::ColorLookUp colors;
    return colors;
}

const QVFxAppearanceAPI::LookUp& themeFonts()
{
    // The header ID gives the label attributes, as plug-ins have always
    // been shown them.
    static const QVFxAppearanceAPI::LookUp fonts = {
        {kFxHeaderTextAttributes, {&ContextSpecificAdditions::labelTextAttributes}},
        {kFxSelectedLabelTextAttributes, {&ContextSpecificAdditions::selectedLabelTextAttributes}},
        {kFxItalicizedLabelTextAttributes, {&ContextSpecificAdditions::italicizedLabelTextAttributes}},
    };
    return fonts;
}

} // namespace

QVFxAppearanceAPI::QVFxAppearanceAPI() : _colorLookUp(themeColors()), _fontDictLookUp(themeFonts()) {}

bool QVFxAppearanceAPI::getThemeColor(double* red, double* green, double* blue, double* alpha,
                                      std::uint32_t colorID)
{
    const auto found = _colorLookUp.find(colorID);
    if (found == _colorLookUp.end() || !found->second)
        return false;
    double r = 0, g = 0, b = 0, a = 0;
    found->second(&r, &g, &b, &a);
    for (auto [to, value] : {std::pair{red, r}, std::pair{green, g}, std::pair{blue, b}, std::pair{alpha, a}})
        if (to)
            *to = value;
    return true;
}

bool QVFxAppearanceAPI::getThemeFontDictionary(FxTextAttributes* attributes, std::uint32_t fontID)
{
    const auto found = _fontDictLookUp.find(fontID);
    if (found == _fontDictLookUp.end() || !found->second._sel)
        return false;
    if (!attributes)
        return true;
    const QVTextAttributeSet set = found->second._sel();
    const ui::TextAttributes drawn = set.textAttributes();
    FxTextAttributes out{};
    const std::size_t size = std::min<std::size_t>(drawn.font.family.size(), sizeof out.fontFamily - 1);
    drawn.font.family.copy(out.fontFamily, size);
    out.fontFamily[size] = '\0';
    out.fontSize = drawn.font.size;
    out.fontWeight = drawn.font.weight;
    out.italic = drawn.font.italic;
    out.red = drawn.color.red;
    out.green = drawn.color.green;
    out.blue = drawn.color.blue;
    out.alpha = drawn.color.alpha;
    out.kern = drawn.kern;
    *attributes = out;
    return true;
}

// --- Custom-parameter actions ---------------------------------------------------------------

QVExtendaParameterHandler* QVExtendaCustomParameterActionAPI::_parmHandler() const
{
    return _plugin ? &_plugin->getParameterHandler() : nullptr;
}

QVExtendaTemporalImageHandler* QVExtendaCustomParameterActionAPI::_tempHandler() const
{
    return _plugin ? _plugin->getTemporalImageHandler() : nullptr;
}

void QVExtendaCustomParameterActionAPI::startAction()
{
    QVExtendaParameterHandler* h = _parmHandler();
    if (!h)
        return;
    // The view's edits reach a plug-in that may live in its own process.
    _plugin->restartPluginXPCIfNecessary();
    h->actionStarted();
}

void QVExtendaCustomParameterActionAPI::endAction()
{
    QVExtendaParameterHandler* h = _parmHandler();
    if (!h)
        return;
    if (h->numWriteActions() > 0)
        h->sendUpdateEvent();
    _plugin->restartPluginXPCIfNecessary();
    h->actionEnded();
}

CMTime QVExtendaCustomParameterActionAPI::currentMediaTime() const
{
    QVExtendaParameterHandler* h = _parmHandler();
    QVScene* scene = h ? h->scene() : nullptr;
    if (!scene)
        return kCMTimeZero;
    CMTime now = scene->getCurrentTime();
    RBPlexaEffect* effect = _plugin->getPlexaEffect();
    const RBPlexaEffectLock lock(effect, false);
    if (effect) {
        const RBEffectController* controller = effect->effectController();
        now = effect->plexaTimeFromComponentTime(controller ? controller->currentMediaTime() : kCMTimeZero);
    }
    return now;
}

double QVExtendaCustomParameterActionAPI::currentTime()
{
    QVExtendaParameterHandler* h = _parmHandler();
    QVScene* scene = h ? h->scene() : nullptr;
    return scene ? h->mediaTimeToFrame(currentMediaTime()) : 0.0;
}

void QVExtendaCustomParameterActionAPI::documentBounds(double* x, double* y, double* width, double* height)
{
    for (double* out : {x, y, width, height})
        if (out)
            *out = 0.0;
}

void QVExtendaCustomParameterActionAPI::currentFxTime(FxTime* time)
{
    if (!time)
        return;
    QVExtendaParameterHandler* h = _parmHandler();
    const CMTime now = currentMediaTime();
    if (h && h->usesRationalTime()) {
        // The caller's value points at its own CMTime: that is written (a
        // hosted plug-in's times are the host component's).
        RBPlexaEffect* effect = _plugin->getPlexaEffect();
        if (time->time)
            *const_cast<CMTime*>(time->time) = effect ? effect->componentTimeFromPlexaTime(now) : now;
        return;
    }
    time->frame = h ? h->mediaTimeToFrame(now) : 0.0;
}

QVExtendaTemporalImageHandler::QVExtendaTemporalImageHandler(QVExtendaSharedBase* plugin) : _plugin(plugin)
{
    addGlobalObserver();
}

QVExtendaTemporalImageHandler::~QVExtendaTemporalImageHandler() { removeGlobalObserver(); }

void QVExtendaTemporalImageHandler::clearImageList()
{
    if (std::vector<std::shared_ptr<KWImage>>* images = _threadContextManager.getImageList())
        while (!images->empty())
            images->pop_back();
}

namespace {

/// What the application posts as it ends (ui::Application::kWillTerminate;
/// the engine does not include the interface kits).
constexpr const char* kApplicationWillTerminate = "ui::Application::WillTerminate";

} // namespace

void QVExtendaTemporalImageHandler::addGlobalObserver()
{
    std::shared_ptr<std::atomic<bool>> terminating = _appTerminating;
    _terminationObserver = rt::NotificationCenter::defaultCenter().addObserver(
        kApplicationWillTerminate, nullptr,
        [terminating](const rt::Notification&) { terminating->store(true, std::memory_order_release); });
}

void QVExtendaTemporalImageHandler::removeGlobalObserver()
{
    rt::NotificationCenter::defaultCenter().removeObserver(_terminationObserver);
    _terminationObserver = 0;
}

namespace {

template <class Image>
bool retrieveAs(QVExtendaTemporalImageHandler& handler, Image** out, const FxRenderInfo& info, FxTime time,
                KWImageType type, bool useSource)
{
    if (!out)
        return false;
    *out = nullptr;
    FxImage* image = nullptr;
    const bool result = handler.retrieveInput(&image, info, time, type, useSource);
    *out = dynamic_cast<Image*>(image);
    return result;
}

/// A context a host call pushes for itself (outside a render) goes with the
/// call.
/// Saves the calling thread's GL matrix mode and blending switch, when a GL
/// context is current, and restores them at the end of the scope.
class KeepMatrixModeAndBlending {
public:
    KeepMatrixModeAndBlending() : _active(Rasterine::currentContext() != nullptr)
    {
        if (!_active)
            return;
        Rasterine::GL gl;
        gl.getIntegerv(Rasterine::GLenums::kMatrixMode, &_matrixMode);
        _blending = gl.isEnabled(Rasterine::GLenums::kBlend) != 0;
    }
    ~KeepMatrixModeAndBlending()
    {
        if (!_active || !Rasterine::currentContext())
            return;
        Rasterine::GL gl;
        gl.matrixMode(unsigned(_matrixMode));
        if (_blending)
            gl.enable(Rasterine::GLenums::kBlend);
        else
            gl.disable(Rasterine::GLenums::kBlend);
    }
    KeepMatrixModeAndBlending(const KeepMatrixModeAndBlending&) = delete;
    KeepMatrixModeAndBlending& operator=(const KeepMatrixModeAndBlending&) = delete;

private:
    bool _active;
    int _matrixMode = int(Rasterine::GLenums::kModelview);
    bool _blending = false;
};

struct PopUnlessRendering {
    QVExtendaRenderContextManager& contexts;
    ~PopUnlessRendering()
    {
        if (!contexts.isRendering())
            contexts.popContext();
    }
};

} // namespace

bool QVExtendaTemporalImageHandler::getInputBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time)
{
    return retrieveAs(*this, bitmap, info, time, kImageTypeBitmap, false);
}

bool QVExtendaTemporalImageHandler::getInputTexture(FxTexture** texture, const FxRenderInfo& info, FxTime time)
{
    return retrieveAs(*this, texture, info, time, kImageTypeTexture, false);
}

bool QVExtendaTemporalImageHandler::getSourceBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time)
{
    return retrieveAs(*this, bitmap, info, time, kImageTypeBitmap, true);
}

bool QVExtendaTemporalImageHandler::getSourceTexture(FxTexture** texture, const FxRenderInfo& info, FxTime time)
{
    return retrieveAs(*this, texture, info, time, kImageTypeTexture, true);
}

bool QVExtendaTemporalImageHandler::retrieveInput(FxImage** image, const FxRenderInfo& info, FxTime time,
                                                  KWImageType type, bool useSource)
{
    // No picture is handed out while the application is closing, nor to a caller without a place for it.
    if (!image || _appTerminating->load(std::memory_order_acquire))
        return false;
    *image = nullptr;
    if (!_plugin)
        return false;
    // The plug-in's time in the media's.
    QVExtendaParameterHandler& handler = _plugin->getParameterHandler();
    // The retrieval renders with the parameter handler's scene renderer.
    if (!handler.setupRenderer())
        return false;
    // The input's own drawing may go through the calling thread's GL
    // context (an image graph drawn by GL, a texture made): the caller's
    // matrix mode and blending come back whatever the outcome.
    const KeepMatrixModeAndBlending keepGL;
    const CMTime t = handler.fxTimeToMediaTime(time);
    // Outside a scene there is nothing to retrieve, which is no failure.
    if (!handler.scene())
        return true;
    QVSceneNode* node = _plugin->getPlugInSceneNode();
    if (!node)
        return false;
    // A context the call pushes for itself (outside a render) goes with it.
    const PopUnlessRendering pop{_threadContextManager};
    // The thread's parameters are copied: what a retrieval sets up for
    // itself (its time, its process control) must not stay in the context
    // for the plug-in's later calls.
    VxAgent* contextAgent = _threadContextManager.getAgent(*_plugin);
    QVRenderParams* contextParams = _threadContextManager.getRenderParams(*_plugin);
    if (!contextAgent || !contextParams)
        return false;
    QVRenderParams params(*contextParams);
    const KWColorSpaceHandle space = _plugin->getDesiredColorSpace(t, params.getWorkingColorSpace());
    VxAgent agent(*contextAgent);
    VxAgentRequestedColorSpaceSentry colorSpace(agent, space);
    // The parameters are set up for retrieving the node's picture at that time.
    QVExtendaSharedBase::setupRenderParamsForRetrievingImage(&params, &info, node, t, handler.getRenderer());
    // The picture comes as a texture or a bitmap, in the plug-in's desired colour space.
    return QVExtenda_TextureAndBitmapRetriever(image, node, t, time, type, useSource, true, params, agent,
                                               _threadContextManager, space,
                                               std::uint64_t(_plugin->getDesiredColorInfo(t)),
                                               _threadContextManager.getVantrixInput(*_plugin),
                                               params.getPlexaEffect(), _plugin);
}

bool QVExtendaTemporalImageHandler::getInputBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time,
                                                   const FxRect* roi, FxNimbrelImage* appendTo)
{
    // No bitmap is handed out while the application is closing, nor to a caller without a place for it or outside an
    // effect.
    if (!bitmap || _appTerminating->load(std::memory_order_acquire))
        return false;
    *bitmap = nullptr;
    // The retrieval renders with the parameter handler's scene renderer.
    if (_plugin && !_plugin->getParameterHandler().setupRenderer())
        return false;
    auto* effect = dynamic_cast<QVEffect*>(_plugin);
    if (!effect)
        return false;
    // The plug-in's time in the media's, with the render's context.
    const CMTime t = _plugin->getParameterHandler().fxTimeToMediaTime(time);
    const PopUnlessRendering pop{_threadContextManager};
    VxAgent* agent = _threadContextManager.getAgent(*_plugin);
    QVRenderParams* params = _threadContextManager.getRenderParams(*_plugin);
    if (!agent || !params)
        return false;
    // The picture is the render's input; the object gives its bounds.
    QVSceneNode* node = _plugin->getPlugInSceneNode();
    // The nodes to append to are the plug-in's image's (kept alive by it
    // for the call).
    NBRef<NBNode> graph(appendTo ? static_cast<NBNode*>(appendTo->node) : nullptr);
    const KWRect<int> region = roi ? KWRect<int>(roi->left, roi->bottom, roi->right - roi->left, roi->top - roi->bottom)
                                   : KWRect<int>();
    std::shared_ptr<FxBitmap> made;
    const KWPtr<VxImageSource> input = _threadContextManager.getVantrixInput(*_plugin);
    if (!QVExtendaImageConverter::getBitmapAtTime(made, t, node, _plugin, input, *params, *agent, info, true,
                                                  graph.get(), roi ? &region : nullptr) ||
        !made)
        return false;
    // The bitmap carries the plug-in's desired colour; the context keeps it alive for the plug-in.
    made->setColorInfo(std::uint64_t(_plugin->getDesiredColorInfo(t)));
    const KWColorSpaceHandle space = _plugin->getDesiredColorSpace(t, params->getWorkingColorSpace());
    made->setColorSpaceID(space ? space.getColorSpaceID() : 0);
    *bitmap = made.get();
    _threadContextManager.keepImage(std::move(made));
    return true;
}

bool QVExtendaTemporalImageHandler::getNimbrelImage(FxNimbrelImage** image, bool source, const FxRenderInfo& info,
                                                    FxTime time)
{
    // No image is handed out while the application is closing, nor to a caller without a place for it or outside an
    // effect.
    if (!image || _appTerminating->load(std::memory_order_acquire))
        return false;
    *image = nullptr;
    // The retrieval renders with the parameter handler's scene renderer.
    if (_plugin && !_plugin->getParameterHandler().setupRenderer())
        return false;
    auto* effect = dynamic_cast<QVEffect*>(_plugin);
    if (!effect)
        return false;
    // The plug-in's time in the media's.
    QVExtendaParameterHandler& handler = _plugin->getParameterHandler();
    const CMTime t = handler.fxTimeToMediaTime(time);
    // A node that is not active at that time has no picture, which is no failure.
    QVSceneNode* node = _plugin->getPlugInSceneNode();
    if (!node || !node->isActiveAtTime(t, false, false, false))
        return true;
    // The input is what the effects before this one make, or the node itself when it is first.
    QVImageNode* input = effect->getInput();
    if (!input)
        input = dynamic_cast<QVImageNode*>(node);
    if (!input)
        return false;
    // Whatever happens from here, a context the call pushed goes, and
    // so does the process control it made.
    struct Cleanup {
        QVExtendaRenderContextManager& contexts;
        QVRenderParams* params = nullptr;
        ~Cleanup()
        {
            if (params) {
                delete params->getProcessControl();
                params->setProcessControl(nullptr);
            }
            if (!contexts.isRendering())
                contexts.popContext();
        }
    } cleanup{_threadContextManager};
    // The context's parameters are copied, with a process control of their own.
    VxAgent* contextAgent = _threadContextManager.getAgent(*_plugin);
    QVRenderParams* contextParams = _threadContextManager.getRenderParams(*_plugin);
    if (!contextAgent || !contextParams)
        return false;
    QVRenderParams params(*contextParams);
    const std::int64_t fieldOrder = getFootageFieldOrder(params);
    params.setProcessControl(new QVProcessControl);
    params.setSceneRenderer(handler.getRenderer());
    cleanup.params = &params;
    // The unfiltered source is the object's own picture; the input is
    // what the effects before this one make of it.
    KWRect<double> bounds(0, 0, -1, -1);
    if (source) {
        if (auto* own = dynamic_cast<QVImageNode*>(node))
            own->getImageBounds(&bounds, params.getRenderState());
    } else {
        input->getImageBounds(&bounds, params.getRenderState());
    }
    // A picture without a positive size cannot be handed out.
    if (!(bounds.width > 0.0) || !(bounds.height > 0.0))
        return false;
    // The render's image: the bounds' size at the plug-in's depth, four channels, at that time and with the footage's
    // fields.
    const unsigned long code = static_cast<unsigned long>(info.depth);
    params.setImageType(2);
    params.setWidth(int(bounds.width));
    params.setHeight(int(bounds.height));
    params.setDepth(QVExtenda_DepthFromFxDepth(code));
    params.setNumChannels(4);
    params.setImagePixelFormat(KWPixelFormat::ChannelOrder(QVExtenda_ChannelOrderFromFxDepth(code)));
    params.setTime(t);
    params.setRenderFields(fieldOrder != 0);
    params.setFieldRenderingMode(std::uint32_t(fieldOrder));
    params.setImageContext(Rasterine::currentContext());
    // The input's node graph at that time.
    const KWPtr<VxImageSource> inputSource = _threadContextManager.getVantrixInput(*_plugin);
    if (!inputSource)
        throw KWNullPointerException();
    const KWPtr<VxImageSource> at = inputSource->getSourceAtTime(t, source, params);
    if (!at)
        return false;
    NBRef<NBNode> graph = contextAgent->getNimbrel(at.get());
    if (!graph)
        return false;
    // A special layer is centred on its origin when the agent lacks full pixel transform support.
    KWRect<double> placed = bounds;
    if (QVExtenda_IsSpecialLayer(node) && !QVExtenda_IsCloneTextSceneNode(node) &&
        contextAgent->pixelTransformSupport < 3) {
        // About the bounds' own centre, fractions of a pixel included.
        graph = QVExtendaParameterHandler::centredOnOrigin(graph, bounds);
        placed.x -= bounds.x + bounds.width * 0.5;
        placed.y -= bounds.y + bounds.height * 0.5;
    }
    // The image the plug-in gets, with the input's pixel aspect, its fields, colour and bounds; the context keeps it
    // alive.
    const auto* transform = dynamic_cast<const QVTransformNode*>(input);
    const double aspect = transform ? transform->getPixelAspectRatio() : input->getPixelAspectRatioRN();
    FxImageInfo description;
    description.width = int(placed.width);
    description.height = int(placed.height);
    description.depth = QVExtenda_DepthFromFxDepth(code);
    description.pixelAspect = aspect;
    auto made = std::make_shared<QVExtendaFxNimbrelImage>(description, graph);
    made->setFieldOrder(fieldOrder);
    made->setField(_plugin->FieldFromFieldOrder(fieldOrder, time, &params));
    made->setColorInfo(std::uint64_t(_plugin->getDesiredColorInfo(t)));
    const KWColorSpaceHandle space = _plugin->getDesiredColorSpace(t, params.getWorkingColorSpace());
    made->setColorSpaceID(space ? space.getColorSpaceID() : 0);
    made->setBounds(FxRect{int(std::floor(placed.x)), int(std::floor(placed.y)),
                           int(std::floor(placed.x + placed.width)), int(std::floor(placed.y + placed.height))});
    made->setBoundsRect(placed.x * aspect, placed.y, placed.width * aspect, placed.height);
    *image = made.get();
    _threadContextManager.keepImage(std::move(made));
    return true;
}

void QVExtendaTemporalImageHandler::setVantrixInput(KWPtr<VxImageSource> input, VxAgent* agent,
                                                    const QVRenderParams* params)
{
    _threadContextManager.setThreadInfo(std::move(input), agent, params);
}

std::int64_t QVExtendaTemporalImageHandler::getFootageFieldOrder(const QVRenderParams& params) const
{
    QVSceneNode* node = _plugin ? _plugin->getPlugInSceneNode() : nullptr;
    if (dynamic_cast<QVImageElement*>(node))
        if (const QVFootage* footage = QVExtendaSharedBase::footageFromSceneNode(node))
            return QVExtendaImageConverter::getFootageFieldMode(footage);
    return std::int64_t(params.getFieldRenderingMode());
}

QVRenderState QVExtendaTemporalImageHandler::getTempContextRenderState()
{
    QVRenderParams* params = _plugin ? _threadContextManager.getRenderParams(*_plugin) : nullptr;
    return params ? params->getRenderState() : QVRenderState();
}
