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

    friend bool operator==(const KWURL& a, const KWURL& b) { return a._path == b._path; }
    friend bool operator!=(const KWURL& a, const KWURL& b) { return !(a == b); }

private:
    KWString _path;
};
