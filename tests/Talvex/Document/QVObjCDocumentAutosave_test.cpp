/*
 * Checks when a document writes autosave copies and how the vault that holds them is kept within
 * its limits. The fixture drives everything with a manual loop: advancing it fires the autosave
 * timer and also moves the clock that dates the copies, so file names can be worked out ahead. A
 * test edits a document, lets time pass and then looks at the folders in the vault. Tests that
 * call autosave themselves keep the loop in modal mode while time passes, so that the timer adds
 * no copies of its own.
 */
#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/Document/QVObjCDocument.h>

#include "DocumentTestSupport.h"

#include <runtime/DocumentController.h>
#include <runtime/ManualLoop.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr double kMinute = 60.0;

// A folder that does not exist gives an empty set, so a test can also ask before the first copy is
// written.
std::set<std::string> entriesOf(const std::string& folder)
{
    std::set<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.insert(entry.path().filename().string());
    return names;
}

/// A window document on a manual loop whose clock also dates the copies.
class DocumentAutosaveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "qvdocautosave-XXXXXX").string();
        // mkdtemp replaces the X's in the buffer it is given, so pattern holds the real path
        // afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        _scratch = pattern;
        _preferences.store().setAutosaveVaultPath(KWString(_scratch + "/Projects"));
        // Read after the preference is set, since the vault path follows from it.
        _vault = QVAutosaveVault::vaultPath();
        rt::MainLoop::install(&_loop);
        std::tm local{};
        local.tm_year = 126;
        local.tm_mon = 2;
        local.tm_mday = 7;
        local.tm_hour = 9;
        // Lets mktime work out whether daylight saving time applies. The seconds are left at 0, so
        // the start falls on a whole minute, which the test with two copies in one minute relies
        // on.
        local.tm_isdst = -1;
        _start = double(std::mktime(&local));
        QVAutosaveVault::setClock([this] { return _start + _loop.now(); });
    }
    void TearDown() override
    {
        // The documents are taken off the controller's list before they are destroyed, and they
        // are destroyed while the loop is still installed. The clock is reset because its function
        // captures this fixture.
        for (auto& made : _documents)
            rt::DocumentController::shared().removeDocument(*made);
        _documents.clear();
        QVAutosaveVault::setClock(nullptr);
        rt::MainLoop::install(nullptr);
        std::error_code error;
        fs::remove_all(_scratch, error);
    }
    /// A document saved as NAME.plxn in the scratch folder ("" for untitled).
    QVObjCDocument& document(const std::string& name)
    {
        _documents.push_back(std::make_unique<QVObjCDocument>(std::make_unique<QVDocument>(false)));
        QVObjCDocument& made = *_documents.back();
        // The timer writes only for documents the controller lists.
        rt::DocumentController::shared().addDocument(made);
        if (!name.empty())
            made.setFileURL(_scratch + "/" + name + ".plxn");
        return made;
    }
    // Sets two separate marks: the document has unsaved changes, and it was touched since its last
    // copy. The first mark alone does not make the timer write a copy.
    static void edit(QVObjCDocument& document)
    {
        document.updateChangeCount(rt::Document::Change::done);
        document.setTouchedSinceLastAutosave(true);
    }
    std::string copyName(const std::string& base, double loopTime) const
    {
        return QVAutosaveVault::buildName(base, "plxn", _start + loopTime);
    }

    doctest::ScratchPreferences _preferences;
    rt::ManualLoop _loop;
    std::string _scratch;
    std::string _vault;
    double _start = 0;
    // Held by pointer, so that the references returned by document() stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<QVObjCDocument>> _documents;
};

TEST_F(DocumentAutosaveTest, TheTimerWritesAChangedDocumentEveryInterval)
{
    QVObjCDocument& changed = document("Changed");
    QVObjCDocument& unchanged = document("Unchanged");
    changed.resetLastSaveDate();
    unchanged.resetLastSaveDate();
    edit(changed);
    unchanged.updateChangeCount(rt::Document::Change::done); // edited, but not since the last copy
    unchanged.setTouchedSinceLastAutosave(false);

    // One second short of 15 minutes nothing is due yet; the next second brings the first firing.
    // The third step ends at 30 minutes, so its expected set still holds just the copy from minute
    // 15.
    const struct {
        double advance;
        std::set<std::string> changedCopies;
    } steps[] = {
        {15 * kMinute - 1, {}},
        {1, {copyName("Changed", 15 * kMinute)}},
        // Not touched since: the next firing writes nothing.
        {15 * kMinute, {copyName("Changed", 15 * kMinute)}},
    };
    for (const auto& step : steps) {
        _loop.advance(step.advance);
        EXPECT_EQ(entriesOf(_vault + "/Changed"), step.changedCopies) << "at " << _loop.now();
    }
    EXPECT_FALSE(fs::exists(_vault + "/Unchanged"));
    // Each firing reset the date and scheduled the next one.
    EXPECT_EQ(unchanged.getLastSaveDate(), 30 * kMinute);
    EXPECT_EQ(_loop.nextTimerDate(), 45 * kMinute);

    edit(changed);
    _loop.advance(15 * kMinute);
    EXPECT_EQ(entriesOf(_vault + "/Changed").size(), 2u);
}

TEST_F(DocumentAutosaveTest, NoCopyWhileAModalSessionRuns)
{
    QVObjCDocument& doc = document("Modal");
    doc.resetLastSaveDate();
    edit(doc);
    _loop.setMode(rt::kModalPanelMode);
    _loop.advance(20 * kMinute);
    EXPECT_FALSE(fs::exists(_vault + "/Modal"));
    _loop.setMode(rt::kDefaultMode);
    // The timer came due at 15 minutes but was held back by the modal mode. Back in the default
    // mode the overdue firing runs once and writes one copy.
    _loop.runUntilIdle();
    EXPECT_EQ(entriesOf(_vault + "/Modal").size(), 1u);
}

TEST_F(DocumentAutosaveTest, AutosaveOffSchedulesNothing)
{
    _preferences.store().setAutosave(false);
    QVObjCDocument& doc = document("Off");
    doc.resetLastSaveDate();
    edit(doc);
    // No timer is pending at all. The forced call below writes nothing either, so the preference
    // outranks force.
    EXPECT_EQ(_loop.nextTimerDate(), std::numeric_limits<double>::infinity());
    doc.autosaveIfNeeded(true);
    EXPECT_FALSE(fs::exists(_vault + "/Off"));
}

TEST_F(DocumentAutosaveTest, OnDemandOnlyAfterTheIntervalUnlessForced)
{
    QVObjCDocument& doc = document("Demand");
    doc.resetLastSaveDate();
    edit(doc);
    // The interval runs from the last copy. The forced one at 6 minutes starts it again, so at 20
    // minutes a minute is still lacking, while 21 minutes and one second is enough.
    const struct {
        double at;
        bool force;
        std::size_t copies;
    } cases[] = {
        {5 * kMinute, false, 0},
        {6 * kMinute, true, 1},
        {20 * kMinute, false, 1}, // 14 minutes since the forced copy
        {21 * kMinute + 1, false, 2},
    };
    for (const auto& c : cases) {
        _loop.setMode(rt::kModalPanelMode); // keep the timer out of it
        _loop.advance(c.at - _loop.now());
        _loop.setMode(rt::kDefaultMode);
        edit(doc);
        doc.autosaveIfNeeded(c.force);
        EXPECT_EQ(entriesOf(_vault + "/Demand").size(), c.copies) << "at " << c.at;
        // Drops a pending timer, so that it cannot fire and write a copy while the next case moves
        // the time on.
        doc.stopAutosaveTimer();
    }
}

TEST_F(DocumentAutosaveTest, TheFortyFirstCopyRemovesTheOldest)
{
    QVObjCDocument& doc = document("Spot");
    // Copies are named by the minute, so the clock moves one minute per round to give 41 different
    // names, for minutes 0 to 40. With a limit of 40 the copy from minute 0 goes and those from 1
    // to 40 stay.
    for (int i = 0; i < 41; ++i) {
        edit(doc);
        doc.autosave();
        _loop.setMode(rt::kModalPanelMode);
        _loop.advance(kMinute);
    }
    const std::set<std::string> names = entriesOf(_vault + "/Spot");
    EXPECT_EQ(names.size(), 40u);
    EXPECT_EQ(names.count(copyName("Spot", 0)), 0u);
    EXPECT_EQ(names.count(copyName("Spot", kMinute)), 1u);
    EXPECT_EQ(names.count(copyName("Spot", 40 * kMinute)), 1u);
    ASSERT_NE(doc.getAutosaveHistory(), nullptr);
    EXPECT_EQ(doc.getAutosaveHistory()->size(), 40u);
}

TEST_F(DocumentAutosaveTest, TheTwentySixthProjectRemovesTheLeastRecentlyModified)
{
    for (int i = 0; i < 25; ++i) {
        const std::string folder = _vault + "/P" + std::to_string(i);
        fs::create_directories(folder);
        std::ofstream(folder + "/P" + std::to_string(i) + "_2026-01-01_0000.plxn") << "x";
        // P3 gets time 1000 and the others 1100 plus their number, so P3 is the oldest without
        // being first or last by name. The times are set after the file is written, because
        // creating a file in a folder updates the folder's own time.
        timespec times[2] = {{time_t(1000 + (i == 3 ? 0 : 100 + i)), 0}, {time_t(1000 + (i == 3 ? 0 : 100 + i)), 0}};
        ::utimensat(AT_FDCWD, folder.c_str(), times, 0);
    }
    QVObjCDocument& doc = document("New");
    edit(doc);
    doc.autosave();
    const std::set<std::string> folders = entriesOf(_vault);
    EXPECT_EQ(folders.size(), 25u);
    EXPECT_EQ(folders.count("P3"), 0u);
    EXPECT_EQ(folders.count("New"), 1u);
}

TEST_F(DocumentAutosaveTest, UntitledCopiesMoveToTheSavedName)
{
    fs::create_directories(_vault + "/Untitled"); // another document's
    QVObjCDocument& doc = document("");
    edit(doc);
    doc.autosave();
    // The folder made above already takes the plain name, so the document gets a numbered one.
    EXPECT_EQ(doc.getAutosaveUntitledName(), "Untitled_1");
    _loop.setMode(rt::kModalPanelMode);
    _loop.advance(kMinute);
    edit(doc);
    doc.autosave();
    EXPECT_EQ(entriesOf(_vault + "/Untitled_1"), (std::set<std::string>{copyName("Untitled_1", 0),
                                                                         copyName("Untitled_1", kMinute)}));

    doc.setFileURL(_scratch + "/Saved.plxn");
    _loop.advance(kMinute);
    edit(doc);
    // Once this copy is written, the two earlier ones carry the new name with their old minutes, 0
    // and 1, and the new one adds minute 2.
    doc.autosave();
    EXPECT_FALSE(fs::exists(_vault + "/Untitled_1"));
    EXPECT_TRUE(fs::exists(_vault + "/Untitled"));
    EXPECT_EQ(doc.getAutosaveUntitledName(), "");
    EXPECT_EQ(entriesOf(_vault + "/Saved"),
              (std::set<std::string>{copyName("Saved", 0), copyName("Saved", kMinute), copyName("Saved", 2 * kMinute)}));
    ASSERT_NE(doc.getAutosaveHistory(), nullptr);
    EXPECT_EQ(doc.getAutosaveHistory()->size(), 3u);
}

TEST_F(DocumentAutosaveTest, TwoCopiesInOneMinuteAreOneHistoryEntry)
{
    QVObjCDocument& doc = document("Twice");
    edit(doc);
    doc.autosave();
    // The history is loaded after the first write: it lists that copy once.
    ASSERT_NE(doc.getAutosaveHistory(), nullptr);
    EXPECT_EQ(doc.getAutosaveHistory()->size(), 1u);
    _loop.setMode(rt::kModalPanelMode);
    // Thirty seconds later is still the same minute, so the second copy has the same name and
    // takes the place of the first.
    _loop.advance(30);
    edit(doc);
    doc.autosave();
    EXPECT_EQ(doc.getAutosaveHistory()->size(), 1u);
    EXPECT_EQ(entriesOf(_vault + "/Twice").size(), 1u);
    // A history loaded anew has to give the same count as the one kept up to date during the
    // writes.
    doc.releaseAutosaveHistory();
    doc.initAutosaveHistory();
    EXPECT_EQ(doc.getAutosaveHistory()->size(), 1u);
}

TEST_F(DocumentAutosaveTest, AnUnchangedDocumentWritesNoCopy)
{
    QVObjCDocument& doc = document("Clean");
    doc.autosave();
    // Force lifts the waiting time but not the need for a change.
    doc.autosaveIfNeeded(true);
    EXPECT_FALSE(fs::exists(_vault + "/Clean"));
}

} // namespace
