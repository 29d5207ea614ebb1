#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextGenerator.h>

#include <kernwell/KWScope.h>

#include <typeset/TSDateFormatter.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QVChannelBool;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;

/// The text generator that shows a date and time: a fixed or keyframed
/// moment (Value), or one that runs from Start to End over the layer's time
/// extent (Animate). Moments are seconds since the reference date, 1 January
/// 2001 00:00 UTC. The text is ICU's for the generator's locale in the
/// chosen date and time styles, cut to the minute, hour, day, month or year
/// (Units), in 24-hour form when the user's own locale prefers it, and, with
/// Padding, with a "0" before every lone digit.
/// The generator's file vocabulary: the element "region" and its "value".
TX_EXPORT extern const KWScope TXTimeDateGeneratorScope[];

class TX_EXPORT TXTimeDateGenerator : public TXTextGenerator {
public:
    static const KWUUID kFactoryID;

    enum ChannelID : std::uint32_t {
        kTimeStyleID = 500,
        kDateStyleID = 501,
        kAnimateID = 502,
        kValueID = 503,
        kStartID = 504,
        kEndID = 505,
        kUnitsID = 506,
        kUpdateTimeID = 507,
        kPaddingID = 508,
        kFolderID = 509,
    };

    TXTimeDateGenerator(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXTimeDateGenerator(const TXTimeDateGenerator& source, std::uint32_t copyFlags);
    ~TXTimeDateGenerator() override;
    TXTimeDateGenerator& operator=(const TXTimeDateGenerator&) = delete;
    /// The text layer's assignment, then the source's locale when it is a
    /// time/date generator.
    TXTimeDateGenerator& operator=(const QVSceneNode& other) override;

    QVSceneNode* getPreviewSceneNode() override;
    void generateString(KWString& out, const QVRenderParams& params) override;
    /// Replacing a held locale of a generator in a scene records the undo
    /// step "Text Generator Region Change"; the first locale records none.
    void setLocale(const TSLocaleRef& locale) override;
    TSLocaleRef getLocale() const override;

    /// After the text layer's body, the element "region" with the
    /// attribute "value", the locale's identifier; reading it sets the
    /// locale.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// The base's insertion; the first time, End becomes Start plus the
    /// extent's duration (its default too, and always saved).
    void didAddToScene(QVScene* scene) override;

    /// The formatter takes the date style, the time style and the locale.
    void updateFormatter();
    /// The 24-hour adaptation of the formatter's current pattern, by the
    /// user's own locale's preferred hour.
    void check24HourFormat();
    /// Value at a time, as seconds since the reference date.
    void setTimeDate(const CMTime& time, double secondsSinceReferenceDate);
    double getTimeDate(const CMTime& time) const;
    /// Value at a time becomes now.
    void setCurrentTimeDate(const CMTime& time);

    /// Cuts a moment to a unit: 0 the moment, 1 the minute, 2 the hour (both
    /// keep the fraction of a second; the whole seconds count in 64 bits and
    /// beyond), 3 the day, 4 the month, 5 the year (midnight of that day, of
    /// the month's first, of 1 January, in Pacific time, whatever the user's
    /// zone). Nothing for a unit outside 0 to 5.
    static std::optional<double> cutToUnit(double seconds, int unit);
    /// A "0" before every lone ASCII digit (one whose neighbours, as the
    /// text then stands, are no digits): "5/3/18" becomes "05/03/18".
    static std::u16string padLoneDigits(std::u16string text);
    /// The 24-hour form of a pattern when it has "h" and the user's hour
    /// pattern has "H": the first run of "h" becomes as many "H", and each
    /// "a" (with the blank before it) goes. Quoted literals are left alone.
    /// Nothing when the pattern stays as it is.
    static std::optional<std::string> adapt24Hour(const std::string& pattern, const std::string& userHourPattern);
    /// Seconds since the reference date now.
    static double now();

    QVChannelFolder* getFolder() const { return _folder; }
    QVChannelBool* getAnimateChannel() const { return _animate; }
    QVChannelDouble* getValueChannel() const { return _value; }
    QVChannelDouble* getStartChannel() const { return _start; }
    QVChannelDouble* getEndChannel() const { return _end; }
    QVChannelBool* getPaddingChannel() const { return _padding; }
    QVChannelEnum* getUnitsChannel() const { return _units; }
    QVChannelEnum* getTimeStyleChannel() const { return _timeStyle; }
    QVChannelEnum* getDateStyleChannel() const { return _dateStyle; }
    QVChannelEnum* getUpdateTimeChannel() const { return _updateTime; }
    const TSDateFormatter& getFormatter() const { return *_formatter; }
    bool isEndInitialized() const { return _endInitialized; }

private:
    void makeChannels(bool fresh);

    QVChannelFolder* _folder = nullptr;
    QVChannelBool* _animate = nullptr;
    QVChannelDouble* _value = nullptr;
    QVChannelDouble* _start = nullptr;
    QVChannelDouble* _end = nullptr;
    QVChannelBool* _padding = nullptr;
    QVChannelEnum* _units = nullptr;
    QVChannelEnum* _timeStyle = nullptr;
    QVChannelEnum* _dateStyle = nullptr;
    QVChannelEnum* _updateTime = nullptr;
    std::unique_ptr<TSDateFormatter> _formatter;
    TSLocaleRef _locale; // guarded by the layer's lock
    bool _endInitialized = false;
};
