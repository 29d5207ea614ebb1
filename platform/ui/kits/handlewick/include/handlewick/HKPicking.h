#pragma once

// How the kit draws a control in its space and picks it: the GL selection
// pass and the CPU recorder that stands in for it without a context.

#include <handlewick/HandlewickExport.h>

#include <cstdint>
#include <functional>
#include <vector>

class HKOnScreenControl;
namespace Rasterine {
class GL;
}
namespace ui {
struct Event;
}

namespace HKPicking {

/// Selection buffer size in 32-bit words.
inline constexpr int kSelectBufferSize = 512;
/// Side of the square pick region around the pointer, in points.
inline constexpr double kPickRegionPoints = 4.0;

/// One named primitive hit in a picking pass.
struct Hit {
    std::vector<unsigned> names; ///< the name stack, bottom first
    double zMin = 0.0;           ///< window depth, 0 near .. 1 far
    double zMax = 0.0;
};

/// Runs body with the control's space set up: the film-to-view matrix on
/// the model-view stack when the control draws in film space, view pixels
/// otherwise (the projection is the view's ortho), the backing scale set
/// for HKGetBackingScaleFactor. GL state is restored afterwards.
HK_EXPORT void renderInSpace(HKOnScreenControl& control, const std::function<void()>& body);

/// The hits of the control's draw around the view pixel (x, y), by GL
/// selection (cpu false, a context must be current) or by the CPU recorder.
HK_EXPORT std::vector<Hit> pickHits(HKOnScreenControl& control, double x, double y, bool cpu);

/// The part a set of hits names: the last name of the nearest hit when
/// closest is set (ties: the later hit), else of the last hit; 0 for none.
HK_EXPORT std::int32_t partOfHits(const std::vector<Hit>& hits, bool closest);

/// The kit's hitCheck: picks at the event's pointer, by the pick mode.
HK_EXPORT std::int32_t pick(HKOnScreenControl& control, const ui::Event& e);

/// The GL call object of the picking pass running on this thread, or none.
HK_EXPORT Rasterine::GL* passGL();

/// Whether the CPU recorder is standing in for GL on this thread.
HK_EXPORT bool cpuRecorderActive();

} // namespace HKPicking
