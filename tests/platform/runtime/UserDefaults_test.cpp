/*
 * Exercises the preferences store against real property-list files in a temporary folder. Reads
 * search the argument, application, suite and registration domains in that order, and the suite
 * takes part only after addSuite. Writes change memory first; synchronize or the destructor brings
 * the application and suite domains to disk, so tests of persistence end one instance before they
 * create the next. Further tests cover damaged and unwritable files, colour archives, observers
 * called through the main loop, and use from several threads.
 */
#include <runtime/UserDefaults.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>
#include <runtime/ManualLoop.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWException.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <thread>

#include <sys/stat.h>

using rt::PropertyList;
using rt::UserDefaults;
using Domain = rt::UserDefaults::Domain;

namespace {

namespace fs = std::filesystem;

// Each test works in a fresh folder of its own, removed afterwards.
class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string and not a
        // literal. The result is then taken from the same buffer.
        std::string pattern = (fs::temp_directory_path() / "plexa-defaults-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _root = pattern;
        // This folder is only named here, not created, so the store has to create it on its first
        // write.
        _folder = (_root / "plexa").string();
    }

    void TearDown() override
    {
        std::error_code ec;
        // The overload with an error code does not throw, so a failed clean-up cannot end the test
        // run with an exception.
        fs::remove_all(_root, ec);
    }

    std::string applicationFile() const { return _folder + "/org.plexa.Plexa.plist"; }
    std::string suiteFile() const { return _folder + "/org.plexa.family.plist"; }

    static std::string readFile(const std::string& path)
    {
        // Binary mode keeps the bytes as they are, which the comparison of damaged files relies
        // on.
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static void writeFile(const std::string& path, const std::string& contents)
    {
        // Creates the parent folders first, because a test may place a file before a store has
        // made the folder.
        fs::create_directories(fs::path(path).parent_path());
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the store can read the complete file.
        std::ofstream(path, std::ios::binary) << contents;
    }

    std::vector<std::string> filesInFolder() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(_folder))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no defined order, so the names are sorted to make comparisons
        // stable.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path _root;
    std::string _folder;
};

// Makes `loop` the main loop for the length of a test.
class InstalledLoop {
public:
    // The previous loop is read before the new one is installed, so the destructor can restore it.
    // Declare the loop before this object: locals are destroyed in reverse, and the main loop
    // pointer is then reset while the loop still exists.
    explicit InstalledLoop(rt::MainLoop* loop) : _previous(rt::MainLoop::main()) { rt::MainLoop::install(loop); }
    ~InstalledLoop() { rt::MainLoop::install(_previous); }

private:
    rt::MainLoop* _previous;
};

} // namespace

TEST_F(UserDefaultsTest, typedReadsConvertStoredValues)
{
    // One stored value and what each typed reader must return for it. An empty asString means that
    // the value has no text form.
    struct Case {
        const char* name;
        PropertyList stored;
        bool asBool;
        std::int64_t asInteger;
        float asFloat;
        double asDouble;
        std::optional<std::string> asString;
    };
    const std::int64_t maxInt = std::numeric_limits<std::int64_t>::max();
    // Numbers lose their fraction toward zero, so -1.8 reads as -1, and a value beyond the integer
    // range is clamped: 1e300 gives the largest 64-bit integer but infinity as a float. Text is
    // parsed where possible, with spaces around it allowed, so " 33 " is 33. "YES" counts as true
    // but as the number 0, and "0.2" is true although its integer reading is 0.
    const Case cases[] = {
        {"YES", "YES", true, 0, 0, 0, "YES"},
        {"yes lower case", "yes", true, 0, 0, 0, "yes"},
        {"NO", "NO", false, 0, 0, 0, "NO"},
        {"true", "TRUE", true, 0, 0, 0, "TRUE"},
        {"false", "false", false, 0, 0, 0, "false"},
        {"one", "1", true, 1, 1, 1, "1"},
        {"zero", "0", false, 0, 0, 0, "0"},
        {"200", "200", true, 200, 200, 200, "200"},
        {"padded", " 33 ", true, 33, 33, 33, " 33 "},
        {"0.2", "0.2", true, 0, 0.2f, 0.2, "0.2"},
        {"1.555555555", "1.555555555", true, 1, 1.555555555f, 1.555555555, "1.555555555"},
        {"negative real text", "-1.8", true, -1, -1.8f, -1.8, "-1.8"},
        {"word", "MAYBE", false, 0, 0, 0, "MAYBE"},
        {"empty string", "", false, 0, 0, 0, ""},
        {"integer", 125440, true, 125440, 125440, 125440, "125440"},
        {"negative integer", -7, true, -7, -7, -7, "-7"},
        {"real", 2.9, true, 2, 2.9f, 2.9, "2.9"},
        {"negative real", -2.9, true, -2, -2.9f, -2.9, "-2.9"},
        {"huge real", 1e300, true, maxInt, std::numeric_limits<float>::infinity(), 1e300, "1e+300"},
        {"true value", true, true, 1, 1, 1, "1"},
        {"false value", false, false, 0, 0, 0, "0"},
        {"data", PropertyList::Data{1}, false, 0, 0, 0, std::nullopt},
        {"array", PropertyList::Array{1}, false, 0, 0, 0, std::nullopt},
        {"dictionary", PropertyList::Dictionary{{"a", 1}}, false, 0, 0, 0, std::nullopt},
        {"date", PropertyList::Date{5}, false, 0, 0, 0, std::nullopt},
        {"missing", PropertyList(), false, 0, 0, 0, std::nullopt},
    };
    UserDefaults defaults(_folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same key is overwritten in each round, so a value of another type must fully replace
        // the last one. The null PropertyList of the "missing" case leaves nothing to read.
        defaults.setObject("k", c.stored);
        EXPECT_EQ(defaults.boolForKey("k"), c.asBool);
        EXPECT_EQ(defaults.integerForKey("k"), c.asInteger);
        EXPECT_EQ(defaults.floatForKey("k"), c.asFloat);
        EXPECT_EQ(defaults.doubleForKey("k"), c.asDouble);
        EXPECT_EQ(defaults.stringForKey("k"), c.asString);
        // Containers and data are not converted: a reader answers only if the stored type is its
        // own.
        EXPECT_EQ(defaults.arrayForKey("k").has_value(), c.stored.isArray());
        EXPECT_EQ(defaults.dictionaryForKey("k").has_value(), c.stored.isDictionary());
        EXPECT_EQ(defaults.dataForKey("k").has_value(), c.stored.isData());
        // Conversion happens on reading alone, so the stored value must still have its first type.
        EXPECT_EQ(defaults.objectForKey("k"), c.stored);
    }
}

TEST_F(UserDefaultsTest, domainsAreSearchedArgumentApplicationSuiteRegistration)
{
    UserDefaults defaults(_folder);
    defaults.registerDefaults({{"K", "registered"}, {"R", "only registered"}});
    defaults.setString("K", "application");
    defaults.setArguments({"-K", "argument"});
    // The suite domain cannot be written before a suite is in the search list.
    EXPECT_THROW(defaults.setObject("K", "suite", Domain::Suite), KWIllegalArgumentException);
    defaults.addSuite();
    EXPECT_EQ(defaults.suiteName(), "org.plexa.family");
    defaults.setObject("K", "suite", Domain::Suite);

    // From here the domains are taken away one at a time, starting with the one searched first,
    // and each removal must reveal the value of the next.
    EXPECT_EQ(defaults.stringForKey("K"), "argument");
    defaults.setArguments({});
    EXPECT_EQ(defaults.stringForKey("K"), "application");
    defaults.removeObject("K");
    EXPECT_EQ(defaults.stringForKey("K"), "suite");
    // Storing a null value removes the key, here from the suite, where removeObject without a
    // domain would not reach it.
    defaults.setObject("K", PropertyList(), Domain::Suite);
    EXPECT_EQ(defaults.stringForKey("K"), "registered");
    EXPECT_EQ(defaults.stringForKey("R"), "only registered");

    // Each domain answers for itself too.
    defaults.setString("K", "application");
    EXPECT_EQ(defaults.objectForKey("K", Domain::Registration), PropertyList("registered"));
    EXPECT_EQ(defaults.objectForKey("K", Domain::Application), PropertyList("application"));
    // Asking a single domain does not fall through: the arguments were cleared, so the answer is
    // null although other domains hold the key.
    EXPECT_TRUE(defaults.objectForKey("K", Domain::Argument).isNull());
}

TEST_F(UserDefaultsTest, suiteIsSearchedOnlyOnceAdded)
{
    {
        // The inner scope matters: the destructor writes the suite file before the next instance
        // looks for it.
        UserDefaults writer(_folder);
        writer.addSuite();
        writer.setObject("shared", 5, Domain::Suite);
    }
    UserDefaults defaults(_folder);
    EXPECT_TRUE(defaults.objectForKey("shared").isNull());
    EXPECT_EQ(defaults.pathForDomain(Domain::Suite), "");
    defaults.addSuite();
    defaults.addSuite(); // again: nothing changes
    EXPECT_EQ(defaults.integerForKey("shared"), 5);
    EXPECT_EQ(defaults.pathForDomain(Domain::Suite), suiteFile());
    // A try block is used instead of EXPECT_THROW because the message is checked as well.
    try {
        defaults.addSuite("org.plexa.other");
        ADD_FAILURE() << "a second suite was added";
    } catch (const KWIllegalArgumentException& e) {
        EXPECT_EQ(e.message().toUTF8(), "the defaults suite \"org.plexa.family\" is already in the search list");
    }
}

TEST_F(UserDefaultsTest, suiteNamesMustBePlainFileNames)
{
    UserDefaults defaults(_folder);
    // Refused are the empty name, names with a path separator, a leading dot, the name of the
    // application's own domain, whose file the suite would otherwise share, and a name with a
    // space.
    for (const char* name : {"", "../escape", "a/b", ".hidden", "org.plexa.Plexa", "with space"}) {
        SCOPED_TRACE(name);
        try {
            defaults.addSuite(name);
            ADD_FAILURE() << "accepted";
        } catch (const KWIllegalArgumentException& e) {
            EXPECT_EQ(e.message().toUTF8(), "\"" + std::string(name) + "\" cannot name a defaults suite");
        }
    }
    // A refused name leaves no trace, so a valid suite could still be added.
    EXPECT_EQ(defaults.suiteName(), "");
}

TEST_F(UserDefaultsTest, argumentsArePairsOfKeyAndValue)
{
    UserDefaults defaults(_folder);
    // "stray" has no dash and is skipped. "-profileMetrics" is followed by another key, so it has
    // no value and is dropped. "-5" after "-B" counts as a value because it is a negative number,
    // and "-D" is dropped because nothing follows it.
    defaults.setArguments({"stray", "-A", "1", "-profileMetrics", "-B", "-5", "-C", "two words", "-D"});
    EXPECT_EQ(defaults.keys(Domain::Argument), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_TRUE(defaults.boolForKey("A"));
    EXPECT_EQ(defaults.integerForKey("B"), -5);
    EXPECT_EQ(defaults.stringForKey("C"), "two words");
    EXPECT_TRUE(defaults.objectForKey("profileMetrics").isNull());
}

TEST_F(UserDefaultsTest, valuesSurviveANewInstanceButRegistrationIsNeverWritten)
{
    // Mixes types inside containers, so the round trip must keep an integer, a text and a boolean
    // apart.
    const PropertyList::Dictionary nested{{"list", PropertyList::Array{1, "two"}}, {"flag", true}};
    {
        UserDefaults defaults(_folder);
        defaults.registerDefaults({{"registered", "YES"}});
        defaults.setBool("bool", true);
        // Lies outside the 32-bit range, so a narrower integer on the way to the file would show.
        defaults.setInteger("integer", -9000000000);
        defaults.setFloat("float", 0.2f);
        defaults.setDouble("double", 1.555555555);
        // The ampersand has to be escaped in XML and restored on reading.
        defaults.setString("string", "text & more");
        defaults.setObject("data", PropertyList::Data{0, 255});
        defaults.setObject("dictionary", nested);
        defaults.setObject("removed", 1);
        defaults.removeObject("removed");
        defaults.addSuite();
        defaults.setObject("suite value", "shared", Domain::Suite);
        // The destructor writes.
    }
    EXPECT_EQ(readFile(applicationFile()).find("registered"), std::string::npos);
    EXPECT_EQ(readFile(suiteFile()).find("registered"), std::string::npos);

    // A new instance starts from the files alone, so what it returns has really been written. Its
    // suite has to be added again, as the search list is not stored.
    UserDefaults defaults(_folder);
    defaults.addSuite();
    EXPECT_TRUE(defaults.boolForKey("bool"));
    EXPECT_EQ(defaults.integerForKey("integer"), -9000000000);
    EXPECT_EQ(defaults.floatForKey("float"), 0.2f);
    EXPECT_EQ(defaults.doubleForKey("double"), 1.555555555);
    EXPECT_EQ(defaults.stringForKey("string"), "text & more");
    EXPECT_EQ(defaults.dataForKey("data"), (PropertyList::Data{0, 255}));
    EXPECT_EQ(defaults.dictionaryForKey("dictionary"), nested);
    EXPECT_TRUE(defaults.objectForKey("removed").isNull());
    EXPECT_TRUE(defaults.objectForKey("registered").isNull());
    EXPECT_EQ(defaults.stringForKey("suite value"), "shared");
    EXPECT_EQ(defaults.keys(Domain::Suite), std::vector<std::string>{"suite value"});
}

TEST_F(UserDefaultsTest, synchronizeReplacesFilesWholeWithPrivateMode)
{
    UserDefaults defaults(_folder);
    defaults.setInteger("a", 1);
    ASSERT_TRUE(defaults.synchronize());
    // The second write finds an existing file, which is the case where a replacement could leave
    // an extra file behind.
    defaults.setInteger("a", 2);
    ASSERT_TRUE(defaults.synchronize());

    // No temporary file is left beside the domain file.
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"org.plexa.Plexa.plist"});
    struct stat st {};
    ASSERT_EQ(::stat(applicationFile().c_str(), &st), 0);
    // The mask keeps the permission bits only: read and write for the owner on the file, and with
    // the search bit on the folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(_folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    PropertyList stored;
    ASSERT_TRUE(PropertyList::readXML(readFile(applicationFile()), stored));
    EXPECT_EQ(stored, PropertyList(PropertyList::Dictionary{{"a", 2}}));
}

TEST_F(UserDefaultsTest, failedWriteIsReportedAndRetried)
{
    // A regular file takes the place of the parent folder, so creating the store's folder beneath
    // it must fail.
    writeFile(_root.string() + "/blocker", "a file where the folder should be");
    UserDefaults defaults(_root.string() + "/blocker/plexa");
    defaults.setInteger("a", 1);
    {
        rt::LogCapture log;
        EXPECT_FALSE(defaults.synchronize());
        EXPECT_TRUE(log.contains("cannot write the application user defaults: cannot create folder \"" +
                                 _root.string() + "/blocker/plexa\""));
    }
    fs::remove(_root / "blocker");
    // No value was set since the failure, so success followed by the reload shows that the change
    // was still pending after the failed attempt.
    EXPECT_TRUE(defaults.synchronize());
    UserDefaults reloaded(_root.string() + "/blocker/plexa");
    EXPECT_EQ(reloaded.integerForKey("a"), 1);
}

TEST_F(UserDefaultsTest, valuesTheFileCannotHoldAreLeftOutNotTheOthers)
{
    {
        UserDefaults defaults(_folder);
        defaults.setString("good", "kept");
        // The byte FF never occurs in valid UTF-8, so this string has no place in the XML file.
        defaults.setString("bad", "invalid \xff");
        rt::LogCapture log;
        // Leaving out one key does not count as a failed write; the log names the key and the
        // reason.
        EXPECT_TRUE(defaults.synchronize());
        EXPECT_TRUE(log.contains("user defaults key \"bad\" is not written to \"" + applicationFile() +
                                 "\": string is not valid UTF-8"));
        EXPECT_EQ(defaults.stringForKey("bad"), "invalid \xff"); // still there for this run
    }
    UserDefaults reloaded(_folder);
    EXPECT_EQ(reloaded.keys(Domain::Application), std::vector<std::string>{"good"});
}

TEST_F(UserDefaultsTest, damagedFileIsMovedAsideAndTheDomainStartsEmpty)
{
    struct Case {
        const char* name;
        std::string contents;
        std::string reason;
    };
    // The length 10 in the binary case is needed because the text contains a NUL: eight
    // characters, the NUL and one more byte. Built from the bare literal, the string would end
    // after eight.
    const Case cases[] = {
        {"truncated", "<?xml version=\"1.0\"?>\n<plist>\n<dict>\n<key>a</key>", "line 4: no element found"},
        {"binary", std::string("bplist00\0\x01", 10), "line 1: not well-formed (invalid token)"},
        {"doctype", "<!DOCTYPE plist [<!ENTITY x \"y\">]><plist><dict/></plist>",
         "line 1: document type declarations are not allowed"},
        {"not a dictionary", "<plist><array/></plist>", "the top value is array, not dict"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs an empty folder, because the files of the previous round would spoil the
        // count below.
        fs::remove_all(_folder);
        writeFile(applicationFile(), c.contents);
        rt::LogCapture log;
        UserDefaults defaults(_folder);
        EXPECT_TRUE(defaults.keys(Domain::Application).empty());
        const std::vector<std::string> files = filesInFolder();
        // A single file means that the damaged one was renamed and not copied, and that loading
        // alone writes no new file.
        ASSERT_EQ(files.size(), 1u);
        const std::string prefix = "org.plexa.Plexa.plist.damaged-";
        // Only the start of the name is fixed. The rest is taken from the listing to build the
        // path that the log must mention.
        ASSERT_EQ(files[0].rfind(prefix, 0), 0u) << files[0];
        const std::string aside = _folder + "/" + files[0];
        // The damaged bytes are kept unchanged, so a user's values could still be recovered by
        // hand.
        EXPECT_EQ(readFile(aside), c.contents);
        EXPECT_TRUE(log.contains("user defaults file \"" + applicationFile() + "\" is damaged (" + c.reason +
                                 "); moved it to \"" + aside + "\" and started with empty defaults"))
            << (log.messages().empty() ? "" : log.messages().front());
        // The domain works normally from here on.
        defaults.setInteger("fresh", 3);
        EXPECT_TRUE(defaults.synchronize());
        // The temporary store loads from disk, which proves that a new file now stands under the
        // normal name.
        EXPECT_EQ(UserDefaults(_folder).integerForKey("fresh"), 3);
    }
}

TEST_F(UserDefaultsTest, unreadableFileIsNeverOverwritten)
{
    // Creates a folder under the very name of the file, so the path exists but cannot be read as a
    // file.
    fs::create_directories(applicationFile()); // a folder where the file should be
    rt::LogCapture log;
    UserDefaults defaults(_folder);
    EXPECT_TRUE(log.contains("cannot read user defaults file \"" + applicationFile() +
                             "\" (not a regular file); its values are not used and it will not be overwritten"));
    defaults.setInteger("a", 1);
    // Reports success although the application domain is not written, since skipping it is the
    // announced behaviour for this run.
    EXPECT_TRUE(defaults.synchronize());
    EXPECT_TRUE(fs::is_directory(applicationFile()));
    // The value still works in memory.
    EXPECT_EQ(defaults.integerForKey("a"), 1);
}

TEST_F(UserDefaultsTest, listingCoversEveryDomainInTheSearchList)
{
    UserDefaults defaults(_folder);
    defaults.registerDefaults({{"r", 1}, {"shared", 1}});
    defaults.setInteger("a", 1);
    defaults.setInteger("shared", 2);
    defaults.setArguments({"-arg", "x"});
    // "shared" is in two domains but is listed once, and the names come out sorted across domains.
    EXPECT_EQ(defaults.allKeys(), (std::vector<std::string>{"a", "arg", "r", "shared"}));
    EXPECT_EQ(defaults.keys(Domain::Registration), (std::vector<std::string>{"r", "shared"}));
    EXPECT_EQ(defaults.keys(Domain::Application), (std::vector<std::string>{"a", "shared"}));
    EXPECT_EQ(defaults.keys(Domain::Argument), std::vector<std::string>{"arg"});
    defaults.addSuite();
    defaults.setObject("s", 1, Domain::Suite);
    EXPECT_EQ(defaults.allKeys(), (std::vector<std::string>{"a", "arg", "r", "s", "shared"}));
}

TEST_F(UserDefaultsTest, colorsRoundTripThroughTheirArchive)
{
    const KWColorSpaceHandle srgb = KWColorSpaceCache::sRGB();
    UserDefaults defaults(_folder);
    const KWColor color(0.25f, 0.5f, 0.75f, 0.5f, srgb);
    defaults.setColor("c", color);

    // "KWC1", then little-endian doubles: red 0.25 is 0x3FD0000000000000.
    const std::optional<PropertyList::Data> archive = defaults.dataForKey("c");
    ASSERT_TRUE(archive);
    // Four bytes of tag and four components of eight bytes each: 4 + 4 * 8 = 36.
    ASSERT_EQ(archive->size(), 36u);
    EXPECT_EQ(std::string(archive->begin(), archive->begin() + 4), "KWC1");
    EXPECT_EQ((PropertyList::Data(archive->begin() + 4, archive->begin() + 12)),
              (PropertyList::Data{0, 0, 0, 0, 0, 0, 0xD0, 0x3F}));

    // Starts as true so that the check proves a successful read clears it.
    bool error = true;
    const KWColor back = defaults.colorForKey("c", KWColor(), &error);
    EXPECT_FALSE(error);
    EXPECT_TRUE(KWColorSpaceHandle::isSameColorSpace(back.getColorSpace(), srgb));
    EXPECT_EQ(back.getRed(), 0.25f);
    EXPECT_EQ(back.getGreen(), 0.5f);
    EXPECT_EQ(back.getBlue(), 0.75f);
    EXPECT_EQ(back.getAlpha(), 0.5f);

    // A colour in another space is stored converted to sRGB.
    const KWColor wide(0.2f, 0.6f, 0.3f, 1.0f, KWColorSpaceCache::rec2020());
    defaults.setColor("wide", wide);
    float r, g, b, a;
    // Computes the expected components with the same conversion to sRGB. Exact comparison works
    // because a double holds each float without loss.
    wide.getRGBA(srgb, r, g, b, a);
    const KWColor wideBack = defaults.colorForKey("wide", KWColor());
    EXPECT_EQ(wideBack.getRed(), r);
    EXPECT_EQ(wideBack.getGreen(), g);
    EXPECT_EQ(wideBack.getBlue(), b);

    // A colour with no sRGB form removes the stored value.
    defaults.setColor("c", KWColor());
    EXPECT_TRUE(defaults.objectForKey("c").isNull());
}

TEST_F(UserDefaultsTest, unreadableColorsGiveTheDefaultAndAreRemoved)
{
    UserDefaults defaults(_folder);
    // archiveColor returns an optional; an sRGB colour has an archive, so it is dereferenced
    // directly.
    PropertyList::Data badTag = *UserDefaults::archiveColor(KWColor(1, 0, 0, KWColorSpaceCache::sRGB()));
    // Index 3 is the last character of the tag, so "KWC1" becomes "KWC2" while the length stays
    // right.
    badTag[3] = '2';
    PropertyList::Data notFinite = *UserDefaults::archiveColor(KWColor(1, 0, 0, KWColorSpaceCache::sRGB()));
    // Bytes 4 to 11 hold red. With all bits set they form a NaN, so the length and tag are fine
    // and only the check of the components can refuse it.
    std::fill(notFinite.begin() + 4, notFinite.begin() + 12, 0xFF); // red = NaN
    const PropertyList::Data good = *UserDefaults::archiveColor(KWColor(0, 1, 0, KWColorSpaceCache::sRGB()));
    const KWColor registered(0, 0, 1, KWColorSpaceCache::sRGB());

    // This key gets a readable registered colour below the damaged application value, to show
    // which of the two decides.
    defaults.registerDefaults({{"string", *UserDefaults::archiveColor(registered)}});
    defaults.setString("string", "not a colour");
    defaults.setObject("empty", PropertyList::Data{});
    defaults.setObject("short", PropertyList::Data{'K', 'W', 'C', '1', 0});
    defaults.setObject("bad tag", badTag);
    defaults.setObject("not finite", notFinite);
    defaults.setObject("good", good);

    const KWColor fallback(0.5f, 0.5f, 0.5f, KWColorSpaceCache::sRGB());
    for (const char* key : {"string", "empty", "short", "bad tag", "not finite"}) {
        SCOPED_TRACE(key);
        bool error = false;
        // For "string" the fallback is returned and not the registered blue, because the damaged
        // value is found first and hides it. Red 0.5 tells the two apart, as the registered colour
        // has red 0.
        EXPECT_EQ(defaults.colorForKey(key, fallback, &error).getRed(), 0.5f);
        EXPECT_TRUE(error);
    }
    // A missing key also gives the fallback but is no error, so the flag must change from true to
    // false.
    bool error = true;
    EXPECT_EQ(defaults.colorForKey("missing", fallback, &error).getRed(), 0.5f);
    EXPECT_FALSE(error);

    const std::vector<std::string> removed =
        defaults.removeUnreadableColors({"string", "empty", "short", "bad tag", "not finite", "good", "missing"});
    // The result follows the order of the keys passed in and leaves out the readable and the
    // missing one.
    EXPECT_EQ(removed, (std::vector<std::string>{"string", "empty", "short", "bad tag", "not finite"}));
    EXPECT_EQ(defaults.keys(Domain::Application), std::vector<std::string>{"good"});
    // The registered default answers once the damaged value is gone.
    EXPECT_EQ(defaults.colorForKey("string", fallback).getBlue(), 1.0f);
}

TEST_F(UserDefaultsTest, observersHearChangesOfTheEffectiveValueOnTheMainLoop)
{
    rt::ManualLoop loop;
    InstalledLoop installed(&loop);
    UserDefaults defaults(_folder);
    std::vector<std::string> heard;
    const auto token = defaults.addObserver("A", [&](const std::string& key) { heard.push_back(key); });
    // This observer watches a key that is never written, so its name in the list would mean a call
    // for the wrong key.
    defaults.addObserver("other", [&](const std::string& key) { heard.push_back(key); });

    defaults.setInteger("A", 1);
    EXPECT_TRUE(heard.empty()); // delivered by the loop, not during the write
    loop.runUntilIdle();
    EXPECT_EQ(heard, std::vector<std::string>{"A"});

    struct Step {
        const char* name;
        std::function<void()> write;
        bool heard;
    };
    // The steps build on each other and must keep their order. The application value starts at 1
    // and hides the registered 1 and 7; its removal reveals 7, the argument makes it 9, the write
    // of 3 stays hidden, and clearing the arguments reveals 3. The text "3" then counts as a
    // change because the type differs.
    const Step steps[] = {
        {"same value again", [&] { defaults.setInteger("A", 1); }, false},
        {"registration under an equal application value", [&] { defaults.registerDefaults({{"A", 1}}); }, false},
        {"registration shadowed by application", [&] { defaults.registerDefaults({{"A", 7}}); }, false},
        {"removal reveals registration", [&] { defaults.removeObject("A"); }, true},
        {"argument overrides", [&] { defaults.setArguments({"-A", "9"}); }, true},
        {"application write under argument", [&] { defaults.setInteger("A", 3); }, false},
        {"arguments cleared", [&] { defaults.setArguments({}); }, true},
        {"type change with equal reading", [&] { defaults.setString("A", "3"); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cleared before the write, so that each step counts only its own calls.
        heard.clear();
        step.write();
        loop.runUntilIdle();
        EXPECT_EQ(heard.size(), step.heard ? 1u : 0u);
    }

    // Removal also stops calls that were posted but have not run yet.
    heard.clear();
    // The call is already queued when the observer is removed, and running the loop afterwards
    // must not deliver it.
    defaults.setInteger("A", 100);
    defaults.removeObserver(token);
    loop.runUntilIdle();
    EXPECT_TRUE(heard.empty());
}

TEST_F(UserDefaultsTest, observersAreCalledAtOnceWithoutAMainLoop)
{
    // Makes sure that no main loop is installed, whatever was set before, and restores the old one
    // at the end.
    InstalledLoop none(nullptr);
    UserDefaults defaults(_folder);
    int calls = 0;
    defaults.addObserver("A", [&](const std::string&) {
        // Callbacks run without the store's lock: reading back is fine.
        EXPECT_EQ(defaults.integerForKey("A"), 4);
        ++calls;
    });
    defaults.setInteger("A", 4);
    // The count is checked right after the write, without running a loop, so the call must have
    // happened inside setInteger.
    EXPECT_EQ(calls, 1);
}

TEST_F(UserDefaultsTest, concurrentWritersAndReadersKeepEveryValue)
{
    UserDefaults defaults(_folder);
    defaults.registerDefaults({{"shared", "0"}});
    constexpr int kThreads = 4;
    constexpr int kWrites = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, because the loop variable changes while the
        // threads run.
        threads.emplace_back([&defaults, t] {
            const std::string own = "thread" + std::to_string(t);
            for (int i = 0; i < kWrites; ++i) {
                // Each thread writes a key of its own, whose final value is predictable, and a
                // shared key that all of them fight over. Reading the neighbour's key and listing
                // the keys mixes readers in, and i = 0, 100 and 200 add writes to disk.
                defaults.setInteger(own, i);
                defaults.setInteger("shared", t);
                (void)defaults.integerForKey("thread" + std::to_string((t + 1) % kThreads));
                (void)defaults.allKeys();
                if (i % 100 == 0)
                    defaults.synchronize();
            }
        });
    }
    // Joins before checking, so the values below are final.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(defaults.integerForKey("thread" + std::to_string(t)), kWrites - 1);
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults reloaded(_folder);
    // Four keys of the threads and the shared one make five.
    EXPECT_EQ(reloaded.keys(Domain::Application).size(), static_cast<std::size_t>(kThreads + 1));
}

TEST(UserDefaultsFolder, standardFolderFollowsTheEnvironment)
{
    // An optional keeps a variable that was not set apart from one that was set to an empty text.
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    Saved saved[] = {{"XDG_CONFIG_HOME", std::nullopt}, {"HOME", std::nullopt}};
    // Copies each value into a string at once, since the pointer from getenv may become invalid
    // when the variable is changed below.
    for (Saved& s : saved)
        if (const char* v = std::getenv(s.name))
            s.value = v;

    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // An absolute XDG_CONFIG_HOME is used directly. A relative, empty or unset one falls back to
    // .config under HOME, and a slash at the end of HOME is not doubled.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/plexa"},
        {"relative/cfg", "/home/u", "/home/u/.config/plexa"},
        {"", "/home/u/", "/home/u/.config/plexa"},
        {nullptr, "/home/u", "/home/u/.config/plexa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        if (c.xdg)
            ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(UserDefaults::standardFolder(), c.expected);
    }
    // The environment belongs to the whole process, so it is put back for the tests that run
    // later; a variable that was unset before is removed again.
    for (const Saved& s : saved) {
        if (s.value)
            ::setenv(s.name, s.value->c_str(), 1);
        else
            ::unsetenv(s.name);
    }
}
