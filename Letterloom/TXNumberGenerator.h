#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextGenerator.h>

#include <cstdint>
#include <memory>
#include <string>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelSeed;
class QVChannelUint32;
class TSNumberFormatter;

/// The text generator that shows a number: a value typed or keyframed by
/// the user, a count from Start to End over the layer's extent, or a random
/// number per frame or per group of frames. Formatted in the generator's
/// locale (plain, currency, percent, scientific, spelled out), or written
/// as 32 binary digits or as "0x" and 8 hexadecimal digits.
///
/// The project file holds the channels and one "region" element with the
/// locale's identifier.
class TX_EXPORT TXNumberGenerator : public TXTextGenerator {
public:
    /// 92EE4A34-6D5E-3B5E-… given as its two 64-bit words.
    static const KWUUID kFactoryID;

    /// Channel identifiers (persistent).
    enum : std::uint32_t {
        kValueID = 500,
        kStyleID = 501,
        kRandomID = 502,
        kAnimateID = 503,
        kPrecisionID = 504,
        kRandomSeedID = 505,
        kStartID = 506,
        kEndID = 507,
        kThousandsSeparatorID = 508,
        kCapitalizeID = 510,
        kMinimumDigitsID = 511,
        kRandomHoldFrameID = 512,
        kFolderID = 513,
    };

    /// Styles of the Style channel.
    enum Style : int { kStyleNumber = 0, kStyleCurrency = 1, kStylePercent = 2, kStyleScientific = 3,
                       kStyleSpellOut = 4, kStyleBinary = 5, kStyleHexadecimal = 6 };

    /// The project-file vocabulary of the generator's own element.
    static constexpr std::uint32_t kRegionElement = 1;
    static constexpr std::uint32_t kRegionValueAttribute = 1;

    TXNumberGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXNumberGenerator(const TXNumberGenerator& source, std::uint32_t copyFlags);
    ~TXNumberGenerator() override;
    /// The generator's assignment; the locale too from a number generator.
    QVSceneNode& operator=(const QVSceneNode& source) override;

    void generateString(KWString& out, const QVRenderParams& params) override;
    /// Records an undo step when a locale is replaced in a scene.
    void setLocale(const TSLocaleRef& locale) override;
    TSLocaleRef getLocale() const override;
    /// The base's insertion; the first time, End's default becomes the
    /// last frame number of the extent.
    void didAddToScene(QVScene* scene) override;
    QVSceneNode* getPreviewSceneNode() override;

    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    bool parseEnd(KWSerializerReadStream& stream) override;

    /// Sets the formatter's style from Style and its locale to the held one.
    void updateFormatter();

    /// The number platform style of a Style value: v with v − 1 below 4
    /// (unsigned) gives v + 1, any other 0.
    static int platformStyleForStyle(std::uint32_t style);
    /// The low 32 bits of v truncated toward zero, through a 64-bit integer
    /// that saturates at its limits; NaN gives 0.
    static std::uint32_t low32Bits(double v);
    /// The spelled-out number s with its decimal words cut to `precision`
    /// words after the locale's decimal word (all of them, with the word,
    /// for precision 0).
    static std::u16string trimSpelledDecimals(const std::u16string& s, const std::string& localeIdentifier,
                                              std::uint32_t precision);

    QVChannelFolder* getFolder() const { return _folder; }
    QVChannelBool* getAnimateChannel() const { return _animate; }
    QVChannelDouble* getValueChannel() const { return _value; }
    QVChannelDouble* getStartChannel() const { return _start; }
    QVChannelDouble* getEndChannel() const { return _end; }
    QVChannelEnum* getStyleChannel() const { return _style; }
    QVChannelUint32* getPrecisionChannel() const { return _precision; }
    QVChannelUint32* getMinimumDigitsChannel() const { return _minimumDigits; }
    QVChannelBool* getThousandsSeparatorChannel() const { return _thousands; }
    QVChannelBool* getCapitalizeChannel() const { return _capitalize; }
    QVChannelBool* getRandomChannel() const { return _random; }
    QVChannelSeed* getRandomSeedChannel() const { return _seed; }
    QVChannelUint32* getRandomHoldFrameChannel() const { return _hold; }
    bool isEndInitialized() const { return _endInitialized; }

private:
    void makeChannels();
    void bindChannels();
    /// The value shown at time t (frame duration d, extent start S and
    /// duration D).
    double computeValue(const CMTime& t, const CMTime& d, const CMTime& S, const CMTime& D, std::uint32_t precision);

    QVChannelFolder* _folder = nullptr;
    QVChannelBool* _animate = nullptr;
    QVChannelDouble* _value = nullptr;
    QVChannelDouble* _start = nullptr;
    QVChannelDouble* _end = nullptr;
    QVChannelEnum* _style = nullptr;
    QVChannelUint32* _precision = nullptr;
    QVChannelUint32* _minimumDigits = nullptr;
    QVChannelBool* _thousands = nullptr;
    QVChannelBool* _capitalize = nullptr;
    QVChannelBool* _random = nullptr;
    QVChannelSeed* _seed = nullptr;
    QVChannelUint32* _hold = nullptr;

    std::unique_ptr<TSNumberFormatter> _formatter;
    TSLocaleRef _locale;
    bool _endInitialized = false;
};
