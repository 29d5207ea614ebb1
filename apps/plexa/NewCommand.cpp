// plexa new OUT [--preset NAME]: a new empty project with the settings of a
// project preset (the default one unless named), written to OUT.

#include "Commands.h"
#include "ErrorText.h"
#include "OutputFolder.h"
#include "PresetLookup.h"
#include "HeadlessSession.h"
#include "NewProjectRange.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVProjectPresetManager.h>

#include <cmtime/KWTimeRange.h>
#include <kernwell/KWURL.h>
#include <paramlink/QVFactories.h>
#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <sys/stat.h>

namespace plexa {

void newUsage()
{
    std::printf("Usage: plexa new [--preset NAME] [--overwrite] [--json] OUT\n"
                "\n"
                "Writes a new empty project to OUT with the frame size, pixel aspect\n"
                "ratio, field dominance, frame rate and 360 mode of a project preset:\n"
                "the one named NAME (its name, shown name or tag, see plexa presets),\n"
                "else the default preset, else the regional default among the built-in\n"
                "presets, else the engine's own defaults. An existing OUT is replaced\n"
                "only with --overwrite. With --json, reports the settings written.\n"
                "\n"
                "Exit status: 0 written, 2 usage error or no preset of that name, 3 the\n"
                "preset's settings cannot make a project, 4 the write was refused or\n"
                "failed (nothing changed).\n");
}

int newCommand(int argc, char** argv)
{
    bool json = false;
    bool overwrite = false;
    const char* out = nullptr;
    const char* presetName = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--overwrite") == 0) {
            overwrite = true;
        } else if (std::strcmp(argv[i], "--preset") == 0) {
            if (i + 1 >= argc || presetName) {
                newUsage();
                return 2;
            }
            presetName = argv[++i];
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            newUsage();
            return 0;
        } else if ((argv[i][0] == '-' && argv[i][1] != '\0') || out) {
            std::fprintf(stderr, "plexa: new: unexpected argument '%s'\n", argv[i]);
            newUsage();
            return 2;
        } else {
            out = argv[i];
        }
    }
    if (!out) {
        newUsage();
        return 2;
    }
    struct stat outInfo{};
    if (::stat(out, &outInfo) == 0 && !overwrite) {
        std::fprintf(stderr, "plexa: %s: exists (use --overwrite to replace it)\n", out);
        return 4;
    }

    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    QVProjectPresetManager& presets = QVProjectPresetManager::sharedInstance();
    std::shared_ptr<QVProjectPreset> preset;
    if (presetName) {
        preset = findProjectPreset(presets, presetName);
        if (!preset) {
            std::fprintf(stderr, "plexa: new: no project preset named '%s' (see plexa presets list)\n", presetName);
            return 2;
        }
    } else {
        preset = presets.defaultProjectPreset();
        if (!preset || !preset->hasUsableSettings())
            preset = std::dynamic_pointer_cast<QVProjectPreset>(
                presets.presetWithTag(presets.tagOfRegionalDefaultPreset()));
    }
    if (preset && !preset->hasUsableSettings()) {
        std::fprintf(stderr, "plexa: %s: the preset '%s' has no usable frame size, rate or pixel aspect ratio\n",
                     preset->path().c_str(), preset->name().c_str());
        return 3;
    }

    HeadlessSession session(HeadlessSession::Application::headless);

    int exitCode = 0;
    std::string report;
    {
        QVDocument document(false);
        QVScene* scene = document.getScene();
        if (!scene) {
            std::fprintf(stderr, "plexa: %s: no scene could be made\n", out);
            exitCode = 4;
        } else {
            if (preset)
                preset->applyToDocument(document);
            setNewProjectRange(document);
            const QVSceneSettings& settings = scene->getSettings();
            try {
                if (!OutputFolder::prepareFor(out))
                    exitCode = 4;
                else
                    document.save(KWURL(KWString(out)), KWURL(KWString(out)));
            } catch (const std::exception& error) {
                std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(error, out).c_str());
                exitCode = 4;
            }
            if (exitCode == 0 && json) {
                report = "{\n  \"file\": " + jsonText(out) +
                         ",\n  \"preset\": " + (preset ? jsonText(preset->name()) : std::string("null")) +
                         ",\n  \"presetPath\": " + (preset ? jsonText(preset->path()) : std::string("null")) +
                         ",\n  \"width\": " + std::to_string(settings.width) +
                         ",\n  \"height\": " + std::to_string(settings.height) +
                         ",\n  \"frameRate\": " + jsonNumber(settings.getDisplayFrameRate()) +
                         ",\n  \"pixelAspectRatio\": " + jsonNumber(settings.pixelAspectRatio) +
                         ",\n  \"fieldRenderingMode\": " + std::to_string(settings.fieldRenderingMode) +
                         ",\n  \"projection360\": " + std::to_string(settings.get360ProjectMode()) +
                         ",\n  \"durationInFrames\": " + std::to_string(settings.duration) + "\n}\n";
            } else if (exitCode == 0) {
                report = std::string("Wrote ") + out + " (" + std::to_string(settings.width) + " x " +
                         std::to_string(settings.height) + ", preset " +
                         (preset ? "\"" + preset->name() + "\"" : std::string("none")) + ")\n";
            }
        }
    }
    std::fputs(report.c_str(), stdout);
    return exitCode;
}

} // namespace plexa
