#pragma once

// What the commands that render or mix a project say of the media they drew
// without (QVMediaRenderReport): each frame with the file and the reason on
// standard error, the same with --json, and exit status 1.

#include <Talvex/CompositorObject/QVMediaRenderReport.h>

#include <string>
#include <vector>

class QVScene;

namespace plexa {

using MediaProblem = QVMediaRenderReport::Problem;

/// The media problems of one frame.
struct FrameMediaProblems {
    long long frame = 0;
    std::vector<MediaProblem> problems;
};

/// Collects the render report for its life (and forgets it afterwards).
class MediaProblemCollection {
public:
    MediaProblemCollection();
    ~MediaProblemCollection();
    MediaProblemCollection(const MediaProblemCollection&) = delete;
    MediaProblemCollection& operator=(const MediaProblemCollection&) = delete;
};

/// The problems noted while frame `frame` of the scene rendered; forgotten.
std::vector<MediaProblem> takeFrameMediaProblems(const QVScene& scene, long long frame);
/// The frames from `first` to `last` that had problems, in order; forgotten.
std::vector<FrameMediaProblems> takeFramesMediaProblems(const QVScene& scene, long long first, long long last);

/// "plexa: FILE: frames A-B, C: REASON (layer "NAME")", a line for each
/// problem, with the frames it was found in (runs of consecutive frames as
/// "A-B") and the layer that drew it when known.
void printFrameMediaProblems(const std::vector<FrameMediaProblems>& frames);
/// "plexa: FILE: REASON (its sound mixed as silence in track "NAME")" for
/// each problem of the mix.
void printSoundProblems(const std::vector<MediaProblem>& problems);

/// A JSON array of the problems: {"file", "name", "reason", "layer"} each.
std::string mediaProblemsJSON(const std::vector<MediaProblem>& problems);
/// A JSON array of the media with problems: {"file", "name", "reason",
/// "layer", "frames": [N...], "sound": true|false} each, the frames' in the order of
/// their first frame, then the sound's.
std::string problemMediaJSON(const std::vector<FrameMediaProblems>& frames,
                             const std::vector<MediaProblem>& sound = {});

} // namespace plexa
