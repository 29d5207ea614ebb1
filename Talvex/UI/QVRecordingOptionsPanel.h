#pragma once

#include <Talvex/TalvexExport.h>

#include <functional>

/// The keyframe recording options, run as a modal panel: whether keyframes
/// are recorded during playback and how recorded keyframes are thinned
/// (the preferences QVScene reads when recording starts).
class QV_EXPORT QVRecordingOptionsPanel {
public:
    QVRecordingOptionsPanel();
    ~QVRecordingOptionsPanel();

    /// Shows the options modally and keeps what the user confirms; answers
    /// whether the options were confirmed.
    bool openDialog();

    /// How many panels were opened in this process (tests).
    static int openCount();
};
