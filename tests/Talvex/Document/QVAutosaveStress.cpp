// A program the autosave tests run and kill: it saves and autosaves a
// generated project in a loop, and afterwards checks what a kill left.
//
//   QVAutosaveStress run DIR RUN      saves DIR/project.plxn and autosaves it
//                                     into the vault under DIR until killed
//                                     (or 2,000 rounds); prints "ready" once
//                                     the first round is done
//   QVAutosaveStress verify DIR       checks the project file and the vault,
//                                     then autosaves once more and checks
//                                     that no temporary is left
//
// Before each save the bytes about to be written go to DIR/pending, after it
// to DIR/committed (both replaced atomically), so the project file must equal
// one of the two whenever the program dies.
//
// Exit status of verify: 0 sound, 10 the project file is neither save, 11 a
// listed copy does not read, 12 a listed copy does not round-trip, 13 a
// temporary survived the next autosave, 14 the last autosave wrote nothing.

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Document/QVAutosaveVault.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVObjCDocument.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVFactories.h>

#include <runtime/FileSystem.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <kernwell/KWURL.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>

namespace {

constexpr int kLayers = 60;
constexpr int kAnimatedPerLayer = 4;
constexpr int kMaxRounds = 2000;

/// The engine without interface; preferences in DIR/prefs, the vault in DIR/Projects.
struct Engine {
    explicit Engine(const std::string& dir)
    {
        rt::Log::setSink([](rt::LogLevel, const std::string&) {});
        rt::Interaction::install(&interaction);
        rt::FileSystem::createDirectories(dir + "/prefs");
        QVPreferenceManager::Instance(); // the standard store is made once; ours replaces it

        defaults = std::make_unique<rt::UserDefaults>(dir + "/prefs");
        preferences = std::make_unique<QVPreferenceManager>(*defaults);
        QVPreferenceManager::_instance = preferences.get();
        preferences->setAutosaveVaultPath(KWString(dir + "/Projects"));
        preferences->setAutosaveCopiesPerProject(5);
        app.factories = &QVFactories::getInstance();
        registerBuiltInFactories(*app.factories);
        theApp = &app;
    }
    rt::ScriptedInteraction interaction;
    std::unique_ptr<rt::UserDefaults> defaults;
    std::unique_ptr<QVPreferenceManager> preferences;
    QVApplication app;
};

KWUUID classOf(const char* factoryName)
{
    for (const QVFactoryRow& row : QVBuiltInFactoryRows())
        if (std::string(row.factoryName) == factoryName)
            return row.classID;
    return KWUUID();
}

std::string projectBytes(QVDocument& document)
{
    std::ostringstream out;
    KWXMLWriteStream stream(out, int(QVDocument::kCurrentMajorVersion), int(QVDocument::kCurrentMinorVersion));
    document.writeTo(stream);
    stream.close();
    return out.str();
}

std::string readOr(const std::string& path, const std::string& fallback)
{
    std::string bytes;
    return rt::FileSystem::readFile(path, bytes, std::size_t(1) << 30) ? bytes : fallback;
}

/// Copies are dated by a clock of their own: one minute per round, every run
/// in minutes of its own, so that names never repeat.
void setRoundClock(long run, long round)
{
    const double start = 1767225600.0; // 2026-01-01
    QVAutosaveVault::setClock([start, run, round] { return start + 60.0 * double(run * 10000 + round); });
}

/// Makes a project of kLayers layers with random keys and writes it to `path`.
bool writeGeneratedProject(const std::string& path, std::mt19937& random)
{
    std::uniform_real_distribution<double> value(-960.0, 960.0);
    std::uniform_int_distribution<std::int64_t> frame(1, 899);
    QVDocument document(false);
    const KWUUID layerClass = classOf("QVLayer_Factory");
    for (int n = 0; n < kLayers; ++n) {
        QVSceneNode* node = theApp->createSceneNode(layerClass, KWString("Layer"), 0);
        int keyed = 0;
        for (QVChannelBase* base : node->getRootChannel()->getAllDescendantsFlattened()) {
            auto* channel = dynamic_cast<QVChannel*>(base);
            if (!channel || !channel->isKeyframable() || channel->isLocked(true))
                continue;
            for (int k = 0; k < 3; ++k) {
                const CMTime t = CMTimeMake(k == 0 ? 0 : frame(random), 30);
                channel->addKeypointAt(t);
                channel->setValueAndIgnoreRecordOption(t, value(random));
            }
            if (++keyed == kAnimatedPerLayer)
                break;
        }
        document.getScene()->addRootNode(node);
    }
    return rt::FileSystem::writeFileAtomically(path, projectBytes(document)).ok;
}

int runLoop(const std::string& dir, long run)
{
    Engine engine(dir);
    std::mt19937 random(static_cast<unsigned>(run * 7919 + 1));
    std::uniform_real_distribution<double> value(-960.0, 960.0);

    // The project as reading completes it (settings, ranges), so that every
    // copy written from it reads back to the same bytes.
    const std::string seed = dir + "/seed.plxn";
    if (!writeGeneratedProject(seed, random))
        return 2;
    auto owned = std::make_unique<QVDocument>(false);
    QVDocument& document = *owned;
    document.setLocalizesContent(false);
    if (!document.open(KWURL(KWString(seed))))
        return 2;
    QVObjCDocument window(std::move(owned));
    const std::string project = dir + "/project.plxn";
    window.setFileURL(project);

    std::vector<QVChannel*> channels;
    for (QVSceneNode* node : document.getScene()->getRootNodes())
        for (QVChannelBase* base : node->getRootChannel()->getAllDescendantsFlattened())
            if (auto* channel = dynamic_cast<QVChannel*>(base); channel && channel->isAnimated())
                channels.push_back(channel);
    if (channels.empty())
        return 2;

    std::uniform_int_distribution<std::size_t> pick(0, channels.size() - 1);
    for (long round = 0; round < kMaxRounds; ++round) {
        QVChannel* channel = channels[pick(random)];
        channel->setValueAndIgnoreRecordOption(CMTimeMake(0, 30), value(random));
        window.updateChangeCount(rt::Document::Change::done);

        const std::string bytes = projectBytes(document);
        if (!rt::FileSystem::writeFileAtomically(dir + "/pending", bytes))
            return 3;
        if (!document.save(KWURL(KWString(project)), KWURL(KWString(project))))
            return 4;
        if (readOr(project, std::string()) != bytes)
            return 5;
        if (!rt::FileSystem::writeFileAtomically(dir + "/committed", bytes))
            return 6;

        setRoundClock(run, round);
        window.autosave();
        if (round == 0) {
            std::printf("ready\n");
            std::fflush(stdout);
        }
    }
    return 0;
}

int countTemporaries(const std::string& folder)
{
    int count = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (QVAutosaveVault::isCopyTemporary(e->d_name))
                ++count;
        ::closedir(d);
    }
    return count;
}

int verify(const std::string& dir)
{
    Engine engine(dir);
    const std::string project = dir + "/project.plxn";
    const std::string missing = std::string(1, '\0');
    const std::string current = readOr(project, missing);
    if (current != readOr(dir + "/committed", missing) && current != readOr(dir + "/pending", missing)) {
        std::fprintf(stderr, "the project file is neither the previous nor the new save\n");
        return 10;
    }

    const std::string folder = rt::FileSystem::join(QVAutosaveVault::vaultPath(), "project");
    const QVAutosaveEntries copies = QVAutosaveVault::getDatedContentsOf(folder, false);
    for (const QVAutosaveEntry& copy : copies) {
        QVDocument read(false);
        read.setLocalizesContent(false);
        if (!read.open(KWURL(KWString(copy.path)))) {
            std::fprintf(stderr, "%s does not read: %s\n", copy.path.c_str(), read.getReadError().toUTF8().c_str());
            return 11;
        }
        if (projectBytes(read) != readOr(copy.path, std::string())) {
            std::fprintf(stderr, "%s does not round-trip\n", copy.path.c_str());
            return 12;
        }
    }
    const int leftovers = countTemporaries(folder);

    // The project's next autosave sweeps what interrupted writes left.
    auto owned = std::make_unique<QVDocument>(false);
    owned->setLocalizesContent(false);
    if (!owned->open(KWURL(KWString(project)))) {
        std::fprintf(stderr, "the project file does not read\n");
        return 10;
    }
    QVObjCDocument window(std::move(owned));
    window.setFileURL(project);
    window.updateChangeCount(rt::Document::Change::done);
    setRoundClock(9999, 0);
    window.autosave();
    if (countTemporaries(folder) != 0) {
        std::fprintf(stderr, "a temporary survived the autosave\n");
        return 13;
    }
    const QVAutosaveEntry* last = window.getAutosaveHistory() && !window.getAutosaveHistory()->empty()
                                      ? &window.getAutosaveHistory()->back()
                                      : nullptr;
    if (!last || !rt::FileSystem::exists(last->path))
        return 14;
    std::printf("copies %zu temporaries %d\n", copies.size(), leftovers);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Nothing of the user's is read or written: home and XDG folders are the test's.
    if (argc >= 3) {
        const std::string dir = argv[2];
        ::setenv("HOME", (dir + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (dir + "/home/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (dir + "/home/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (dir + "/home/.cache").c_str(), 1);
    }
    if (argc == 4 && std::strcmp(argv[1], "run") == 0)
        return runLoop(argv[2], std::strtol(argv[3], nullptr, 10));
    if (argc == 3 && std::strcmp(argv[1], "verify") == 0)
        return verify(argv[2]);
    std::fprintf(stderr, "usage: QVAutosaveStress run DIR RUN | verify DIR\n");
    return 2;
}
