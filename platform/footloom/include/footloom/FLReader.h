#pragma once

#include <footloom/FootloomExport.h>

#include <cstdint>
#include <string>

/// The reader that handles a kind of media file, as FLMediaManager::findReader
/// finds it from the file's content.
class FL_EXPORT FLReader {
public:
    enum Kind : std::int32_t {
        kStill = 0,
        kLayeredStill = 1,
        kMovie = 2,
        kDocument = 3,
    };

    FLReader(Kind kind, std::uint32_t formatCode, std::string name)
        : _kind(kind), _formatCode(formatCode), _name(std::move(name))
    {
    }

    /// A four-character code of the format as a big-endian word: 'PNGf',
    /// 'JPEG', 'TIFF', 'EXR ', '8BPS', 'PDF ' (0x50444620), 'MooV' for movies
    /// and audio files.
    std::uint32_t getFormatType() const { return _formatCode; }
    const std::string& getName() const { return _name; }
    Kind getKind() const { return _kind; }
    /// Movies and audio files.
    bool isMovie() const { return _kind == kMovie; }
    /// Still images, layered or not (a still may form a numbered sequence).
    bool isStill() const { return _kind == kStill || _kind == kLayeredStill; }
    /// Media whose picture or sound changes over time.
    bool isTimeBased() const { return _kind == kMovie; }

private:
    Kind _kind;
    std::uint32_t _formatCode;
    std::string _name;
};
