/*
 * Records which named primitives fall inside the view volume, using GL selection mode. Drawing
 * between begin and end fills the buffer, and end decodes it into hits through parse. GL holds a
 * pointer to the buffer from begin to end, so the recorder must stay alive in between.
 */
#include <rasterine/PickRecorder.h>

#include <rasterine/GL.h>

#include <kernwell/KWException.h>

#include <epoxy/gl.h>

#include <algorithm>

namespace Rasterine {

// Four words hold the smallest record with a name: count, two depths, one name.
PickRecorder::PickRecorder(int bufferSize) : _buffer(static_cast<std::size_t>(std::max(bufferSize, 4)), 0u) {}

void PickRecorder::begin(GL& gl)
{
    std::fill(_buffer.begin(), _buffer.end(), 0u);
    // GL requires the buffer before selection mode is entered.
    gl.selectBuffer(static_cast<int>(_buffer.size()), _buffer.data());
    gl.renderMode(GL_SELECT);
    gl.initNames();
    // loadName replaces the top of the name stack and fails on an empty one, hence this initial
    // entry.
    gl.pushName(0);
    _active = true;
    _overflowed = false;
}

void PickRecorder::loadName(GL& gl, unsigned name)
{
    gl.loadName(name);
}

void PickRecorder::pushName(GL& gl, unsigned name)
{
    gl.pushName(name);
}

void PickRecorder::popName(GL& gl)
{
    gl.popName();
}

std::vector<PickRecorder::Hit> PickRecorder::end(GL& gl)
{
    if (!_active)
        KW_THROW(KWException, "PickRecorder::end without begin");
    _active = false;
    const int hits = gl.renderMode(GL_RENDER);
    if (hits < 0) {
        _overflowed = true;
        // After an overflow the hit count is unknown; the buffer size serves as an upper bound and
        // parse stops at the end of the data.
        return parse(_buffer.data(), static_cast<int>(_buffer.size()), static_cast<int>(_buffer.size()));
    }
    return parse(_buffer.data(), hits, static_cast<int>(_buffer.size()));
}

std::vector<PickRecorder::Hit> PickRecorder::parse(const std::uint32_t* buffer, int hitCount, int bufferSize)
{
    std::vector<Hit> hits;
    std::size_t at = 0;
    const auto size = static_cast<std::size_t>(std::max(bufferSize, 0));
    for (int i = 0; i < hitCount && at + 3 <= size; ++i) {
        const std::size_t names = buffer[at];
        // With the words 1, 10, 20, 7, 2, 5, 6, 8, 9 the second record starts at 4 and needs 4 + 3
        // + 2 = 9 words; a buffer size of 8 would drop it.
        if (at + 3 + names > size)
            break; // a truncated record
        Hit hit;
        hit.zMinRaw = buffer[at + 1];
        hit.zMaxRaw = buffer[at + 2];
        hit.names.assign(buffer + at + 3, buffer + at + 3 + names);
        hits.push_back(std::move(hit));
        at += 3 + names;
    }
    return hits;
}

void PickRecorder::pickMatrix(GL& gl, double x, double y, double width, double height, const int viewport[4])
{
    if (width <= 0 || height <= 0)
        return;
    // Translate the pick centre to the origin, then scale the region to the
    // whole of normalised device space (column-major).
    const double sx = viewport[2] / width;
    const double sy = viewport[3] / height;
    // For an 800 wide viewport at 0, x = 100 and width = 10, sx is 80 and tx is 60: the centre at
    // -0.75 maps to -60 + 60 = 0.
    const double tx = (viewport[2] - 2.0 * (x - viewport[0])) / width;
    const double ty = (viewport[3] - 2.0 * (y - viewport[1])) / height;
    const double matrix[16] = {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, tx, ty, 0, 1};
    gl.multMatrixd(matrix);
}

} // namespace Rasterine
