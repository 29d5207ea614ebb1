#include <Talvex/Effects/FxFilter/QVExtendaHostAPIs.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <cmtime/CMTime.h>

#include <cstring>
#include <mutex>

QVExtendaAPIObject::~QVExtendaAPIObject() = default;

QVExtendaHostPropertiesAPI& QVExtendaHostPropertiesAPI::sharedHostPropertiesAPI()
{
    static QVExtendaHostPropertiesAPI* shared = new QVExtendaHostPropertiesAPI;
    return *shared;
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

thread_local const std::atomic<bool>* tProgressControl = nullptr;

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
    tProgressControl = aborted;
}

bool QVExtendaProgressAPI::userHasCancelled() const
{
    return tProgressControl && tProgressControl->load(std::memory_order_acquire);
}

std::uint32_t QVExtendaVersioningAPI::versionAtCreation() const
{
    return static_cast<std::uint32_t>(_plugin.getPluginVersionAtCreation());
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
