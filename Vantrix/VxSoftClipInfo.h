#pragma once

#include <Vantrix/VantrixExport.h>

#include <string>

/// The shading uniforms of the soft clips of one program, one entry per
/// material-filter position i: "softClip_<i>_plane" (four floats),
/// "softClip_<i>_end" and "softClip_<i>_exponent" (one float each), with the
/// values last set for that position.
///
/// One table per process. Programs are built and set up on every render
/// thread, so the table grows under a mutex and entries never move: a
/// reference stays valid for the life of the process.
class VX_EXPORT VxSoftClipInfo {
public:
    struct Entry {
        std::string planeName;
        std::string endName;
        std::string exponentName;
        float plane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float end = 0.0f;
        float exponent = 1.0f;
    };

    /// Entry i, growing the table first when i is at or past its end: the
    /// count becomes i + 1 and, when i is not below the capacity, the
    /// capacity 2·i + 3.
    static Entry& get(int i);
    /// Stores the values of entry i (made when missing) under the table's
    /// lock; `load` copies them out under it.
    static void store(int i, const float plane[4], float end, float exponent);
    static Entry load(int i);
    /// Entries made so far, and room before the next growth.
    static int count();
    static int capacity();
};
