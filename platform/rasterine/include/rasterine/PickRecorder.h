#pragma once

// Picking by GL selection mode: draw named objects into a small pick volume
// and read back which names were hit, with their depth ranges.

#include <rasterine/RasterineExport.h>

#include <cstdint>
#include <vector>

namespace Rasterine {

class GL;

/// Collects the hits of one selection pass.
///
///     PickRecorder picker;
///     picker.begin(gl);             // selection mode, empty name stack
///     picker.loadName(gl, 7); draw...; picker.loadName(gl, 9); draw...;
///     std::vector<PickRecorder::Hit> hits = picker.end(gl);
///
/// Set the projection (pickMatrix helps) before drawing; hit depths are the
/// window depths of the primitives that fell into the pick volume.
class RS_EXPORT PickRecorder {
public:
    struct Hit {
        std::vector<unsigned> names; ///< the name stack at the hit, bottom first
        std::uint32_t zMinRaw = 0;   ///< depth as GL stores it (0 near .. 2^32-1 far)
        std::uint32_t zMaxRaw = 0;
        double zMin() const { return zMinRaw / 4294967295.0; }
        double zMax() const { return zMaxRaw / 4294967295.0; }
    };

    /// bufferSize: 32-bit words of the selection buffer (512 by default).
    explicit PickRecorder(int bufferSize = 512);

    /// Enters selection mode with an empty name stack holding one name (0),
    /// which loadName replaces.
    void begin(GL& gl);
    void loadName(GL& gl, unsigned name);
    void pushName(GL& gl, unsigned name);
    void popName(GL& gl);
    /// Leaves selection mode and returns the hits in the order GL recorded
    /// them; overflowed() tells whether the buffer was too small.
    std::vector<Hit> end(GL& gl);
    bool overflowed() const { return _overflowed; }

    /// Parses hit records: per hit, the name count, zmin, zmax, the names.
    static std::vector<Hit> parse(const std::uint32_t* buffer, int hitCount, int bufferSize);

    /// Multiplies the current matrix by one that maps the x, y, width ×
    /// height window region (centre x, y) to the whole viewport, as
    /// gluPickMatrix does.
    static void pickMatrix(GL& gl, double x, double y, double width, double height, const int viewport[4]);

private:
    std::vector<std::uint32_t> _buffer;
    bool _active = false;
    bool _overflowed = false;
};

} // namespace Rasterine
