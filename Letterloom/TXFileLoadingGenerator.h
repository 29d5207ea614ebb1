#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextGenerator.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWURL.h>

#include <cstdint>
#include <optional>
#include <string>

/// The generator's own elements in a project file: 1 "pathURL" (the file's
/// URL), 2 "relativeURL" (its path from the project file's folder).
TX_EXPORT extern const KWScope TXFileLoadingGeneratorScope[];

/// The base of text generators whose text comes from a file: the file's
/// location, whether the last load read it and the modification time it had
/// then. The location goes into the project file as a path relative to the
/// project's folder when the two share one ("relativeURL"), else as an
/// absolute file URL ("pathURL"), so a project moved with its text file
/// still finds it. Reading the file is the subclass's loadFile.
///
/// Files are read through the text framework's plain-text decoder: regular
/// files only, opened without blocking, at most 8 MiB. A file refused for
/// its kind or size is named once on stderr and shows nothing, like a file
/// that cannot be read.
class TX_EXPORT TXFileLoadingGenerator : public TXTextGenerator {
public:
    TXFileLoadingGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Takes the source's modification time and, when it names a file, its
    /// location; the loaded flag starts false.
    TXFileLoadingGenerator(const TXFileLoadingGenerator& source, std::uint32_t copyFlags);
    ~TXFileLoadingGenerator() override;

    // --- Operations added, in slot order -------------------------------------------------------

    /// Stores the location and loads the file; false, nothing changed, for a
    /// location without a file name.
    virtual bool setURL(const KWURL& url);
    virtual KWURL getURL() const;
    /// Reads the file at the location (the subclass's).
    virtual void loadFile() = 0;

    /// The file shown, for collecting a project; a collected copy is set
    /// back through setURL.
    KWURL getLoadedFileURL() const override { return _url; }
    void setLoadedFileURL(const KWURL& url) override { setURL(url); }

    // --- Project file ----------------------------------------------------------------------------

    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Loads the file once more, then the text layer's end of reading.
    bool parseEnd(KWSerializerReadStream& stream) override;

    bool isLoaded() const { return _loaded; }

    /// The path of `filePath` relative to the folder of `projectPath` (both
    /// absolute, "/"-separated), or empty when they share no folder below
    /// the root. Components compare exactly, as the file system does.
    static std::string relativePath(const std::string& projectPath, const std::string& filePath);
    /// A file URL of an absolute path ("file:///a%20b.txt").
    static std::string fileURLString(const std::string& path);
    /// A path with the URL's percent escapes replaced (the "file://" prefix
    /// dropped when present); empty for a malformed escape or a NUL.
    static std::string pathFromURLString(const std::string& text);
    /// The path with every byte but letters, digits and "/-_.~" escaped.
    static std::string escapePath(const std::string& path);

protected:
    /// The modification time of the file at path (nanoseconds since 1970),
    /// or none when it does not exist.
    static std::optional<std::int64_t> modificationTime(const std::string& path);
    /// Reads the whole file through the decoder's bounds; false when it
    /// cannot be read. A file refused for its kind or size is named on
    /// stderr, once per path in the process.
    static bool readTextFile(const std::string& path, KWString& text);

    KWURL _url;
    std::optional<std::int64_t> _modificationTime;
    bool _loaded = false;
};
