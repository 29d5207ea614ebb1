#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWColorSpaceHandle.h>

class QVRenderParams;

/// Replaces the output colour space of a render request for a scope and puts
/// the one in force before back when it ends. The motion-blur render uses it
/// to produce and blend its samples in the working colour space and convert
/// once at the end.
class QV_EXPORT QVOutputColorSpaceSentry {
public:
    /// Saves the output colour space (the stored one, unset when unset).
    explicit QVOutputColorSpaceSentry(QVRenderParams& params);
    /// Saves it and sets the output colour space to `space`.
    QVOutputColorSpaceSentry(QVRenderParams& params, const KWColorSpaceHandle& space);
    /// Sets the saved output colour space back.
    ~QVOutputColorSpaceSentry();

    QVOutputColorSpaceSentry(const QVOutputColorSpaceSentry&) = delete;
    QVOutputColorSpaceSentry& operator=(const QVOutputColorSpaceSentry&) = delete;

    /// The output colour space in force when the sentry was made: the one
    /// stored then, or the params' working colour space when none was.
    const KWColorSpaceHandle& getPrevColorSpace() const;

private:
    QVRenderParams& _params;
    KWColorSpaceHandle _previous;
};
