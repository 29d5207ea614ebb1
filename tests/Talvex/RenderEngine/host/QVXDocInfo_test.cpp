// The host's audio, document information, markers and the project-file
// scan, through the exported interface.

#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Channels/QVChannelObjectRoot.h>
#include <Talvex/CompositorObject/QVAudioMasterTrack.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/state/QVTimeMarker.h>
#include <Talvex/UI/state/QVTimeMarkerSet.h>

#include <cmtime/CMTime.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qvxdocinfo_test {

namespace fs = std::filesystem;

// Checks what a host can read from a project: the settings scan of an unopened file, and the
// settings, audio and markers of a loaded or new document. The scan tests mostly write small files
// into a scratch folder and need no engine; the rest use a fixture that starts the engine for each
// test and shuts it down after. Records are often filled with a byte pattern before a call, so
// that written, cleared and untouched fields can be told apart. Loaded documents are freed with a
// last argument of 1, new ones with 0.
std::string sample(const char* name)
{
    // PLEXA_TEST_DATA_DIR has to be a string literal, since it is joined to the next literal at
    // compile time.
    return std::string(PLEXA_TEST_DATA_DIR "/../../samples/").append(name);
}

// Looks at raw bytes, so padding between fields counts too; a size of zero gives true.
bool allZero(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

/// A scratch folder of the test, removed afterwards.
class Scratch {
public:
    // The process id and the test's name keep runs side by side apart. The name comes from the
    // running test, so a Scratch can only be made inside one: outside, current_test_info() is
    // null.
    Scratch()
        : _path(fs::temp_directory_path() / ("qvx-docinfo-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name()))
    {
        fs::remove_all(_path);
        fs::create_directories(_path);
    }
    ~Scratch() { fs::remove_all(_path); }
    std::string write(const std::string& name, const std::string& text) const
    {
        const fs::path file = _path / name;
        // The stream is a temporary and closes at the end of this statement, so the text is
        // written out before the path is returned. Opening truncates, which lets a test write the
        // same name again; binary mode keeps the line ends as given.
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

private:
    fs::path _path;
};

std::string lines(int count, const std::string& line = "<!-- filler -->")
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

// A settings block without a root element, for the tests to wrap. Its 6 audio channels and 96000
// Hz differ from the 2 and 44100 the scan reports, so a scan that read them would be caught.
const std::string kSettings = "  <sceneSettings>\n"
                              "\t<width>1920</width>\n"
                              "\t<height>1080</height>\n"
                              "\t<duration>240</duration>\n"
                              "\t<frameRate>29.97</frameRate>\n"
                              "\t<NTSC>1</NTSC>\n"
                              "\t<channels>3</channels>\n"
                              "\t<channelDepth>16</channelDepth>\n"
                              "\t<pixelAspectRatio>0.9</pixelAspectRatio>\n"
                              "\t<fieldRenderingMode>1</fieldRenderingMode>\n"
                              "\t<audioChannels>6</audioChannels>\n"
                              "\t<audioSampleRate>96000</audioSampleRate>\n"
                              "  </sceneSettings>\n";

// ---- the project-file scan (no engine started in these tests) ----

TEST(QVXGetURLInfo, ScansTheSettingsWithFixedAudioBeforeInitialisation)
{
    // The scan has to work before QVXInitialize, so no application object may exist here; the last
    // check shows that the scan did not make one.
    ASSERT_EQ(theApp, nullptr);
    const Scratch scratch;
    _QVXDocInfo info;
    // The fill makes the fields wrong to begin with, so a zero such as is360Project or the
    // reserved bytes must have been written by the scan.
    std::memset(&info, 0xAB, sizeof(info));
    const std::string file = scratch.write("a.plxn", "<?xml version=\"1.0\"?>\n<qvml version=\"5.10\">\n" + kSettings +
                                                         "<audioTracks>0</audioTracks>\n</qvml>\n");
    ASSERT_EQ(QVXGetURLInfo(file.c_str(), &info), QVX_SUCCESS);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.width, 1920);
    EXPECT_EQ(info.height, 1080);
    EXPECT_EQ(info.is360Project, 0);
    EXPECT_EQ(info.duration, 240);
    EXPECT_DOUBLE_EQ(info.frameRate, 29.97);
    EXPECT_EQ(info.ntsc, 1);
    EXPECT_EQ(info.channels, 3);
    EXPECT_EQ(info.bitsPerChannel, 16);
    EXPECT_DOUBLE_EQ(info.pixelAspectRatio, 0.9);
    EXPECT_EQ(info.fieldRenderingMode, 1);
    // Whatever the file says of its audio.
    EXPECT_EQ(info.audioChannels, 2);
    EXPECT_EQ(info.audioBytesPerSample, 4);
    EXPECT_EQ(info.audioSampleRate, 44100.0);
    EXPECT_EQ(info.hasAudio, 0);
    EXPECT_TRUE(allZero(info.reserved, sizeof(info.reserved)));
    EXPECT_EQ(theApp, nullptr);
}

TEST(QVXGetURLInfo, TheTableOfScans)
{
    const Scratch scratch;
    const std::string settingsAndTracks = "<qvml>\n" + kSettings + "<audioTracks>2</audioTracks>\n";
    // One file and what its scan gives. For a result other than 0 the whole record must be zero,
    // so width and hasAudio are then not compared.
    struct Case {
        const char* name;
        std::string text;
        int result;
        int width;
        int hasAudio;
    };
    // The root element must come within the first 101 pieces read. Without a settings block the
    // scan still succeeds with width 0, and so it does for an empty file. hasAudio is 1 for a
    // track count above zero, and also for an encoding document that lists 0 tracks.
    const Case cases[] = {
        {"root on line 101", lines(100) + "<qvml version=\"5\">\n" + kSettings, 0, 1920, 0},
        {"root on line 102", lines(101) + "<qvml version=\"5\">\n" + kSettings, 7, 0, 0},
        // A line of 3,000 characters is two pieces: 99 + 2 lines before it.
        {"long line counts twice", lines(99) + std::string(3000, 'x') + "\n<qvml>\n" + kSettings, 7, 0, 0},
        {"indented root", lines(3) + " \t <qvml>\n" + kSettings, 0, 1920, 0},
        {"audio tracks", settingsAndTracks, 0, 1920, 1},
        {"no audio tracks", "<qvml>\n<audioTracks>0</audioTracks>\n", 0, 0, 0},
        {"encoding document", "<qvml>\n<isEncodraDoc>anything</isEncodraDoc>\n<audioTracks>0</audioTracks>\n", 0, 0,
         1},
        // Both seen: the scan stops, the later lines are never read.
        {"stops after both", settingsAndTracks + "<audioTracks>0</audioTracks>\n<isEncodraDoc>1</isEncodraDoc>\n", 0,
         1920, 1},
        // Lines inside the export settings are skipped.
        {"export settings skipped",
         "<qvml>\n<exportSettings>\n<audioTracks>5</audioTracks>\n</exportSettings>\n<audioTracks>0</audioTracks>\n", 0,
         0, 0},
        {"empty file", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string file = scratch.write("case.plxn", c.text);
        _QVXDocInfo info;
        std::memset(&info, 0xAB, sizeof(info));
        EXPECT_EQ(QVXGetURLInfo(file.c_str(), &info), c.result) << c.name;
        if (c.result != 0) {
            // A failed scan clears the record, padding included, rather than leaving the fill.
            EXPECT_TRUE(allZero(&info, sizeof(info))) << c.name;
            continue;
        }
        EXPECT_EQ(info.valid, 1) << c.name;
        EXPECT_EQ(info.width, c.width) << c.name;
        EXPECT_EQ(info.hasAudio, c.hasAudio) << c.name;
        EXPECT_EQ(info.audioChannels, 2) << c.name;
        EXPECT_EQ(info.audioBytesPerSample, 4) << c.name;
        EXPECT_EQ(info.audioSampleRate, 44100.0) << c.name;
    }
    _QVXDocInfo info;
    EXPECT_EQ(QVXGetURLInfo("/nonexistent/missing.plxn", &info), QVX_FILE_NOT_OPENED);
    EXPECT_EQ(QVXGetURLInfo(nullptr, &info), QVX_FILE_NOT_OPENED);
    EXPECT_EQ(QVXGetURLInfo(std::string(3000, 'a').c_str(), &info), QVX_FILE_NOT_OPENED);
    // A pipe (which used to wait for a writer for ever), a folder and a
    // device are not opened.
    std::string folder = (std::filesystem::temp_directory_path() / "qvx-urlinfo.XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's own writable buffer,
    // and folder holds the real name from here on.
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    ASSERT_EQ(::mkfifo((folder + "/pipe.plxn").c_str(), 0600), 0);
    for (const std::string& path : {folder + "/pipe.plxn", folder, std::string("/dev/null")})
        EXPECT_EQ(QVXGetURLInfo(path.c_str(), &info), QVX_FILE_NOT_OPENED) << path;
    std::filesystem::remove_all(folder);
}

TEST(QVXGetURLInfo, TheWritersOwnFileScans)
{
    _QVXDocInfo info;
    ASSERT_EQ(QVXGetURLInfo(sample("hello/hello.plxn").c_str(), &info), QVX_SUCCESS);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);
    EXPECT_EQ(info.duration, 300);
    EXPECT_EQ(info.frameRate, 30.0);
    EXPECT_EQ(info.pixelAspectRatio, 1.0);
    EXPECT_EQ(info.fieldRenderingMode, 2);
    EXPECT_EQ(info.hasAudio, 0);
}

// ---- loaded documents ----

class QVXDocInfoTest : public ::testing::Test {
protected:
    // gtest's fatal assertions cannot be used in a constructor, so a failed start is only recorded
    // and the test body still runs.
    QVXDocInfoTest()
    {
        _sink = rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&_interaction);
        EXPECT_EQ(QVXInitialize(), QVX_SUCCESS);
    }
    ~QVXDocInfoTest() override
    {
        // The engine goes first, then the pointer to _interaction is taken back while the member
        // still exists, since members are destroyed after this body.
        QVXCleanup();
        rt::Interaction::install(nullptr);
        rt::Log::setSink(_sink);
    }
    // A failed load is recorded but does not stop the test, so callers must check the result for
    // null before using it.
    QVXDocumentRef* load(const char* name)
    {
        QVXDocumentRef* doc = nullptr;
        EXPECT_EQ(QVXLoadDocument(sample(name).c_str(), &doc, nullptr, 0, 0), QVX_SUCCESS) << name;
        return doc;
    }

    rt::ScriptedInteraction _interaction;
    rt::Log::Sink _sink;
};

TEST_F(QVXDocInfoTest, TheRecordLayoutAndTheLoadedDocumentsSettings)
{
    // The record crosses the exported interface, so its size and offsets are fixed: moving a field
    // would make a host built against this layout read the wrong bytes.
    EXPECT_EQ(sizeof(_QVXDocInfo), 152u);
    EXPECT_EQ(offsetof(_QVXDocInfo, duration), 24u);
    EXPECT_EQ(offsetof(_QVXDocInfo, frameRate), 32u);
    EXPECT_EQ(offsetof(_QVXDocInfo, ntsc), 40u);
    EXPECT_EQ(offsetof(_QVXDocInfo, pixelAspectRatio), 48u);
    EXPECT_EQ(offsetof(_QVXDocInfo, fieldRenderingMode), 56u);
    EXPECT_EQ(offsetof(_QVXDocInfo, audioSampleRate), 72u);
    EXPECT_EQ(offsetof(_QVXDocInfo, hasAudio), 80u);

    QVXDocumentRef* doc = load("hello/hello.plxn");
    ASSERT_NE(doc, nullptr);
    _QVXDocInfo info;
    std::memset(&info, 0xAB, sizeof(info));
    QVXGetDocInfo(doc, &info);
    const QVSceneSettings& settings = doc->document->getScene()->getSettings();
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.width, 640);
    EXPECT_EQ(info.height, 360);
    EXPECT_EQ(info.channels, 4);
    EXPECT_EQ(info.duration, 300);
    EXPECT_EQ(info.frameRate, 30.0);
    EXPECT_EQ(info.bitsPerChannel == 8 || info.bitsPerChannel == 16 || info.bitsPerChannel == 32, true);
    EXPECT_EQ(info.fieldRenderingMode, 2);
    EXPECT_EQ(info.audioChannels, static_cast<int>(settings.audioChannels));
    EXPECT_EQ(info.audioSampleRate, settings.audioSampleRate);
    EXPECT_EQ(info.hasAudio, 0);
    EXPECT_TRUE(allZero(info.reserved, sizeof(info.reserved)));

    // Nothing happens without a document.
    std::memset(&info, 0xAB, sizeof(info));
    // A reference that was never given a document counts as having none, the same as a null
    // reference.
    QVXDocumentRef empty;
    QVXGetDocInfo(nullptr, &info);
    QVXGetDocInfo(&empty, &info);
    EXPECT_EQ(info.valid, static_cast<int32_t>(0xABABABAB));
    QVXFreeDocument(doc, 1, 1);
}

TEST_F(QVXDocInfoTest, AudioChannelsAreTheMasterTracksWhenThereIsOne)
{
    QVXDocumentRef* doc = nullptr;
    ASSERT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
    QVScene& scene = *doc->document->getScene();
    // 4 is neither of the counts the layouts below give, 2 and 6, so each check shows which source
    // was used.
    scene.getSettings().audioChannels = 4;
    _QVXDocInfo info;
    // Without a master track: the scene settings' count.
    QVXGetDocInfo(doc, &info);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.audioChannels, 4);

    auto* master = new QVAudioMasterTrack(nullptr, KWString("Master"), 0);
    scene.addRootNodeBefore(master, nullptr);
    struct Row {
        QVAudioMasterLayout layout;
        int channels;
    };
    // Stereo, then 5.1: the master track's count, whatever the settings say.
    for (const Row& row : {Row{0, 2}, Row{1, 6}}) {
        master->setOutputLayout(row.layout);
        QVXGetDocInfo(doc, &info);
        EXPECT_EQ(info.valid, 1) << row.layout;
        EXPECT_EQ(info.audioChannels, row.channels) << row.layout;
    }
    // A new document was never counted as loaded: free it without the count.
    QVXFreeDocument(doc, 1, 0);
}

TEST_F(QVXDocInfoTest, FieldModes)
{
    QVXDocumentRef* doc = load("hello/hello.plxn");
    ASSERT_NE(doc, nullptr);
    QVSceneSettings& settings = doc->document->getScene()->getSettings();
    // Scene modes 0 to 2 are reported as they are, and values outside them, here 3 and 7, as 0.
    struct Row {
        int sceneMode;
        bool encoding;
        int reported;
    };
    // A new document's export settings render fields in mode 2.
    const Row rows[] = {{0, false, 0}, {1, false, 1}, {2, false, 2}, {3, false, 0}, {7, false, 0}, {1, true, 1}};
    for (const Row& row : rows) {
        settings.fieldRenderingMode = row.sceneMode;
        if (row.encoding)
            doc->document->modalExportBegin();
        _QVXDocInfo info;
        QVXGetDocInfo(doc, &info);
        // Ended before the check, so the next row starts without an export in progress.
        if (row.encoding)
            doc->document->modalExportEnd();
        EXPECT_EQ(info.fieldRenderingMode, row.reported) << row.sceneMode;
    }
    QVXFreeDocument(doc, 1, 1);
}

TEST_F(QVXDocInfoTest, AudioMixerMadeOnceAndSilenceForAnEncodingDocument)
{
    QVXDocumentRef* doc = nullptr;
    ASSERT_EQ(QVXNewDocument(&doc), QVX_SUCCESS);
    // Any non-null value will do: the null check after the call proves that a refused request
    // clears the pointer. This value is never dereferenced.
    _QVXAudioBuffer* buffer = reinterpret_cast<_QVXAudioBuffer*>(this);
    // Without a master track and not encoding: no audio, nothing handed out.
    EXPECT_EQ(QVXGetAudio(doc, 0, 256, 2, &buffer, 48000.0), QVX_NO_AUDIO);
    EXPECT_EQ(buffer, nullptr);

    // An encoding-application document gets silence of the requested size.
    doc->document->modalExportBegin();
    // QVXGetAudio2 also takes the bytes per sample, so the data size is 300 frames times 2
    // channels times 4 bytes = 2400.
    ASSERT_EQ(QVXGetAudio2(doc, 0, 300, 2, 4, &buffer, 44100.0), QVX_SUCCESS);
    doc->document->modalExportEnd();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->frameCount, 300u);
    EXPECT_EQ(buffer->channels, 2u);
    EXPECT_EQ(buffer->bytesPerSample, 4u);
    EXPECT_EQ(buffer->sampleRate, 44100.0);
    EXPECT_EQ(buffer->dataSize, 300 * 2 * 4);
    EXPECT_TRUE(allZero(buffer->samples, static_cast<std::size_t>(buffer->dataSize)));
    // Silence needs no mixer, so none may have been made by now.
    EXPECT_EQ(doc->audioMixer, nullptr);
    QVXFreeAudioBuffer(buffer);

    // With a master track the first request makes the mixer, the second
    // reuses it.
    auto* master = new QVAudioMasterTrack(nullptr, KWString("Master"), 0);
    doc->document->getScene()->addRootNodeBefore(master, nullptr);
    ASSERT_EQ(QVXGetAudio(doc, 0, 128, 2, &buffer, 48000.0), QVX_SUCCESS);
    QVAudioMixer* mixer = doc->audioMixer;
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(buffer->frameCount, 128u);
    QVXFreeAudioBuffer(buffer);
    ASSERT_EQ(QVXGetAudio(doc, 128, 128, 2, &buffer, 48000.0), QVX_SUCCESS);
    EXPECT_EQ(doc->audioMixer, mixer);
    QVXFreeAudioBuffer(buffer);
    QVXFreeAudioBuffer(nullptr);

    QVXDocumentRef empty;
    // A missing document is an argument error, not QVX_NO_AUDIO as for a document without a master
    // track.
    EXPECT_EQ(QVXGetAudio(nullptr, 0, 1, 2, &buffer, 48000.0), QVX_INVALID_ARGUMENT);
    EXPECT_EQ(QVXGetAudio(&empty, 0, 1, 2, &buffer, 48000.0), QVX_INVALID_ARGUMENT);
    // A new document was never counted as loaded: free it without the count.
    QVXFreeDocument(doc, 1, 0);
}

TEST_F(QVXDocInfoTest, MarkersByIndexWithTheirKindNames)
{
    QVXDocumentRef* doc = load("hello/hello.plxn");
    ASSERT_NE(doc, nullptr);
    QVScene& scene = *doc->document->getScene();
    // Marker times are built as multiples of the scene's own frame, so the frame numbers expected
    // below come out whole at whatever rate the sample has.
    const CMTime frame = scene.getFrameDuration();
    auto* markers = new QVTimeMarkerSet;
    // Inserted at frames 10, 20 and 2, but read back by index in order of start: 2, 10, 20.
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMultiply(frame, 10), CMTimeMultiply(frame, 5)), KWString("Intro"),
                                 KWString("first"), 3, kQVMarkerMenuLoop));
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMultiply(frame, 20), kCMTimeZero), KWString("Cut"), KWString(""), 2,
                                 kQVMarkerAlphaTransition));
    markers->insert(QVTimeMarker(KWTimeRange(CMTimeMultiply(frame, 2), kCMTimeZero), KWString("Plain"),
                                 KWString("note"), 1, kQVMarkerStandard));
    scene.getRootChannel()->setTimeMarkers(markers);
    ASSERT_EQ(QVXMarkerCount(doc), 3);

    // name is what QVXGetMarker gives and label what QVXGetMarkerCMTime gives. For a standard
    // marker both are its own name, Plain; for the other two kinds name is the kind's, such as
    // MenuLoopPoint for the marker called Intro.
    struct Row {
        unsigned index;
        double start;
        double duration;
        const char* name;
        const char* label;
        const char* comment;
        int kind;
    };
    const Row rows[] = {
        {0, 2, 0, "Plain", "Plain", "note", kQVMarkerStandard},
        {1, 10, 5, "MenuLoopPoint", "Intro", "first", kQVMarkerMenuLoop},
        {2, 20, 0, "TransitionSwitchPoint", "Cut", "", kQVMarkerAlphaTransition},
    };
    for (const Row& row : rows) {
        _QVXMarker marker{};
        QVXGetMarker(doc, row.index, &marker);
        EXPECT_EQ(marker.startFrame, row.start) << row.index;
        EXPECT_EQ(marker.durationFrames, row.duration) << row.index;
        ASSERT_NE(marker.name, nullptr);
        EXPECT_STREQ(marker.name, row.name);
        EXPECT_STREQ(marker.comment, row.comment);
        EXPECT_EQ(marker.kind, row.kind);
        // The strings belong to the caller, who must release them with free.
        std::free(marker.name);
        std::free(marker.comment);

        _QVXMarkerTime timed{};
        QVXGetMarkerCMTime(doc, row.index, &timed);
        // Compared as times, since equal times may have different timescales.
        EXPECT_EQ(CMTimeCompare(timed.start, CMTimeMultiply(frame, static_cast<int32_t>(row.start))), 0);
        ASSERT_NE(timed.label, nullptr);
        EXPECT_STREQ(timed.label, row.label);
        EXPECT_STREQ(timed.comment, row.comment);
        EXPECT_EQ(timed.kind, row.kind);
        std::free(timed.label);
        std::free(timed.comment);
    }
    // An index equal to the count leaves the record untouched.
    _QVXMarker untouched;
    // A byte pattern rather than zeros, so that a call which cleared the record would be noticed
    // as well.
    std::memset(&untouched, 0x5A, sizeof(untouched));
    QVXGetMarker(doc, 3, &untouched);
    _QVXMarkerTime untouchedTime;
    std::memset(&untouchedTime, 0x5A, sizeof(untouchedTime));
    QVXGetMarkerCMTime(doc, 3, &untouchedTime);
    const auto isFilled = [](const void* data, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            if (static_cast<const unsigned char*>(data)[i] != 0x5A)
                return false;
        return true;
    };
    EXPECT_TRUE(isFilled(&untouched, sizeof(untouched)));
    EXPECT_TRUE(isFilled(&untouchedTime, sizeof(untouchedTime)));
    // A null reference has no markers rather than being an error.
    EXPECT_EQ(QVXMarkerCount(nullptr), 0);
    QVXFreeDocument(doc, 1, 1);
}

TEST_F(QVXDocInfoTest, TargetDisplayAspectRatio)
{
    QVXDocumentRef* doc = load("hello/hello.plxn");
    ASSERT_NE(doc, nullptr);
    QVXSetTargetDisplayAspectRatio(doc, 2.0);
    EXPECT_EQ(doc->document->getScene()->getTargetDisplayAspectRatio(), 2.0);
    // There is no result to check: the call only has to return when given a null reference.
    QVXSetTargetDisplayAspectRatio(nullptr, 3.0);
    QVXFreeDocument(doc, 1, 1);
}

} // namespace qvxdocinfo_test
