#pragma once

// The output names of `plexa render`: a printf-like pattern with one frame
// number, read by our own rules (never handed to printf).

#include <optional>
#include <string>

namespace plexa {

/// An output-name pattern: text ending in ".png", ".tif", ".tiff" or ".exr"
/// (the still formats, exactly so) with at most one frame
/// number written "%d" or "%0Nd" (N digits: the number is padded with zeros
/// to that width). "%%" stands for one "%"; any other "%" is an error.
/// Without a number the pattern names one file, so it fits one frame only.
class RenderPattern {
public:
    /// The pattern of text, or nothing with the reason in why.
    static std::optional<RenderPattern> parse(const std::string& text, std::string* why);

    /// Whether the pattern holds a frame number.
    bool hasNumber() const { return _hasNumber; }
    /// The file name of a frame (a negative frame keeps its sign before the
    /// padding zeros, as printf would).
    std::string fileFor(long long frame) const;

private:
    std::string _prefix;
    std::string _suffix;
    int _width = 0;
    bool _hasNumber = false;
};

} // namespace plexa
