#pragma once

// The values of the project settings the scene reads and writes, held by the
// scene until the settings record itself is part of the engine.

#include <cmtime/CMTime.h>
#include <kernwell/KWColorGamut.h>

#include <cmath>
#include <cstdint>

class QVSceneSettingsStandIn {
public:
    std::int32_t width = 1920;
    std::int32_t height = 1080;
    std::uint32_t durationFrames = 300;
    double frameRate = 30.0;
    double pixelAspectRatio = 1.0;
    double audioSampleRate = 48000.0;
    KWWorkingGamutValue workingGamut = kKWWorkingGamutLinearRec709;
    KWColorGamutValue viewGamut = -1;
    bool originalWidthSaved = false;
    std::int32_t originalWidth = 0;

    /// One frame at the frame rate over a timescale of 153600 (256/7680 for
    /// rates that give none).
    CMTime getFrameDuration() const
    {
        if (!std::isfinite(frameRate) || frameRate <= 0.0 || frameRate * 256.0 > 2147483647.0)
            return CMTimeMake(256, 7680);
        return CMTimeMake(static_cast<CMTimeValue>(std::lround(153600.0 / frameRate)), 153600);
    }
};
