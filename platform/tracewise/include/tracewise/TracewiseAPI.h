#pragma once

// Tracewise: follows rectangular patterns through the frames of a clip.
//
// Entries: one per followed pattern, addressed by index, kept in step with
// the caller's list (append, insert, remove). Frame numbers are floats of
// the clip's own frame count (rounded to the nearest whole frame for
// storage); times are seconds of the clip's own time.
//
// Coordinates are those of the point trackers: origin at the centre of the
// frame (column floor(width / 2), row height − floor(height / 2) from the
// top), y upward, one unit per pixel. A rectangle is given by its top edge,
// left edge, width and height.
//
// Frames are 8-bit ARGB pixels (alpha in byte 0), tightly packed rows, the
// bottom row first when `flipped`.
//
// A pattern is cut from the frame of the session's first tracked frame
// around its pattern rectangle and searched for in each following frame
// within a window of the search rectangle's size centred where the pattern
// is expected (the last position plus the last displacement). The match is
// the normalised cross-correlation (zero mean) peak, refined to sub-pixel by
// a parabola through its neighbours; the score is the peak clamped to
// [0, 1]. A frame whose score falls below the entry's failure tolerance, or
// whose search window leaves the frame, is not followed (trackFrame false).
// When scale, rotation or stretch is asked for, an affine alignment (ECC,
// fixed iteration count) of the pattern onto the frame measures them.
//
// Deterministic: equal input gives equal results; the work runs on the
// calling thread.

#include <tracewise/TracewiseExport.h>

#include <cstdint>

class TW_EXPORT TracewiseAPI {
public:
    virtual ~TracewiseAPI();

    virtual void appendEntry(double x, double y) = 0;
    /// `track` is the caller's object of the entry (not used).
    virtual void insertEntry(int index, const void* track, double x, double y) = 0;
    virtual void removeEntry(int index) = 0;
    virtual void removeAllEntries() = 0;
    virtual int getNumberOfEntries() const = 0;

    virtual void setFrameRange(float first, float last) = 0;
    virtual void setFrameSize(int width, int height) = 0;
    /// The frame (width × height of setFrameSize). The pixels stay the
    /// caller's and are read by the trackFrame calls that follow, until the
    /// next setFrameImage: only the pattern and search areas are read.
    virtual void setFrameImage(const void* argbPixels, bool flipped, float seconds) = 0;

    virtual void setPatternRect(int i, float f, double top, double left, double width, double height) = 0;
    virtual void setSearchRect(int i, float f, double top, double left, double width, double height) = 0;
    virtual void setUseScale(int i, bool on) = 0;
    virtual void setUseRotation(int i, bool on) = 0;
    virtual void setUseStretch(int i, bool on) = 0;
    /// The least score (0 to 1) at which a match is followed.
    virtual void setFailureTolerance(int i, double tolerance) = 0;
    /// Kept; 5 means the known positions are taken as the entry's positions
    /// at their frames.
    virtual void setFailureBehavior(int i, int behavior) = 0;

    virtual void getPosition(int i, float f, double* x, double* y) = 0;
    virtual void setKnownPosition(int i, float f, double x, double y) = 0;
    virtual void getScore(int i, float f, double* score) = 0;
    /// Displacement of the pattern from its first position.
    virtual void getTranslation(int i, float f, double* x, double* y) = 0;
    /// Radians, counter-clockwise (y up).
    virtual void getRotation(int i, float f, double* angle) = 0;
    /// Uniform scale of the pattern; both outputs get it (either may be the
    /// other). Untouched where nothing was measured.
    virtual void getPatternScale(int i, float f, double* scale, double* scale2) = 0;
    /// Per-axis scale over the uniform one; untouched where nothing was
    /// measured.
    virtual void getStretch(int i, float f, double* x, double* y) = 0;

    /// Opens a session at frame `first`: forgets the results and patterns.
    virtual void start(float first) = 0;
    /// Follows entry i into frame f from its neighbour in the direction.
    virtual bool trackFrame(int i, bool forward, float f) = 0;
    virtual void finish(float seconds) = 0;
    virtual bool hasResult(int i, float f) = 0;
    virtual bool isResultUsable(int i, float f) = 0;
};

TW_EXPORT TracewiseAPI* createTracewiseAPIInstance();
TW_EXPORT void releaseTracewiseAPIInstance(TracewiseAPI* instance);
