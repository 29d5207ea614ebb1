// The host's reading of what a plug-in process sends: any bytes as one
// packet on the socket, answering the host's first call. The channel must
// either take it as a record or break as malformed, never read outside it;
// a reply taken goes through every reader of the host's adaptor (render,
// frame set-up, output size, declared parameters, properties). A request
// (what the process asks of the host while a call of the host's is under
// way) is answered by the host's table, over host objects that answer the
// lighting, timing, keyframe and onscreen-control questions and the private
// creation calls with their defaults.

#include "FuzzCheck.h"

#include "ADNRemoteCodec.h"
#include "KOLTileableXPCPlugIn.h"

#include <extenda/ADNRemoteChannel.h>
#include <extenda/ExtendaAPIRegistry.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class Sink : public FxPropertySink {
public:
    void setBool(const char*, bool) override { ++count; }
    void setNumber(const char* key, double) override { count += key ? 1 : 0; }
    int count = 0;
};

/// Host objects that answer every light, FxTime and keyframe question (no
/// lights, no times written, one channel of one keyframe) and the canvas's
/// questions of an onscreen control (their defaults; a cursor is taken).
class Answers : public FxLightingAPI, public FxLightingAPI_v2, public FxTimingAPI_v3, public FxKeyframeAPI,
                public FxOnScreenControlAPI_v2, public FxOnScreenControlAPI_v4 {
public:
    bool conformsToProtocol(const char*, unsigned) const override { return true; }
    bool channelCount(std::uint64_t* count, std::uint32_t, FxError*) override
    {
        *count = 1;
        return true;
    }
    bool keyframeCount(std::uint64_t* count, std::uint32_t, std::uint32_t, FxError*) override
    {
        *count = 1;
        return true;
    }
    bool keyframeInfo(FxKeyframeInfo* info, std::uint32_t, std::uint32_t channel, std::uint32_t index,
                      FxError* error) override
    {
        if (channel || index) {
            error->code = kExtendaError_InvalidKeyframe;
            error->description = "no such keyframe";
            return false;
        }
        info->value = 1.0;
        return true;
    }
    void setCursor(const char* cursorName) override
    {
        if (cursorName)
            cursor = cursorName;
    }
    std::string cursor;
};

/// The private creation calls: a positioned gradient is taken, a custom
/// default is kept (its bytes within what the request held).
class Creation : public FxParameterAPIPrivate {
public:
    bool conformsToProtocol(const char*, unsigned) const override { return true; }
    bool add2DVector(const char*, std::uint32_t, double, double, std::uint32_t) override { return false; }
    bool addLevels(const char*, std::uint32_t, bool, std::uint32_t) override { return false; }
    bool addGradientPositioned(const char* name, std::uint32_t, std::uint32_t) override { return name != nullptr; }
    bool setCustomParameterDefaultValue(const void* value, std::uint32_t size, std::uint32_t) override
    {
        plexafuzz::check(size == 0 || value != nullptr, "a default's bytes are there");
        kept.assign(static_cast<const char*>(value), size);
        return true;
    }
    std::string kept;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string why;
    std::optional<ADNRecord> parsed = ADNRemoteChannel::parseRecord(bytes, {}, &why);
    plexafuzz::check(parsed || !why.empty(), "a refused record says why");
    if (parsed && parsed->type == ADNRemoteChannel::kRequest) {
        static Answers answers;
        static ExtendaAPIRegistry* registry = [] {
            auto* r = new ExtendaAPIRegistry;
            r->registerAPI<FxLightingAPI>(&answers);
            r->registerAPI<FxLightingAPI_v2>(&answers);
            r->registerAPI<FxTimingAPI_v3>(&answers);
            r->registerAPI<FxKeyframeAPI>(&answers);
            r->registerAPI<FxOnScreenControlAPI_v2>(&answers);
            r->registerAPI<FxOnScreenControlAPI_v4>(&answers);
            static Creation creation;
            r->registerAPI<FxParameterAPIPrivate>(&creation);
            return r;
        }();
        ADNRemoteMessage asked = parsed->message, answered;
        adnremote::answerHostRequest(registry, asked, answered);
    }

    // The same bytes through a channel, as the answer to its first call.
    int ends[2];
    if (size > ADNRemoteChannel::kInlinePayload || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    ADNRemoteChannel host(ends[0]);
    if (::send(ends[1], bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
        ::close(ends[1]);
        return 0;
    }
    // The process sends nothing more: after this packet the host reads the
    // end (its own request still goes out).
    ::shutdown(ends[1], SHUT_WR);
    ADNRemoteMessage request;
    request.putString("render");
    std::optional<ADNRemoteMessage> reply = host.call(1, request, nullptr, 1000);
    ::close(ends[1]);
    plexafuzz::check(reply || host.isBroken() || (parsed && parsed->type == ADNRemoteChannel::kRefused),
                     "a call without an answer leaves the channel broken or refused");
    // An empty packet reads as the socket's end; any other refused record
    // is malformed. Either breaks the channel.
    if (!parsed)
        plexafuzz::check(host.loss() == (size == 0 ? ADNRemoteChannel::Loss::ended : ADNRemoteChannel::Loss::malformed),
                         "a malformed record breaks the channel");
    if (!reply)
        return 0;
    ADNRemoteMessage render = *reply, declared = *reply, properties = *reply, outputSize = *reply,
                     frameSetup = *reply;
    bool hardware = true, software = false;
    if (KOLTileableXPCPlugIn::readFrameSetupReply(frameSetup, hardware, software))
        plexafuzz::check(!hardware, "the hardware is never taken from the process");
    std::uint32_t width = 0, height = 0;
    if (KOLTileableXPCPlugIn::readOutputSize(outputSize, width, height))
        plexafuzz::check(width <= 32768 && height <= 32768, "an output size within the limit");
    KOLTileableXPCPlugIn::readRenderReply(render);
    std::map<std::uint32_t, adnfxhost::ValueKind> kinds;
    if (KOLTileableXPCPlugIn::readDeclared(declared, kinds))
        plexafuzz::check(kinds.size() <= reply->bytes().size() / 5, "no more parameters than bytes allow");
    Sink sink;
    KOLTileableXPCPlugIn::readProperties(properties, sink);
    return 0;
}
