#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXFileLoadingGenerator.h>

#include <cstdint>
#include <vector>

class QVChannelBool;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelPercent;
class QVChannelSeed;

/// The text generator that shows one line of a plain-text file per frame.
/// The file is read into lines (split at every newline character, so CR LF
/// leaves an empty line between), read again when its modification time
/// changes, and the line of each frame is picked by one of seven speed
/// curves, optionally through a seeded shuffle. A file that has gone shows
/// the missing-file text.
class TX_EXPORT TXTextFromFileGenerator : public TXFileLoadingGenerator {
public:
    /// E0DA4075-… given as its two 64-bit words.
    static const KWUUID kFactoryID;

    enum : std::uint32_t {
        kRandomID = 500,
        kRandomSeedID = 501,
        kSpeedID = 502,
        kCustomSpeedID = 503,
        kFolderID = 504,
        kEasedCurvesID = 505,
    };

    TXTextFromFileGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXTextFromFileGenerator(const TXTextFromFileGenerator& source, std::uint32_t copyFlags);
    ~TXTextFromFileGenerator() override;

    // --- Operations added, in slot order ---------------------------------------------------------

    void loadFile() override;
    QVSceneNode* getPreviewSceneNode() override;
    /// False without a file name; else the path goes into `path` and the
    /// answer is whether the file cannot be opened for reading.
    bool isMissingFile(KWString& path) override;

    void generateString(KWString& out, const QVRenderParams& params) override;
    /// The base's insertion, then Custom Speed runs from 0 at the extent's
    /// start to 100 at its last frame.
    void didAddToScene(QVScene* scene) override;
    /// Projects of major version 4 or lower keep the older speed curves.
    bool parseBegin(KWSerializerReadStream& stream) override;

    /// Deletes every line.
    void clearText();
    const std::vector<KWString>& getLines() const { return _lines; }
    /// The lines of `text`, split at U+000A–U+000D, U+0085, U+2028, U+2029.
    static std::vector<KWString> splitLines(const KWString& text);
    /// The line position of speed `speed` (Z the fraction of the extent,
    /// N lines, C the custom speed, eased the switch), limited to 0…N−1
    /// through a saturating integer conversion (NaN gives 0).
    static std::uint32_t lineIndex(int speed, double Z, std::uint32_t N, double C, bool eased);
    /// The seeded shuffle of 0…N−1 (drand48's sequence for the seed).
    static std::vector<std::uint32_t> permutation(std::uint32_t N, std::uint32_t seed);

    void setPreview(bool preview) { _preview = preview; }
    bool isPreview() const { return _preview; }

    QVChannelEnum* getSpeedChannel() const { return _speed; }
    QVChannelPercent* getCustomSpeedChannel() const { return _customSpeed; }
    QVChannelBool* getRandomChannel() const { return _random; }
    QVChannelSeed* getRandomSeedChannel() const { return _seed; }
    QVChannelBool* getEasedCurvesChannel() const { return _eased; }

private:
    void makeChannels();
    void bindChannels();

    std::vector<KWString> _lines;
    bool _preview = false;
    QVChannelFolder* _folder = nullptr;
    QVChannelEnum* _speed = nullptr;
    QVChannelPercent* _customSpeed = nullptr;
    QVChannelBool* _random = nullptr;
    QVChannelSeed* _seed = nullptr;
    QVChannelBool* _eased = nullptr;
};
