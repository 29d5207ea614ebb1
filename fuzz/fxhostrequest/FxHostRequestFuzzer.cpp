// plexa-fxhost's reading of the host's requests: any bytes as one packet.
// A record taken is served by a server that has been greeted and holds one
// session of a small filter (one that never calls the host back): every
// request is answered, refused or made an error, never read outside its
// bytes; a render without its shared memory is refused. A reply is read as
// the host's answer to a light query (with and without a record) and to
// each keyframe query: taken only when sound, and then within its bounds.

#include "FuzzCheck.h"

#include "FxHostServer.h"

#include <extenda/ADNRemoteChannel.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class QuietFilter : public FxFilter {
public:
    using FxFilter::FxFilter;
    bool renderOutput(FxImage*, const FxImage*, const FxRenderInfo&) override { return true; }
};

const FxPlugInClassEntry kClasses[] = {
    {"QuietFilter", kFxProtocol_Filter, [](const ADNAPIAccessing* apis) -> FxPlugIn* { return new QuietFilter(apis); },
     [](FxPlugIn* plugIn) { delete static_cast<QuietFilter*>(plugIn); }},
};
const FxBundleClassTable kTable{EXTENDA_ABI_VERSION, 1, kClasses};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::optional<ADNRecord> record =
        ADNRemoteChannel::parseRecord(std::string_view(reinterpret_cast<const char*>(data), size), {});
    if (record && record->type == ADNRemoteChannel::kReply) {
        for (bool hasRecord : {true, false}) {
            ADNRemoteMessage message = record->message;
            adnfxhost::LightInfoReply light;
            if (light.read(message, hasRecord)) {
                plexafuzz::check(light.description.size() <= adnfxhost::kMaxDescription, "a short description");
                if (light.ok && hasRecord)
                    plexafuzz::check(light.info.kind <= FxLightInfo::kSpot &&
                                         (light.info.timeKind == 1 || light.info.timeKind == 2) &&
                                         std::isfinite(light.info.intensity),
                                     "a sound light");
            }
        }
        using Query = adnfxhost::KeyframeReply::Query;
        for (Query query : {Query::channelCount, Query::keyframeCount, Query::keyframeInfo}) {
            ADNRemoteMessage message = record->message;
            adnfxhost::KeyframeReply keyframe;
            if (keyframe.read(message, query)) {
                plexafuzz::check(keyframe.description.size() <= adnfxhost::kMaxDescription &&
                                     keyframe.count <= adnfxhost::kMaxKeyframeCount && (keyframe.ok || !keyframe.count),
                                 "a sound keyframe count");
                plexafuzz::check((keyframe.info.timeKind == 1 || keyframe.info.timeKind == 2) &&
                                     std::isfinite(keyframe.info.time.frame) && std::isfinite(keyframe.info.value) &&
                                     keyframe.info.interpolation <= FxKeyframeInfo::kBezier,
                                 "a sound keyframe");
            }
        }
        return 0;
    }
    if (!record || record->type != ADNRemoteChannel::kRequest)
        return 0;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return 0;
    ::close(ends[1]);
    ADNRemoteChannel channel(ends[0]);
    FxHostServer server(channel, &kTable);
    ADNRemoteMessage hello, greeting, create, made;
    hello.putString("hello");
    hello.put(adnfxhost::kProtocolVersion);
    adnfxhost::HostCapabilities{}.write(hello);
    plexafuzz::check(server.serve(0, hello, greeting) && !greeting.hasError(), "the hand-shake is answered");
    create.putString("createTileablePlugInWithClass");
    create.putString("QuietFilter");
    plexafuzz::check(server.serve(1, create, made), "a session is made");

    ADNRemoteMessage reply;
    const bool answered = server.serve(record->session, record->message, reply);
    if (answered && reply.hasError())
        plexafuzz::check(reply.errorCode() == 16 || reply.errorCode() == 5, "errors are known ones");
    plexafuzz::check(server.sessionCount() <= 2, "one request makes at most one session");
    return 0;
}
