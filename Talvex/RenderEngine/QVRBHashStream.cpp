/*
 * Converts a time to the stream's source time and passes it on for hashing. The order matters:
 * clamp, map through the effect, then subtract the offset.
 */
#include <Talvex/RenderEngine/QVRBHashStream.h>

#include <Talvex/RenderEngine/QVRBAddMD5AtTimeToHash.h>

#include <reelbase/RBHostVideo.h>
#include <reelbase/RBPlexaEffect.h>

#include <cmtime/CMTime.h>
#include <cmtime/CMTimeHelpers.h>

void QVRBHashStream(RBPlexaEffect* effect, RBStreamVideo* stream, const CMTime& time, const CMTime& offset,
                    RBSVContext* context, KWHashWriteStream& hash)
{
    if (!stream)
        return;
    CMTime t = CMTimeCompare(time, kCMTimeZero) > 0 ? time : kCMTimeZero;
    if (effect)
        t = effect->componentTimeFromPlexaTime(t);
    else
        t = CMTime{}; // the all-zero time value
    // A component time of 5 s with an offset of 2 s hashes the frame at 3 s; the result is not
    // clamped again.
    if (CMTIME_IS_VALID(offset))
        t = KW_CMTimeSaferSubtract(t, offset);
    if (RBSourceVideo* source = stream->source())
        QVRBAddMD5AtTimeToHash(source, context, t, hash);
}
