#pragma once

// `plexa render` into one movie (".mov", ".mp4"): the options a movie takes
// and refuses, and the run itself through the movie exporter.

#include <footloom/FLMovieWriter.h>

#include <Vantrix/VxRenderingTechnology.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

class QVDocument;

namespace plexa {

/// What `plexa render` asks of a movie.
struct MovieOptions {
    std::string file;   ///< the project
    std::string output; ///< the movie
    FLMovieWriter::Codec codec = FLMovieWriter::Codec::ProRes4444;
    bool noAudio = false;
    bool overwrite = false;
    bool json = false;
    bool quiet = false;
    double scale = 1.0;
    std::optional<int> quality;
    VxRenderingTechnology technology;
    long long first = 0, last = 0; ///< frames, both included
    /// Media drawn as offline (or sound mixed as silence) are listed but do
    /// not make the exit status 1.
    bool allowMissingMedia = false;
};

/// Whether the output names a movie (by its extension).
bool isMovieOutput(const char* output);

/// Checks the movie options of `plexa render` before the project opens and
/// fills the codec: -1 to go on, else the exit code (2, reported). codecName
/// is --codec or null; the flags say which options for stills were given.
int checkMovieOptions(const char* output, const char* codecName, bool chunk, bool skipExisting, bool node,
                      bool view, bool graph, FLMovieWriter::Codec& codec);

/// Renders the frames into the movie: the exit code (0 done; 1 a frame
/// failed, no movie, or the movie was made without some of its media, each
/// frame and the sound listed; 4 the movie exists or cannot be written; 130/143 by a
/// signal, no movie).
int renderMovie(const MovieOptions& options, QVDocument& document);

/// Names on standard error, once each, the effects a render drew frames
/// without (their plug-in missing, refused, or turned off as misbehaving),
/// with the frames concerned; `skipped` holds each frame with the effects
/// its render left out. Answers whether there was one: a problem, which
/// makes the exit status 1.
bool reportDroppedEffects(const char* file, const std::vector<std::pair<long long, std::vector<std::string>>>& skipped);
/// Names on standard error, once each, the effects whose plug-in failed to
/// render in frames that were written all the same (the plug-in's failure
/// picture, opaque red naming it, is in them), with the frames concerned;
/// `failed` holds each such frame with its failed effects. Answers whether
/// there was one: a failed frame, which makes the exit status 1.
bool reportFailedEffects(const char* file, const std::vector<std::pair<long long, std::vector<std::string>>>& failed);

} // namespace plexa
