#include "KOLTileableXPCPlugIn.h"

#include "ADNRemoteCodec.h"

#include <extenda/ADNPlugInService.h>

namespace {

int callLimit() { return static_cast<int>(ADNPlugInService::waitLimit().count()); }

} // namespace

KOLTileableXPCPlugIn::KOLTileableXPCPlugIn(const ADNAPIAccessing* apiManager,
                                           std::shared_ptr<ADNRemoteChannel> channel, std::uint64_t sessionID,
                                           std::uint64_t capabilities, std::string displayName)
    : FxFilter(apiManager), _channel(std::move(channel)), _session(sessionID), _capabilities(capabilities),
      _displayName(std::move(displayName))
{
}

KOLTileableXPCPlugIn::~KOLTileableXPCPlugIn()
{
    if (!_channel->isBroken())
        call(start("release"));
}

KOLTileableXPCPlugIn* KOLTileableXPCPlugIn::create(const ADNAPIAccessing* apiManager,
                                                   std::shared_ptr<ADNRemoteChannel> channel, std::uint64_t sessionID,
                                                   const std::string& className, const std::string& displayName,
                                                   std::string* reason)
{
    ADNRemoteMessage request;
    request.putString("create");
    request.put(sessionID);
    request.putString(className);
    // The plug-in may reach the host's protocols while it is made.
    std::optional<ADNRemoteMessage> reply = channel->call(
        request,
        [apiManager, sessionID](ADNRemoteMessage& in, ADNRemoteMessage& out) {
            return adnremote::answerHostRequest(apiManager, sessionID, in, out);
        },
        callLimit());
    bool made = false;
    std::uint64_t capabilities = 0;
    std::string why = "the plug-in's service did not answer";
    if (reply && reply->get(made)) {
        if (made && reply->get(capabilities))
            return new KOLTileableXPCPlugIn(apiManager, std::move(channel), sessionID, capabilities, displayName);
        if (!made)
            reply->getString(why);
    }
    if (reason)
        *reason = why;
    return nullptr;
}

ADNRemoteMessage KOLTileableXPCPlugIn::start(const char* op) const
{
    ADNRemoteMessage request;
    request.putString(op);
    request.put(_session);
    return request;
}

std::optional<ADNRemoteMessage> KOLTileableXPCPlugIn::call(const ADNRemoteMessage& request) const
{
    const ADNAPIAccessing* manager = apiManager();
    const std::uint64_t session = _session;
    return _channel->call(
        request,
        [manager, session](ADNRemoteMessage& in, ADNRemoteMessage& out) {
            return adnremote::answerHostRequest(manager, session, in, out);
        },
        callLimit());
}

bool KOLTileableXPCPlugIn::callBool(const char* op) const
{
    std::optional<ADNRemoteMessage> reply = call(start(op));
    bool answer = false;
    return reply && reply->get(answer) && answer;
}

bool KOLTileableXPCPlugIn::readProperties(ADNRemoteMessage& reply, FxPropertySink& sink)
{
    std::uint32_t count = 0;
    if (!reply.get(count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        double value = 0;
        if (!reply.getString(key) || !reply.get(value))
            return false;
        sink.setNumber(key.c_str(), value);
    }
    return true;
}

bool KOLTileableXPCPlugIn::addParameters() { return callBool("addParameters"); }

bool KOLTileableXPCPlugIn::properties(FxPropertySink& sink) const
{
    std::optional<ADNRemoteMessage> reply = call(start("properties"));
    bool ok = false;
    return reply && reply->get(ok) && readProperties(*reply, sink) && ok;
}

bool KOLTileableXPCPlugIn::variesOverTime() const { return callBool("variesOverTime"); }

bool KOLTileableXPCPlugIn::dynamicProperties(FxPropertySink& sink, FxTime time, FxError* error) const
{
    ADNRemoteMessage request = start("dynamicProperties");
    request.put(time.frame);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    FxError answered{};
    // Render threads ask at once: each keeps its own description, valid
    // until its next call.
    thread_local std::string description;
    if (!reply || !reply->get(ok) || !reply->get(answered.code) || !reply->getString(description) ||
        !readProperties(*reply, sink))
        return false;
    if (error) {
        error->code = answered.code;
        error->description = description.empty() ? nullptr : description.c_str();
    }
    return ok;
}

void KOLTileableXPCPlugIn::finishInitialSetup() { callBool("finishInitialSetup"); }

bool KOLTileableXPCPlugIn::parameterChanged(std::uint32_t parmId)
{
    ADNRemoteMessage request = start("parameterChanged");
    request.put(parmId);
    std::optional<ADNRemoteMessage> reply = call(request);
    bool ok = false;
    return reply && reply->get(ok) && ok;
}

bool KOLTileableXPCPlugIn::oscIsPublishable() const { return callBool("oscIsPublishable"); }

void KOLTileableXPCPlugIn::pushButton(std::uint32_t parmId)
{
    ADNRemoteMessage request = start("pushButton");
    request.put(parmId);
    call(request);
}

void KOLTileableXPCPlugIn::destroyAllWindows() { callBool("destroyAllWindows"); }

bool KOLTileableXPCPlugIn::renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) { return false; }
