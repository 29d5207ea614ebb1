/*
 * Tests scene settings through their setters and through XML held in memory. write() turns a
 * settings object into text, and read() parses text under a chosen stream version, with Document
 * as the outer handler that passes the settings element on to the object and reports the stream's
 * final time scale. Tests with many inputs run tables of cases and name the failing row in the
 * message. The application pointer, the animate flag and the audio hardware settings are shared by
 * the whole process, so the fixture restores or resets them after each test.
 */
#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Audio/QVAudioHardwareSettings.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>

#include <paramlink/QVCoreGlobals.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWXMLReadStream.h>
#include <kernwell/KWXMLWriteStream.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>

namespace scenesettingstest {

// Used as an input only. NaN compares unequal even to itself, so it could not serve as an expected
// value in EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Hands the document's "sceneSettings" element to the settings and keeps
// the read stream's time scale when it ends.
class Document : public KWSerializer {
public:
    explicit Document(QVSceneSettings& settings) : _settings(settings) {}
    // The three writing overrides are empty because this handler only takes part in reading;
    // write() calls the settings' own writing methods directly.
    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}
    // The scope must be pushed before the first element arrives, because parseElement recognises
    // the element by its tag number and not by its name.
    bool parseBegin(KWSerializerReadStream& stream) override
    {
        stream.pushScope(QVSceneSettings::getScope());
        return true;
    }
    // Taken at the end, not at the start, because the frame rate and NTSC elements inside the
    // settings can still change the stream's time scale while they are read.
    bool parseEnd(KWSerializerReadStream& stream) override
    {
        timeScale = stream.getTimeScale();
        return true;
    }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        // Once pushed, the settings object receives the child elements itself. An element with
        // another tag is accepted without a handler, so it does not fail the parse.
        if (element.getTag() == 74)
            stream.pushHandler(&_settings);
        return true;
    }
    // Stays invalid until parseEnd copies the stream's value, so a parse that never gets there
    // cannot be mistaken for one that set a time scale.
    CMTime timeScale = kCMTimeInvalid;

private:
    QVSceneSettings& _settings;
};

// Returns the settings as XML text. The result goes straight into read(), and two results can be
// compared as strings to show that nothing changed on the way.
std::string write(QVSceneSettings& settings, int major = 5)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, major, 0);
    settings.writeHeader(stream, false);
    settings.writeBody(stream, false, true, true);
    // The header and body calls leave the settings element open, so it is ended here, before the
    // stream is closed and the text is taken.
    stream.endElement();
    stream.close();
    return out.str();
}

// Reads a document; the version is the one given (the root has none).
CMTime read(const std::string& xml, QVSceneSettings& settings, int major = 5)
{
    KWXMLReadStream stream(xml.data(), xml.size());
    stream.setVersion(major, 0);
    Document doc(settings);
    stream.pushHandler(&doc);
    // A failed parse is recorded with the offending XML but does not stop the test, so the
    // caller's own checks still run on whatever was read.
    EXPECT_TRUE(stream.parse()) << xml;
    return doc.timeScale;
}

// The body is inserted as it stands, without escaping, so a case can supply attributes, several
// elements in a chosen order, or text that is not a number.
std::string element(const std::string& body) { return "<sceneSettings>" + body + "</sceneSettings>"; }

// Keeps the tests independent of their order. Settings take defaults from the application and the
// audio hardware when they are constructed, so a value left behind by one test would alter the
// objects built in the next.
class QVSceneSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { _previousApp = theApp; }
    void TearDown() override
    {
        // A test may have pointed theApp at an application on its own stack. That object is gone
        // by now, so the earlier pointer has to be put back before other code uses it.
        theApp = _previousApp;
        QVCoreGlobals::setAnimateFlag(false);
        QVAudioHardwareSettings::getInstance().reset();
    }

private:
    QVApplication* _previousApp = nullptr;
};

TEST_F(QVSceneSettingsTest, FrameDurations)
{
    struct Case {
        double rate;
        bool ntsc;
        bool throughSetter;
        std::int64_t value;
        std::int32_t timescale;
    };
    // Expected durations are spelled out as value over timescale. At 25 fps, 153600 / 25 = 6144. 7
    // does not divide 153600, so its row expects 256 / (7 × 256) = 256/1792. NTSC 30 is
    // 4004/120000, which equals 1001/30000. Rates that cannot be used expect 256/7680, a thirtieth
    // of a second. The largest whole rate that fits is 8388607, as 8388608 × 256 is 2^31, one more
    // than a signed 32-bit timescale holds.
    const Case cases[] = {
        {0, false, false, 256, 7680},
        {7, false, false, 256, 1792},
        {12, false, false, 12800, 153600},
        {25, false, false, 6144, 153600},
        {30, false, false, 5120, 153600},
        {50, false, false, 3072, 153600},
        {24, false, false, 6400, 153600},
        {30, true, false, 4004, 120000},
        {24, true, false, 5005, 120000},
        {60, true, false, 2002, 120000},
        {25, true, false, 6144, 153600},       // NTSC only for 24, 30, 60
        {29.97, false, false, 5120, 153600},   // the static rule alone rounds
        {29.97, false, true, 4004, 120000},    // the setter snaps to 30 NTSC
        {23.976, false, true, 5005, 120000},
        {59.94, false, true, 2002, 120000},
        {29.85, false, true, 5120, 153600},    // not snapped
        {30.05, false, true, 5120, 153600},
        {kNaN, false, false, 256, 7680},
        {kNaN, false, true, 256, 7680},
        {-5, false, false, 256, 7680},
        {-5, true, true, 256, 7680},
        {std::numeric_limits<double>::infinity(), false, false, 256, 7680},
        {1e12, false, false, 256, 7680},       // r × 256 beyond the timescale
        {8388608, false, false, 256, 7680},
        {8388607, false, false, 256, 2147483392},
    };
    for (const Case& c : cases) {
        CMTime d;
        // The two paths differ on purpose: the setter may replace the rate and turn NTSC on before
        // the duration is worked out, while the static function uses its arguments as given. 29.97
        // therefore gives 5120/153600 one way and 4004/120000 the other.
        if (c.throughSetter) {
            QVSceneSettings settings;
            settings.setFrameRate(c.rate, c.ntsc);
            d = settings.getFrameDuration();
        } else {
            d = QVSceneSettings::GetFrameDuration(c.rate, c.ntsc);
        }
        // Value and timescale are compared separately because 256/7680 and 5120/153600 are the
        // same length of time; comparing them as times would not show which form was returned.
        EXPECT_EQ(d.value, c.value) << c.rate << (c.ntsc ? " NTSC" : "") << (c.throughSetter ? " (set)" : "");
        EXPECT_EQ(d.timescale, c.timescale) << c.rate << (c.ntsc ? " NTSC" : "");
    }
}

TEST_F(QVSceneSettingsTest, SetFrameRateSnapsOnlyJustBelowTheNTSCRates)
{
    struct Case {
        double rate;
        double stored;
        bool ntsc;
        double displayed;
    };
    // 29.97 is stored as 30 with NTSC on and shown as 29.97 again. 29.85 is too far below 30 and
    // 30.05 lies above it, so both are stored unchanged. The shown rate has two decimals: 23.976
    // comes back as 23.98.
    const Case cases[] = {
        {29.97, 30, true, 29.97}, {23.976, 24, true, 23.98}, {59.94, 60, true, 59.94},
        {29.85, 29.85, false, 29.85}, {30.05, 30.05, false, 30.05}, {25, 25, false, 25},
    };
    for (const Case& c : cases) {
        QVSceneSettings settings;
        // NTSC is passed as false in each row, so a true flag afterwards can only come from the
        // snapping.
        settings.setFrameRate(c.rate, false);
        EXPECT_EQ(settings.frameRate, c.stored) << c.rate;
        EXPECT_EQ(settings.ntsc, c.ntsc) << c.rate;
        // The tolerance only absorbs floating-point error. It is far smaller than the gap between
        // 23.976 and 23.98, so the rounding to two decimals is really checked.
        EXPECT_NEAR(settings.getDisplayFrameRate(), c.displayed, 1e-9) << c.rate;
    }
}

TEST_F(QVSceneSettingsTest, TimeForFrameTruncatesTheScaledDuration)
{
    QVSceneSettings settings;
    settings.setFrameRate(30, false);
    // One frame at 30 fps is 5120 units, and 0.33 × 5120 = 1689.6, cut to 1689. The negative case
    // below expects -1689, so the cut goes towards zero; rounding down would give -1690.
    EXPECT_EQ(settings.getTimeForFrame(0.33), CMTimeMake(1689, 153600));
    EXPECT_EQ(settings.getTimeForFrame(2.5), CMTimeMake(12800, 153600));
    EXPECT_EQ(settings.getTimeForFrame(-0.33), CMTimeMake(-1689, 153600));
    // Inputs with no finite result get special times, not a wrapped integer: NaN gives an invalid
    // time and a frame number too large to represent gives positive infinity.
    EXPECT_FALSE(CMTIME_IS_VALID(settings.getTimeForFrame(kNaN)));
    EXPECT_TRUE(CMTIME_IS_POSITIVE_INFINITY(settings.getTimeForFrame(1e300)));
}

TEST_F(QVSceneSettingsTest, DisplayAspectRatioChangesTheWidthAndComesBack)
{
    QVSceneSettings settings;
    settings.width = 1920;
    settings.height = 1080;
    settings.pixelAspectRatio = 1;
    // The return value says whether the width changed. 1080 × 16/9 is already 1920, so nothing is
    // altered and no original width is saved.
    EXPECT_FALSE(settings.setTargetDisplayAspectRatio(16.0 / 9)) << "already the ratio";
    // 1080 × 4/3 = 1440. The height stays and the width gives way, with the former 1920 kept so
    // that the change can be undone.
    EXPECT_TRUE(settings.setTargetDisplayAspectRatio(4.0 / 3));
    EXPECT_EQ(settings.width, 1440);
    EXPECT_TRUE(settings.originalWidthSaved);
    EXPECT_EQ(settings.originalWidth, 1920);
    // Reaching the saved width again ends the saved state, so the flag means that the current
    // width differs from the base width.
    EXPECT_TRUE(settings.setTargetDisplayAspectRatio(16.0 / 9));
    EXPECT_EQ(settings.width, 1920);
    EXPECT_FALSE(settings.originalWidthSaved);
    // 1080 × (16/9 + 0.00001) is about 1920.01, which rounds to 1920. The comparison is made on
    // whole pixels, not on the ratio.
    EXPECT_FALSE(settings.setTargetDisplayAspectRatio(16.0 / 9 + 1e-5)) << "rounds to the same width";
}

TEST_F(QVSceneSettingsTest, TheWidthBeforeARatioChangeIsSavedAndReadBack)
{
    QVSceneSettings settings;
    settings.width = 1920;
    settings.height = 1080;
    settings.pixelAspectRatio = 1;
    EXPECT_EQ(write(settings).find("originalWidth"), std::string::npos) << "at its base width";
    ASSERT_TRUE(settings.setTargetDisplayAspectRatio(4.0 / 3));
    const std::string xml = write(settings);
    EXPECT_NE(xml.find("<originalWidth>1920</originalWidth>"), std::string::npos) << xml;
    QVSceneSettings loaded;
    read(xml, loaded);
    EXPECT_EQ(loaded.width, 1440);
    EXPECT_TRUE(loaded.originalWidthSaved);
    EXPECT_EQ(loaded.originalWidth, 1920);
    // The loaded object must behave like the one that was written: going back to 16:9 has to find
    // the saved 1920 and clear the flag, after which the element is no longer written.
    EXPECT_TRUE(loaded.setTargetDisplayAspectRatio(16.0 / 9));
    EXPECT_EQ(loaded.width, 1920);
    EXPECT_FALSE(loaded.originalWidthSaved) << "back at the width it had";
    EXPECT_EQ(write(loaded).find("originalWidth"), std::string::npos);

    // Older files have no such element; one naming the current width, or no
    // width at all, leaves the project at its base width.
    struct Case {
        const char* body;
        bool saved;
        std::int32_t originalWidth;
    };
    // The second and third rows hold the same elements in opposite order and expect the same
    // result, so the saved width cannot be judged against the current width until both have been
    // read. Zero, negative and non-numeric values count as no saved width.
    const Case cases[] = {
        {"<width>1440</width><height>1080</height>", false, 1440},
        {"<width>1440</width><originalWidth>1920</originalWidth>", true, 1920},
        {"<originalWidth>1920</originalWidth><width>1440</width>", true, 1920},
        {"<width>1440</width><originalWidth>1440</originalWidth>", false, 1440},
        {"<width>1440</width><originalWidth>0</originalWidth>", false, 1440},
        {"<width>1440</width><originalWidth>-5</originalWidth>", false, 1440},
        {"<width>1440</width><originalWidth>wide</originalWidth>", false, 1440},
    };
    for (const Case& c : cases) {
        QVSceneSettings s;
        // Deliberately stale values: a file without a usable original width must clear the flag
        // and replace 777 with the width just read, not merely leave the members alone.
        s.originalWidthSaved = true;
        s.originalWidth = 777;
        read(element(c.body), s);
        EXPECT_EQ(s.originalWidthSaved, c.saved) << c.body;
        EXPECT_EQ(s.originalWidth, c.originalWidth) << c.body;
    }
}

TEST_F(QVSceneSettingsTest, DisplayAspectRatioThatCannotGiveAWidthChangesNothing)
{
    struct Case {
        const char* name;
        double ratio;
        std::int32_t height;
        double pixelAspect;
    };
    // Each row spoils one input of the width calculation. The last two have valid inputs but
    // unusable results: 1e12 × 1080 does not fit in 32 bits, and 1e-6 × 1080 is about 0.001 pixel.
    const Case cases[] = {
        {"NaN ratio", kNaN, 1080, 1},
        {"infinite ratio", std::numeric_limits<double>::infinity(), 1080, 1},
        {"zero ratio", 0, 1080, 1},
        {"negative ratio", -4.0 / 3, 1080, 1},
        {"zero height", 4.0 / 3, 0, 1},
        {"negative height", 4.0 / 3, -1080, 1},
        {"zero pixel aspect", 4.0 / 3, 1080, 0},
        {"NaN pixel aspect", 4.0 / 3, 1080, kNaN},
        {"width beyond 32 bits", 1e12, 1080, 1},
        {"width below one pixel", 1e-6, 1080, 1},
    };
    for (const Case& c : cases) {
        QVSceneSettings settings;
        settings.width = 1920;
        settings.height = c.height;
        settings.pixelAspectRatio = c.pixelAspect;
        EXPECT_FALSE(settings.setTargetDisplayAspectRatio(c.ratio)) << c.name;
        EXPECT_EQ(settings.width, 1920) << c.name;
        EXPECT_FALSE(settings.originalWidthSaved) << c.name;
    }
}

TEST_F(QVSceneSettingsTest, DefaultsComeFromPreferencesAudioHardwareOrTheEffectHost)
{
    // Six channels and 48000 differ from the 2 and 44100 expected under a host further down, so
    // the checks can tell which source a default came from.
    QVAudioHardwareSettings::getInstance().setNumChannels(6);
    QVAudioHardwareSettings::getInstance().setSampleRate(48000);
    // With no application object the settings take the ordinary defaults: size from the
    // preferences, channels and sample rate from the audio hardware.
    theApp = nullptr;
    const QVSceneSettings plain;
    const QVPreferenceManager* prefs = QVPreferenceManager::Instance();
    EXPECT_EQ(plain.width, static_cast<std::int32_t>(prefs->getDefaultProjectWidth()));
    EXPECT_EQ(plain.height, static_cast<std::int32_t>(prefs->getDefaultProjectHeight()));
    EXPECT_EQ(plain.originalWidth, plain.width);
    EXPECT_EQ(plain.getHostAppProjectWidth(), plain.width);
    EXPECT_EQ(plain.audioChannels, 6u);
    EXPECT_EQ(plain.audioBytesPerSample, 4u);
    EXPECT_EQ(plain.audioSampleRate, 48000.0);
    EXPECT_EQ(plain.duration, 150u);
    EXPECT_EQ(plain.frameRate, 30.0);
    EXPECT_EQ(plain.viewGamut, -1);
    EXPECT_EQ(plain.fieldRenderingMode, 2);
    EXPECT_EQ(plain.parameterColorSpaceID, KWColorSpaceCache::kSRGB);
    EXPECT_EQ(plain.getBitDepth(), prefs->getRenderingTechnology().getBitDepth());

    QVApplication app;
    // The flag and the pointer must be set before the next object is constructed, since the
    // defaults are chosen in the constructor. The audio hardware still says 6 channels at 48000
    // and must now be ignored.
    app.hosted = true;
    theApp = &app;
    const QVSceneSettings hosted;
    EXPECT_EQ(hosted.width, 720);
    EXPECT_EQ(hosted.height, 480);
    EXPECT_EQ(hosted.audioChannels, 2u);
    EXPECT_EQ(hosted.audioBytesPerSample, 4u);
    EXPECT_EQ(hosted.audioSampleRate, 44100.0);
    EXPECT_EQ(hosted.backgroundColor.getAlpha(), 0.0f);
    EXPECT_EQ(hosted.backgroundColor.getRed(), 0.0f);
    // -1 marks a host size that has not been set. The getter then answers with the project's own
    // width, while the member itself keeps the marker.
    EXPECT_EQ(hosted.hostAppProjectWidth, -1);
    EXPECT_EQ(hosted.getHostAppProjectWidth(), 720) << "−1 answers the width";
    EXPECT_EQ(hosted.getHostAppProjectHeight(), 480);
    EXPECT_EQ(hosted.getBitDepth(), 2);

    const QVSceneSettings copy(hosted);
    EXPECT_EQ(copy.width, 720);
    // The copy must carry the -1 marker over and not the 480 that the getter would give, otherwise
    // its host height would no longer follow its own height.
    EXPECT_EQ(copy.hostAppProjectHeight, -1);
}

TEST_F(QVSceneSettingsTest, AnimateFlagMirrorsIntoTheChannelLibraryButNotWhenRead)
{
    QVSceneSettings settings;
    settings.setAnimateFlag(true);
    EXPECT_TRUE(settings.getAnimateFlag());
    EXPECT_TRUE(QVCoreGlobals::getAnimateFlag());
    // Also puts the global flag back to false, which the last check of this test relies on: a true
    // value there could only have come from reading the file.
    settings.setAnimateFlag(false);
    EXPECT_FALSE(QVCoreGlobals::getAnimateFlag());

    QVSceneSettings loaded;
    read(element("<animateFlag>1</animateFlag>"), loaded);
    EXPECT_TRUE(loaded.getAnimateFlag());
    EXPECT_FALSE(QVCoreGlobals::getAnimateFlag()) << "loading a project does not switch record mode on";
}

TEST_F(QVSceneSettingsTest, WritesItsElementsInOrderAndReadsThemBack)
{
    QVSceneSettings original;
    original.width = 1280;
    original.height = 720;
    original.duration = 300;
    // Stored as 30 with NTSC on, so the file carries a frame rate of 30 and NTSC 1, and reading
    // gives back 30.0 and not 29.97.
    original.setFrameRate(29.97, false);
    original.pixelAspectRatio = 0.9;
    original.workingGamut = 1;
    original.viewGamut = 3;
    original.audioChannels = 2;
    original.audioBytesPerSample = 2;
    original.motionBlurSamples = 16;
    original.presetPath = KWString("Broadcast HD 720");
    original.backgroundMode = 1;
    original.startTimecode = 3600;
    original.savePreviewMovie = true;
    original.sharpScaling = true;
    const std::string xml = write(original);

    // The names keep their opening bracket so that closing tags cannot match, and the background
    // colour ends in a space because it has attributes. Two bytes per sample appear in the file as
    // 2 × 8 = 16 bits.
    const char* order[] = {"<width>", "<height>", "<duration>", "<shouldOverrideRltDuration>", "<frameRate>",
                           "<NTSC>", "<pixelAspectRatio>", "<workingGamut>", "<viewGamut>", "<backgroundColor ",
                           "<audioChannels>", "<audioBitsPerSample>16<", "<fieldRenderingMode>",
                           "<motionBlurSamples>", "<motionBlurDuration>", "<sharpScaling>", "<startTimecode>",
                           "<presetPath>", "<backgroundMode>", "<reflectionRecursionLimit>", "<glyphOSCMode>",
                           "<animateFlag>", "<parameterColorSpaceID>", "<savePreviewMovie>"};
    std::size_t at = 0;
    for (const char* name : order) {
        // Each search starts where the previous name was found, so an element written too early is
        // not found and the order is checked along with the presence.
        const std::size_t found = xml.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " after " << at << " in " << xml;
        at = found;
    }
    // introducesAlpha at its usual true and an unset 360 mode are left out of the file; the second
    // half of the test gives them other values and expects them to be written.
    EXPECT_EQ(xml.find("introducesAlpha"), std::string::npos);
    EXPECT_EQ(xml.find("project360Mode"), std::string::npos);
    EXPECT_EQ(xml.find("audioSampleRate"), std::string::npos);
    EXPECT_NE(xml.find("<NTSC>1</NTSC>"), std::string::npos) << xml;

    QVSceneSettings loaded;
    read(xml, loaded);
    EXPECT_EQ(loaded.width, 1280);
    EXPECT_EQ(loaded.height, 720);
    EXPECT_EQ(loaded.duration, 300u);
    EXPECT_EQ(loaded.frameRate, 30.0);
    EXPECT_TRUE(loaded.ntsc);
    EXPECT_EQ(loaded.pixelAspectRatio, 0.9);
    EXPECT_EQ(loaded.workingGamut, 1);
    EXPECT_EQ(loaded.viewGamut, 3);
    EXPECT_EQ(loaded.audioBytesPerSample, 2u) << "16 bits are 2 bytes";
    EXPECT_EQ(loaded.motionBlurSamples, 16u);
    EXPECT_EQ(loaded.presetPath, KWString("Broadcast HD 720"));
    EXPECT_EQ(loaded.backgroundMode, 1);
    EXPECT_EQ(loaded.startTimecode, 3600u);
    EXPECT_TRUE(loaded.savePreviewMovie);
    EXPECT_TRUE(loaded.sharpScaling);
    EXPECT_TRUE(loaded.introducesAlpha);
    // Writing the loaded object again must give the same text, which also covers written members
    // that have no check of their own above.
    EXPECT_EQ(write(loaded), xml);

    QVSceneSettings special;
    special.introducesAlpha = false;
    special.set360ProjectMode(2);
    const std::string more = write(special);
    EXPECT_NE(more.find("<introducesAlpha>0</introducesAlpha>"), std::string::npos) << more;
    EXPECT_NE(more.find("<project360Mode>2</project360Mode>"), std::string::npos) << more;
    QVSceneSettings back;
    read(more, back);
    EXPECT_FALSE(back.introducesAlpha);
    EXPECT_TRUE(back.is360Project());
}

TEST_F(QVSceneSettingsTest, HostDurationFlagReadsUnderBothSpellingsAndIsWrittenUnderOne)
{
    const char* spellings[] = {"shouldOverrideRltDuration", "shouldOverrideRNDuration"};
    for (const char* spelling : spellings) {
        for (const bool on : {true, false}) {
            SCOPED_TRACE(std::string(spelling) + (on ? " 1" : " 0"));
            QVSceneSettings settings;
            // Starts from the opposite value, so the check passes only if the element was
            // recognised under this spelling and not because the default happened to match.
            settings.overrideHostDuration = !on;
            read(element(std::string("<") + spelling + ">" + (on ? "1" : "0") + "</" + spelling + ">"), settings);
            EXPECT_EQ(settings.overrideHostDuration, on);
            const std::string xml = write(settings);
            EXPECT_NE(xml.find(std::string("<shouldOverrideRltDuration>") + (on ? "1" : "0") + "<"),
                      std::string::npos)
                << xml;
            EXPECT_EQ(xml.find("shouldOverrideRNDuration"), std::string::npos) << xml;
        }
    }
}

TEST_F(QVSceneSettingsTest, FrameRatesThatCannotStandLeaveTheRateAsItWas)
{
    struct Case {
        const char* text;
        double rate; // the rate held afterwards; 30 is the one held before
    };
    // 8388607.4 is accepted, but 8388607.5 rounds to 8388608, whose timescale of 8388608 × 256 =
    // 2^31 no longer fits. Zero is kept although its duration is the 1/30 second fallback. 29.97
    // stays 29.97: reading does not snap to an NTSC rate as the setter does.
    const Case cases[] = {
        {"25", 25},          {"29.97", 29.97},    {"0", 0},     {"8388607", 8388607}, {"8388607.4", 8388607.4},
        {"2222222222", 30},  {"8388607.5", 30},   {"1e300", 30}, {"-30", 30},         {"-0.5", 30},
        {"nan", 30},         {"inf", 30},         {"-inf", 30},  {"thirty", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QVSceneSettings settings;
        // The table's 30 for refused rates only means something if a new object starts at 30, so
        // the row stops here if that default changes.
        ASSERT_EQ(settings.frameRate, 30.0);
        const std::string body = element(std::string("<frameRate>") + c.text + "</frameRate>");
        // Read as version 4 because files of that age also set the stream's time scale, which lets
        // one parse check both the rate and the scale. A refused number such as -30 still sets the
        // scale, from the 30 that is kept.
        const CMTime scale = read(body, settings, 4);
        EXPECT_EQ(settings.frameRate, c.rate);
        if (std::string(c.text) != "thirty")
            EXPECT_EQ(scale, QVSceneSettings::GetFrameDuration(c.rate, false)) << "old files count in the rate held";
        else
            EXPECT_FALSE(CMTIME_IS_VALID(scale)) << "no number: no time scale, as before";
        // What is held is written and read back as it is.
        QVSceneSettings again;
        // This round trip uses the current version and compares exactly, so a rate such as
        // 8388607.4 must be written with enough digits to come back as the same double.
        read(write(settings), again);
        EXPECT_EQ(again.frameRate, settings.frameRate);
    }
}

TEST_F(QVSceneSettingsTest, BackgroundModeFromLegacyElementsOrTheColour)
{
    struct Case {
        const char* name;
        std::string body;
        std::int32_t mode;
        float alpha;
    };
    // Without a mode element the mode follows from the colour, and alpha is then forced to 1:
    // opaque black gives 0, half-transparent grey gives 2. A mode given directly, or through the
    // older render and blend elements, leaves alpha alone. An explicit mode wins over a later
    // render element, as the last row shows.
    const Case cases[] = {
        {"opaque black, no mode", "<backgroundColor red=\"0\" green=\"0\" blue=\"0\" alpha=\"1\"/>", 0, 1},
        {"grey half alpha, no mode", "<backgroundColor red=\"0.2\" green=\"0.2\" blue=\"0.2\" alpha=\"0.5\"/>", 2, 1},
        {"no colour attributes", "<backgroundColor/>", 0, 1},
        {"mode given", "<backgroundColor red=\"0.2\" green=\"0\" blue=\"0\" alpha=\"0.5\"/><backgroundMode>1</backgroundMode>",
         1, 0.5f},
        {"render background on", "<renderBackground>1</renderBackground>", 1, 0},
        {"render background off", "<renderBackground>0</renderBackground>", 0, 0},
        {"blend background", "<renderBackground>1</renderBackground><blendBackground>1</blendBackground>", 2, 0},
        {"blend background off: mode from the colour", "<blendBackground>0</blendBackground>", 0, 1},
        {"mode then render on", "<backgroundMode>2</backgroundMode><renderBackground>1</renderBackground>", 2, 0},
    };
    for (const Case& c : cases) {
        QVSceneSettings settings;
        // Transparent black makes the alpha checks telling: a row that expects 0 shows that the
        // colour was not touched, and one that expects 1 without giving an alpha shows that it was
        // made opaque.
        settings.backgroundColor = KWColor(0, 0, 0, 0, KWGetUIColorSpace(0));
        read(element(c.body), settings);
        EXPECT_EQ(settings.backgroundMode, c.mode) << c.name;
        EXPECT_TRUE(settings.backgroundModeSet) << c.name;
        EXPECT_EQ(settings.backgroundColor.getAlpha(), c.alpha) << c.name;
    }
}

TEST_F(QVSceneSettingsTest, LegacyElements)
{
    struct Case {
        std::string body;
        KWWorkingGamutValue gamut;
    };
    // The older gamut numbers are mapped, not copied: 3 becomes 1, while 2 and 0 both become 0.
    const Case cases[] = {{"<gamut>3</gamut>", 1}, {"<gamut>2</gamut>", 0}, {"<gamut>0</gamut>", 0}};
    for (const Case& c : cases) {
        QVSceneSettings settings;
        read(element(c.body), settings);
        EXPECT_EQ(settings.workingGamut, c.gamut) << c.body;
    }
    QVSceneSettings settings;
    // Set to something other than the 96000 in the file, so the check can tell a dropped element
    // from one that was read.
    settings.audioSampleRate = 44100;
    // The remaining elements, including the empty width, have no checks of their own; they are
    // here because read() expects the whole parse to succeed with them present.
    read(element("<audioSampleRate>96000</audioSampleRate><use3D>1</use3D><antialiasing>4</antialiasing>"
                 "<parameterColorSpaceID>99</parameterColorSpaceID><width></width>"),
         settings);
    EXPECT_EQ(settings.audioSampleRate, 44100.0) << "dropped";
    EXPECT_EQ(settings.parameterColorSpaceID, KWColorSpaceCache::kSRGB) << "unknown IDs fall back to 3";
}

TEST_F(QVSceneSettingsTest, OldFilesSetTheTimeScaleAndTakeTheColourAsGenericRGB)
{
    QVSceneSettings old;
    // 153600 / 25 = 6144, so the scale comes from the rate in the file. The version 3 case below
    // adds NTSC and expects 4004/120000, so both elements count towards it.
    const CMTime scale = read(element("<frameRate>25</frameRate><NTSC>0</NTSC>"), old, 4);
    EXPECT_EQ(scale, CMTimeMake(6144, 153600));
    QVSceneSettings ntsc;
    EXPECT_EQ(read(element("<frameRate>30</frameRate><NTSC>1</NTSC>"), ntsc, 3), CMTimeMake(4004, 120000));
    QVSceneSettings current;
    const CMTime untouched = read(element("<frameRate>25</frameRate>"), current, 5);
    EXPECT_NE(untouched, CMTimeMake(6144, 153600)) << "only version 4 and older count frames";

    QVSceneSettings v3;
    read(element("<backgroundColor red=\"1\" green=\"0\" blue=\"0\" alpha=\"1\"/>"), v3, 3);
    const KWColorSpaceHandle ui = KWGetUIColorSpace(0);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(v3.backgroundColor.getColorSpace(), ui));
    // The expected colour is worked out with the library's own conversion from generic RGB to the
    // interface colour space, so the test does not depend on fixed component values.
    const KWColor expected = [&] {
        float r = 0, g = 0, b = 0, a = 0;
        KWColor(1, 0, 0, 1, KWColorSpaceCache::cgGenericRGB()).getRGBA(ui, r, g, b, a);
        return KWColor(r, g, b, a, ui);
    }();
    EXPECT_FLOAT_EQ(v3.backgroundColor.getRed(), expected.getRed());
    EXPECT_FLOAT_EQ(v3.backgroundColor.getGreen(), expected.getGreen());
    QVSceneSettings v5;
    // The same element as in the version 3 case. Here red must stay exactly 1, since converting a
    // colour that is already in the interface space would shift it.
    read(element("<backgroundColor red=\"1\" green=\"0\" blue=\"0\" alpha=\"1\"/>"), v5, 5);
    EXPECT_EQ(v5.backgroundColor.getRed(), 1.0f) << "already in the interface colour space";
}

} // namespace scenesettingstest
