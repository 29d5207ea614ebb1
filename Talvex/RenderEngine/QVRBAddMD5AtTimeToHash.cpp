/*
 * Feeds a host clip's frame digest into a render hash. Each check that can fail comes before the
 * first write, so the stream receives the whole digest or stays untouched.
 */
#include <Talvex/RenderEngine/QVRBAddMD5AtTimeToHash.h>

#include <kernwell/KWHashWriteStream.h>

#include <reelbase/HostBridge.h>
#include <reelbase/RBHostVideo.h>

#include <cmtime/CMTime.h>
#include <cmtime/KWTimeRange.h>

#include <cstdint>
#include <optional>

void QVRBAddMD5AtTimeToHash(RBSourceVideo* source, RBSVContext* context, const CMTime& time,
                            KWHashWriteStream& hash)
{
    const KWTimeRange range = source ? source->timeRange() : KWTimeRange();
    const bool inside = CMTimeCompare(range.start, time) <= 0 && CMTimeCompare(time, range.getEnd()) < 0;
    // A zero-duration range ends where it starts, so no time can be inside it; the duration test
    // lets such a clip through.
    if (!inside && CMTimeCompare(range.duration, kCMTimeZero) != 0)
        return;
    if (!source)
        return;
    std::shared_ptr<RBThumbnailSubRangeMD5Info> info = source->newThumbnailSubRangeMD5InfoAtTime(time, context);
    if (!info)
        return;
    const std::optional<RBMD5> digest =
        HostBridge::current()->compositeMD5(info->actualMD5(), info->offsetForTime(time));
    info.reset();
    if (!digest)
        return;
    for (int i = 0; i < 4; ++i)
        hash.writeValue(digest->word(i));
}
