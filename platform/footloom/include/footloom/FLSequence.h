#pragma once

#include <footloom/FootloomExport.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// Numbered image sequences: files that differ only in a frame number.
///
/// A file's frame number is the last run of digits before its extension
/// ("shot_0042.png" → 42, "take12_final.tif" → 12); the text before the run
/// is its prefix, between the run and the extension its suffix. Frames of one
/// sequence share folder, prefix, suffix, extension and digit count (so
/// "a9.png" and "a10.png" are not one sequence, "a09.png" and "a10.png" are).
/// A run whose value is beyond 64 bits is no number.
class FL_EXPORT FLSequence {
public:
    /// A file name split around its frame number.
    struct FrameName {
        std::string folder; ///< with its trailing "/", or empty
        std::string prefix;
        std::uint64_t number = 0;
        std::uint32_t digits = 0;
        std::string suffix;
        std::string extension; ///< with its ".", or empty
    };

    /// The split of `path`, or nothing when its name holds no frame number.
    static std::optional<FrameName> parse(const std::string& path);

    /// The sequence `path` belongs to among `paths` (full paths, any order,
    /// `path` itself may or may not be listed): the longest run of
    /// consecutive frame numbers that holds the file's, of at least two
    /// frames, named "folder/prefix[first-last]suffix.ext" with the frames'
    /// padding. Empty when there is none.
    static std::string getSequenceName(const std::vector<std::string>& paths, const std::string& path);

    /// Whether `path` is one of the frames of the sequence named
    /// `sequencePath` (in the notation above).
    static bool isMatch(const std::string& sequencePath, const std::string& path);
};
