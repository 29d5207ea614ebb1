#pragma once

// What the test onscreen control (ExtendaTestOSC) was last handed by the
// host, and the drawing space the tests have it draw in. The bundle exports
// its log as the C function ExtendaTestOSCLog; the host's tests find it in
// the loaded bundle.

#include <extenda/FxPlugIn.h>

#include <cstdint>

struct TestOSCLog {
    std::int32_t drawingSpace = kFxDrawingCoordinates_OBJECT_BOUNDS;
    std::int32_t draws = 0;
    std::int32_t width = 0, height = 0;
    /// The last event: 'd', 'g', 'u' (mouse down, dragged, up), 'e', 'm',
    /// 'x' (entered, moved, exited), 'K', 'k' (key down, up).
    char event = 0;
    double x = 0, y = 0;
    std::int32_t activePart = 0;
    std::uint64_t modifiers = 0;
    std::uint16_t key = 0;
    /// The last call's time as a frame number.
    double time = 0;
    std::int32_t events = 0;
};

#define EXTENDA_TEST_OSC_LOG_SYMBOL "ExtendaTestOSCLog"
