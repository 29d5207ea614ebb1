#include <Talvex/UI/QVYtTimecodeFormatter.h>

#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>

#include <cstdint>

std::string QVYtTimecodeFormatter::stringForObjectValue(const std::optional<WGVideoTimecode>& value) const
{
    const std::string base = QVTimecodeFormatterToo::stringForObjectValue(value);
    QVScene* scene = _pDocument ? _pDocument->getScene() : nullptr;
    if (!value || timecodeFormat() == kFramesFormat || isDuration() || !scene)
        return base;
    // The start timecode is a signed frame count as the project file keeps it.
    const auto start = static_cast<std::int32_t>(scene->getSettings().startTimecode);
    WGVideoTimecode moved = *value;
    moved.time = CMTimeAdd(moved.time, CMTimeMultiply(moved.frameDuration, start));
    return QVTimecodeFormatterToo::stringForObjectValue(moved);
}
