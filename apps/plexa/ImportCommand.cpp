// plexa import MEDIA... -o OUT: a new project with the media imported as the
// application's import places them, written to OUT.

#include "Commands.h"
#include "OutputFolder.h"
#include "NewProjectRange.h"
#include "HeadlessSession.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWURL.h>
#include <kernwell/KWVector2.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace plexa {

namespace {

/// Pictures and sound, recorded as one undoable import each, without
/// gathering numbered files into image sequences.
constexpr std::uint32_t kImportFlags = QVDocument::kImportVisualAndAudio | QVDocument::kImportNoSequenceSearch;

} // namespace

void importUsage()
{
    std::printf("Usage: plexa import [--overwrite] MEDIA... -o OUT\n"
                "\n"
                "Makes a new project, imports each MEDIA file into it as a new layer (in\n"
                "the order given, each at the start of the project) and writes it to OUT.\n"
                "Still images (PNG) are read now. An existing OUT is replaced only with\n"
                "--overwrite.\n"
                "\n"
                "Exit status: 0 written, 1 written without the media listed on standard\n"
                "error, 2 usage error, 3 no media could be read, 4 the write was refused\n"
                "or failed (nothing changed).\n");
}

int importCommand(int argc, char** argv)
{
    bool overwrite = false;
    const char* out = nullptr;
    std::vector<const char*> media;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--overwrite") == 0) {
            overwrite = true;
        } else if (std::strcmp(argv[i], "-o") == 0 || std::strcmp(argv[i], "--output") == 0) {
            if (i + 1 >= argc || out) {
                importUsage();
                return 2;
            }
            out = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            importUsage();
            return 0;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "plexa: import: unexpected argument '%s'\n", argv[i]);
            importUsage();
            return 2;
        } else {
            media.push_back(argv[i]);
        }
    }
    if (!out || media.empty()) {
        importUsage();
        return 2;
    }
    struct stat outInfo{};
    if (::stat(out, &outInfo) == 0 && !overwrite) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite to replace it)\n", out);
        return 4;
    }

    HeadlessSession session(HeadlessSession::Application::headless);

    int imported = 0, failed = 0;
    {
        QVDocument document(false);
        QVScene* scene = document.getScene();
        if (!scene) {
            std::fprintf(stderr, "plexa: %s: no scene could be made\n", out);
            return 4;
        }
        setNewProjectRange(document);
        // What the imports added: footage with its layer, or a text layer.
        auto nodeCount = [scene] {
            std::size_t count = 0;
            for (auto it = scene->begin_t<QVSceneNode>(); it != scene->end_t<QVSceneNode>(); ++it)
                ++count;
            return count;
        };
        // Text layers size their text box to the current document's frame.
        QVApplication* application = session.application();
        if (application)
            application->setCurrentDoc(&document);
        for (const char* path : media) {
            // Imported objects refer to their media by location: keep it
            // absolute so the project finds it from anywhere.
            std::error_code error;
            const std::filesystem::path absolute = std::filesystem::absolute(path, error);
            const std::string location = error ? std::string(path) : absolute.lexically_normal().string();
            const std::size_t before = nodeCount();
            // One file at a time, each as named: numbered stills stay
            // separate layers.
            document.import({location}, nullptr, KWVector2<float>(0.0f, 0.0f), true, kImportFlags, kCMTimeZero,
                            nullptr);
            if (nodeCount() > before) {
                ++imported;
                continue;
            }
            const auto& failures = document.getLastImportFailures();
            const std::string reason = failures.empty() ? std::string("no picture or sound to import")
                                                        : failures.front().reason.toUTF8();
            std::fprintf(stderr, "plexa: %s: not imported: %s\n", path, reason.c_str());
            ++failed;
        }
        if (imported > 0) {
            try {
                if (!OutputFolder::prepareFor(out))
                    failed = -1;
                else
                    document.save(KWURL(KWString(out)), KWURL(KWString(out)));
            } catch (const std::exception& error) {
                std::fprintf(stderr, "plexa: %s: %s\n", out, error.what());
                failed = -1;
            }
        }
        if (application)
            application->documentWillDie(&document);
    }
    if (failed < 0)
        return 4;
    if (imported == 0)
        return 3;
    return failed > 0 ? 1 : 0;
}

} // namespace plexa
