/*
 * Shifts times by the project's start timecode on the way to text and takes the shift off again on
 * the way back. Both directions ask startOffset for the amount and leave the parsing and printing
 * to the base class; without an offset they are the base class's methods unchanged.
 */
#include <Talvex/UI/QVYtTimecodeFormatter.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cstdint>

std::optional<CMTime> QVYtTimecodeFormatter::startOffset(const CMTime& frameDuration) const
{
    QVScene* scene = _pDocument ? _pDocument->getScene() : nullptr;
    // Frame counts and durations are not points on the timecode scale, so they get no shift.
    if (timecodeFormat() == kFramesFormat || isDuration() || !scene)
        return std::nullopt;
    // The start timecode is a signed frame count as the project file keeps it.
    const auto start = static_cast<std::int32_t>(scene->getSettings().startTimecode);
    // A start of 86400 frames at 1/24 s each gives an offset of 3600 s; a negative start moves the
    // display back.
    return CMTimeMultiply(frameDuration, start);
}

std::string QVYtTimecodeFormatter::stringForObjectValue(const std::optional<WGVideoTimecode>& value) const
{
    const std::optional<CMTime> offset = value ? startOffset(value->frameDuration) : std::nullopt;
    if (!offset)
        return QVTimecodeFormatterToo::stringForObjectValue(value);
    WGVideoTimecode moved = *value;
    moved.time = CMTimeAdd(moved.time, *offset);
    return QVTimecodeFormatterToo::stringForObjectValue(moved);
}

bool QVYtTimecodeFormatter::getObjectValue(std::optional<WGVideoTimecode>& value, std::string_view text,
                                           std::string* errorDescription)
{
    const std::optional<CMTime> offset = startOffset(defaultObjectPrototype().frameDuration);
    if (!offset)
        return QVTimecodeFormatterToo::getObjectValue(value, text, errorDescription);
    // Read on the display's scale: the bounds and the time relative entries
    // start from move with it, then the result comes back by the same amount.
    const auto shifted = [](std::optional<WGVideoTimecode> t, const CMTime& by) {
        if (t)
            t->time = CMTimeAdd(t->time, by);
        return t;
    };
    // The unshifted settings are kept as copies because the base parser reads them from the
    // formatter itself; they are put back whether or not the text could be read.
    const std::optional<WGVideoTimecode> minimumKept = minimum(), maximumKept = maximum(), currentKept = currentTimecode();
    setMinimum(shifted(minimumKept, *offset));
    setMaximum(shifted(maximumKept, *offset));
    setCurrentTimecode(shifted(currentKept, *offset));
    const bool ok = QVTimecodeFormatterToo::getObjectValue(value, text, errorDescription);
    setMinimum(minimumKept);
    setMaximum(maximumKept);
    setCurrentTimecode(currentKept);
    // With an offset of 3600 s, text read as 3605 s is returned as 5 s. A failed or empty result
    // is left alone.
    if (ok && value)
        value->time = CMTimeSubtract(value->time, *offset);
    return ok;
}
