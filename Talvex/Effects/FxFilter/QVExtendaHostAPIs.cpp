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
#include <Vantrix/VxImageSource.h>
#include <kernwell/KWBitmap.h>
#include <kernwell/KWPixelFormat.h>
#include <pictora/RSNimbrel.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <cmtime/CMTime.h>
#include <kernwell/KWRenderModel.h>
#include <runtime/Bundle.h>

#include <algorithm>
#include <string>

#include <cstring>
#include <mutex>

QVExtendaAPIObject::~QVExtendaAPIObject() = default;

QVExtendaHostPropertiesAPI& QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI()
{
    static QVExtendaHostPropertiesAPI* shared = new QVExtendaHostPropertiesAPI;
    return *shared;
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

QVExtendaProgressAPI& QVExtendaProgressAPI::sharedProgressAPI()
{
    // Two render threads may ask first at once: exactly one object is made.
    static std::once_flag once;
    static QVExtendaProgressAPI* shared = nullptr;
    std::call_once(once, [] { shared = new QVExtendaProgressAPI; });
    return *shared;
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
    _plugin.setPluginVersionAtCreation(static_cast<int>(version));
    if (QVFxFilter* filter = filterOf(&_plugin))
        if (QVDocument* document = documentOf(filter->getOwnerScene()))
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
    if (path && capacity > 0) {
        const std::size_t size = std::min<std::size_t>(found.size(), capacity - 1);
        found.copy(path, size);
        path[size] = '\0';
    }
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

QVExtendaParameterHandler* QVExtendaCustomParameterActionAPI::handler() const
{
    return _plugin ? &_plugin->getParameterHandler() : nullptr;
}

void QVExtendaCustomParameterActionAPI::startAction()
{
    if (QVExtendaParameterHandler* h = handler())
        h->actionStarted();
}

void QVExtendaCustomParameterActionAPI::endAction()
{
    QVExtendaParameterHandler* h = handler();
    if (!h)
        return;
    if (h->numWriteActions() > 0)
        h->sendUpdateEvent();
    h->actionEnded();
}

double QVExtendaCustomParameterActionAPI::currentTime()
{
    QVExtendaParameterHandler* h = handler();
    QVScene* scene = h ? h->scene() : nullptr;
    return scene ? h->mediaTimeToFrame(scene->getCurrentTime()) : 0.0;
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
    QVExtendaParameterHandler* h = handler();
    QVScene* scene = h ? h->scene() : nullptr;
    const CMTime now = scene ? scene->getCurrentTime() : kCMTimeZero;
    if (h && h->usesRationalTime()) {
        // The caller's value points at its own CMTime: that is written.
        if (time->time)
            *const_cast<CMTime*>(time->time) = now;
        return;
    }
    time->frame = h ? h->mediaTimeToFrame(now) : 0.0;
}

bool QVExtendaTemporalImageHandler::getInputBitmap(FxBitmap** bitmap, const FxRenderInfo& info, FxTime time)
{
    if (!bitmap)
        return false;
    *bitmap = nullptr;
    if (!_plugin || !_threadContextManager.isRendering())
        return false;
    VxAgent* agent = _threadContextManager.getAgent(*_plugin);
    QVRenderParams* params = _threadContextManager.getRenderParams(*_plugin);
    KWPtr<VxImageSource> input = _threadContextManager.getVantrixInput(*_plugin);
    NBRenderer* renderer = agent ? agent->getNimbrelRenderer() : nullptr;
    if (!agent || !params || !input || !renderer)
        return false;
    const CMTime t = _plugin->getParameterHandler().fxTimeToMediaTime(time);
    QVRenderParams at(*params);
    at.setTime(t);
    KWPtr<VxImageSource> source = input->getSourceAtTime(t, false, at);
    if (!source)
        return false;
    VxAgent pull(*agent);
    const NBRef<NBNode> node = pull.getNimbrel(source.get());
    bool infinite = false;
    const KWRect<int> rect = pull.getDOD(&infinite);
    if (!node || infinite || rect.width < 1 || rect.height < 1)
        return false;
    const std::shared_ptr<KWBitmap> rendered = RSNimbrel::renderNodeToBitmap(
        renderer, node.get(), NBRect{rect.x, rect.y, rect.x + rect.width, rect.y + rect.height},
        KWPixelFormat::kRGBAFloat, params->getWorkingColorSpace(), 32);
    if (!rendered)
        return false;
    std::shared_ptr<FxImage> image(QVExtendaImageConverter::convertImageWithROI(
        rendered.get(), QVExtendaImageConverter::kBitmap, 1.0, rect, rect,
        QVExtenda_DepthFromFxDepth(static_cast<unsigned long>(info.depth)), true));
    auto* result = dynamic_cast<FxBitmap*>(image.get());
    if (!result)
        return false;
    _threadContextManager.keepImage(std::move(image));
    *bitmap = result;
    return true;
}
