#pragma once

#include <Talvex/TalvexExport.h>

#include <cmtime/CMTime.h>

/// Walks through time in the three tick steps of a timing coordinator: the
/// minor step, the major step and the label step. The time ruler and the
/// timeline's tick lines draw with one.
///
/// The iterator is made with its steps and stands nowhere until one of the
/// set operations places it.
struct QV_EXPORT QVFrameIterator {
    /// The time the iterator stands on.
    CMTime current = kCMTimeInvalid;
    /// The minor step.
    CMTime step = kCMTimeZero;
    /// The major step.
    CMTime bigStep = kCMTimeZero;
    /// The label step.
    CMTime textStep = kCMTimeZero;

    QVFrameIterator(const CMTime& minorStep, const CMTime& majorStep, const CMTime& labelStep);

    /// Stands on `time`.
    void setFrame(const CMTime& time);
    /// Stands on `time` rounded down to a whole multiple of the minor (major,
    /// label) step; zero for a time that is no number or a result below zero.
    void setFrameModStep(const CMTime& time);
    void setFrameModBigStep(const CMTime& time);
    void setFrameModTextStep(const CMTime& time);

    CMTime getTime() const { return current; }
    /// Moves on by the minor (major, label) step and answers the new time.
    CMTime nextFrame();
    CMTime nextBigFrame();
    CMTime nextTextFrame();

    /// Whether the current time is a whole multiple of the major (label) step.
    bool isBigFrame() const;
    bool isTextFrame() const;
};
