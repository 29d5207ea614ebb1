#pragma once

#include <kernwell/KWString.h>
#include <kernwell/KernwellExport.h>

/// The location of a file or folder: a file-system path.
///
/// A value type; an empty URL names nothing. Paths use "/" as separator and
/// are kept as given (no normalisation, no check that the file exists).
class KW_EXPORT KWURL {
public:
    KWURL() = default;
    explicit KWURL(const KWString& path) : _path(path) {}

    bool isEmpty() const { return _path.empty(); }
    const KWString& getPath() const { return _path; }
    /// The last component of the path ("clip.mov" of "/a/b/clip.mov"); a
    /// trailing "/" is ignored. Empty for an empty URL.
    KWString getFilename() const;
    /// The URL of the folder that holds this file or folder ("/a/b" of
    /// "/a/b/clip.mov", "/" of "/clip.mov"); empty when the path has no folder
    /// part.
    KWURL getContainingFolder() const;

    /// Image sequences are named with their frame range in brackets:
    /// "/shots/take[001-120].png" stands for take001.png ... take120.png in
    /// /shots. The start's digit count is the zero-padded width of every frame
    /// number. A range whose end is below its start is no sequence.
    bool isSequence() const;
    /// First and last frame numbers of a sequence; 0 when not a sequence.
    long getSequenceStart() const;
    long getSequenceEnd() const;
    /// Number of frames (end − start + 1); 0 when not a sequence.
    long getSequenceLength() const;
    /// The frame file's URL for index 0 … length − 1 (frame start + index);
    /// an empty URL when not a sequence or the index is out of range.
    KWURL getURLforIndex(long index) const;

    friend bool operator==(const KWURL& a, const KWURL& b) { return a._path == b._path; }
    friend bool operator!=(const KWURL& a, const KWURL& b) { return !(a == b); }

private:
    KWString _path;
};
