/*
 * Turns the media problems that QVMediaRenderReport gathers during a render into text for standard
 * error or JSON strings. Collecting is switched on while a MediaProblemCollection lives; in that
 * time the problems are taken out frame by frame, then handed as plain vectors to the print and
 * JSON functions. Those functions hold no state, and the two that work on frames regroup the
 * problems from "by frame" to "by problem", using the == of MediaProblem.
 */
#include "MediaProblems.h"

#include "Commands.h"

#include <Talvex/CompositorObject/QVScene.h>

#include <algorithm>
#include <cstdio>

namespace plexa {

MediaProblemCollection::MediaProblemCollection() { QVMediaRenderReport::setCollecting(true); }

// Copying is deleted in the header because a copy's end would switch collecting off while the
// first object still lives.
MediaProblemCollection::~MediaProblemCollection() { QVMediaRenderReport::setCollecting(false); }

std::vector<MediaProblem> takeFrameMediaProblems(const QVScene& scene, long long frame)
{
    // A frame is the span from its own time to that of the next: frame 10 asks for the times of
    // frames 10 and 11.
    return QVMediaRenderReport::take(scene.getTimeForFrame(static_cast<double>(frame)),
                                     scene.getTimeForFrame(static_cast<double>(frame + 1)));
}

std::vector<FrameMediaProblems> takeFramesMediaProblems(const QVScene& scene, long long first, long long last)
{
    std::vector<FrameMediaProblems> frames;
    // `last` is included, and first > last gives an empty result.
    for (long long frame = first; frame <= last; ++frame) {
        std::vector<MediaProblem> problems = takeFrameMediaProblems(scene, frame);
        if (!problems.empty())
            frames.push_back({frame, std::move(problems)});
    }
    return frames;
}

void printFrameMediaProblems(const std::vector<FrameMediaProblems>& frames)
{
    // One line a problem, its frames in runs: "frames 0-59, 70: missing".
    std::vector<std::pair<MediaProblem, std::vector<long long>>> lines;
    for (const FrameMediaProblems& f : frames)
        for (const MediaProblem& p : f.problems) {
            // A linear search keeps the lines in the order the problems first turned up and needs
            // only == on a problem.
            auto it = std::find_if(lines.begin(), lines.end(), [&](const auto& line) { return line.first == p; });
            if (it == lines.end()) {
                lines.push_back({p, {}});
                it = lines.end() - 1;
            }
            it->second.push_back(f.frame);
        }
    for (const auto& [problem, numbers] : lines) {
        std::string text;
        for (std::size_t i = 0; i < numbers.size();) {
            std::size_t end = i;
            // Relies on ascending numbers. With 0 to 59 and 70, `end` stops at 59 and gives
            // "0-59", then 70 stands alone as ", 70".
            while (end + 1 < numbers.size() && numbers[end + 1] == numbers[end] + 1)
                ++end;
            text += (text.empty() ? "" : ", ") + std::to_string(numbers[i]);
            if (end > i)
                text += "-" + std::to_string(numbers[end]);
            i = end + 1;
        }
        const std::string layer = problem.layer.empty() ? std::string() : " (layer \"" + problem.layer + "\")";
        std::fprintf(stderr, "plexa: %s: %s %s: %s%s\n", problem.file.c_str(), numbers.size() == 1 ? "frame" : "frames",
                     text.c_str(), problem.reason.c_str(), layer.c_str());
    }
}

void printSoundProblems(const std::vector<MediaProblem>& problems)
{
    for (const MediaProblem& p : problems) {
        const std::string track = p.layer.empty() ? std::string() : " in track \"" + p.layer + "\"";
        std::fprintf(stderr, "plexa: %s: %s (its sound mixed as silence%s)\n", p.file.c_str(), p.reason.c_str(),
                     track.c_str());
    }
}

namespace {

// Leaves the object open, without its "}", so that problemMediaJSON can add more keys; each caller
// closes it.
std::string problemJSON(const MediaProblem& p)
{
    return "{\"file\": " + jsonText(p.file) + ", \"name\": " + jsonText(p.name) + ", \"reason\": " +
           jsonText(p.reason) + ", \"layer\": " + jsonText(p.layer);
}

} // namespace

std::string mediaProblemsJSON(const std::vector<MediaProblem>& problems)
{
    std::string text = "[";
    for (std::size_t i = 0; i < problems.size(); ++i)
        text += (i ? ", " : "") + problemJSON(problems[i]) + "}";
    return text + "]";
}

std::string problemMediaJSON(const std::vector<FrameMediaProblems>& frames, const std::vector<MediaProblem>& sound)
{
    struct Medium {
        MediaProblem problem;
        std::vector<long long> frames;
        bool sound = false;
    };
    std::vector<Medium> media;
    // The reference returned points into `media` and holds only until the next push_back, so
    // callers use it at once.
    auto find = [&](const MediaProblem& p) -> Medium& {
        auto it = std::find_if(media.begin(), media.end(), [&](const Medium& m) { return m.problem == p; });
        if (it != media.end())
            return *it;
        media.push_back({p, {}, false});
        return media.back();
    };
    for (const FrameMediaProblems& f : frames)
        for (const MediaProblem& p : f.problems)
            find(p).frames.push_back(f.frame);
    // Runs after the frames, so a problem found only in the sound comes last, with "frames": []
    // and "sound": true.
    for (const MediaProblem& p : sound)
        find(p).sound = true;
    std::string text = "[";
    for (std::size_t i = 0; i < media.size(); ++i) {
        text += (i ? ", " : "") + problemJSON(media[i].problem) + ", \"frames\": [";
        for (std::size_t k = 0; k < media[i].frames.size(); ++k)
            text += (k ? ", " : "") + std::to_string(media[i].frames[k]);
        text += std::string("], \"sound\": ") + (media[i].sound ? "true" : "false") + "}";
    }
    return text + "]";
}

} // namespace plexa
