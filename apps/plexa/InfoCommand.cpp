// plexa info FILE: what a project file holds, read without changing it.

#include "Commands.h"
#include "ScratchPreferences.h"

#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/XMLGetProjectInfo.h>
#include <Talvex/UI/QVCanvasState.h>
#include <Talvex/UI/QVViewerState.h>

#include <paramlink/QVFactories.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <kernwell/KWURL.h>
#include <kernwell/KWXMLReadStream.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace plexa {

namespace {

const char* const kTypeNames[] = {"composition", "generator", "transition", "effect", "title"};

std::string jsonText(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
                out += buffer;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

const char* problemKind(QVLoadProblem::Kind kind)
{
    switch (kind) {
    case QVLoadProblem::unknownElement: return "unknownElement";
    case QVLoadProblem::unknownFactory: return "unknownFactory";
    case QVLoadProblem::skippedElement: return "skippedElement";
    case QVLoadProblem::correction: return "correction";
    case QVLoadProblem::olderFormat: return "olderFormat";
    case QVLoadProblem::other: break;
    }
    return "other";
}

} // namespace

void infoUsage()
{
    std::printf("Usage: plexa info [--json] FILE\n"
                "\n"
                "Reports what a project file holds: format and display version, document\n"
                "type, description, template theme and flags, scene settings, interface\n"
                "states and the problems met while reading. The file is never changed.\n"
                "\n"
                "Exit status: 0 clean, 1 problems listed, 2 usage error, 3 the file is\n"
                "unreadable or refused (damaged, or of a newer format).\n");
}

int infoCommand(int argc, char** argv)
{
    bool json = false;
    const char* file = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            infoUsage();
            return 0;
        } else if (argv[i][0] == '-' || file) {
            std::fprintf(stderr, "plexa: info: unexpected argument '%s'\n", argv[i]);
            infoUsage();
            return 2;
        } else {
            file = argv[i];
        }
    }
    if (!file) {
        infoUsage();
        return 2;
    }

    // Quiet and headless: alerts and log lines become diagnostics here.
    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    rt::ScriptedInteraction interaction;
    rt::Interaction::install(&interaction);
    ScratchPreferenceDomain preferences;
    registerBuiltInFactories(QVFactories::getInstance());

    const KWURL url{KWString(file)};
    QVDocument document(false);
    document.setLocalizesContent(false);
    const bool opened = document.open(url);
    rt::Interaction::install(nullptr);
    if (!opened) {
        reportReadError(file, document);
        return 3;
    }
    XMLGetProjectInfo probe;
    {
        KWXMLReadStream stream(url);
        stream.pushHandler(&probe);
        stream.parse();
    }

    const QVDocumentType type = QVDocument::documentTypeForPath(file);
    const auto& problems = document.getLoadReport();
    const std::string formatVersion =
        std::to_string(document.getMajorVersion()) + "." + std::to_string(document.getMinorVersion());
    if (json) {
        std::printf("{\n");
        std::printf("  \"file\": %s,\n", jsonText(file).c_str());
        std::printf("  \"formatVersion\": %s,\n", jsonText(formatVersion).c_str());
        std::printf("  \"displayVersion\": %s,\n", jsonText(document.getDisplayVersion().toUTF8()).c_str());
        std::printf("  \"documentType\": %s,\n", jsonText(kTypeNames[type]).c_str());
        std::printf("  \"description\": %s,\n", jsonText(document.getDescription().toUTF8()).c_str());
        std::printf("  \"templateTheme\": %s,\n", jsonText(document.getTheme().toUTF8()).c_str());
        std::printf("  \"templateFlags\": %u,\n", document.getTemplateFlags());
        std::printf("  \"sceneSettings\": {");
        bool first = true;
        for (const auto& [name, value] : probe.sceneSettings.values) {
            std::printf("%s\n    %s: %s", first ? "" : ",", jsonText(name).c_str(), jsonText(value).c_str());
            first = false;
        }
        std::printf("%s},\n", first ? "" : "\n  ");
        std::printf("  \"canvasLayout\": %u,\n", document.getCanvasState()->getLayout());
        std::printf("  \"problems\": [");
        first = true;
        for (const QVLoadProblem& p : problems) {
            std::printf("%s\n    {\"kind\": %s, \"line\": %llu, \"text\": %s}", first ? "" : ",",
                        jsonText(problemKind(p.kind)).c_str(), (unsigned long long)p.line,
                        jsonText(p.text.toUTF8()).c_str());
            first = false;
        }
        std::printf("%s]\n}\n", first ? "" : "\n  ");
    } else {
        std::printf("File:            %s\n", file);
        std::printf("Format version:  %s\n", formatVersion.c_str());
        std::printf("Display version: %s\n", document.getDisplayVersion().toUTF8().c_str());
        std::printf("Type:            %s\n", kTypeNames[type]);
        std::printf("Description:     %s\n", document.getDescription().toUTF8().c_str());
        if (!document.getTheme().empty() || document.getTemplateFlags())
            std::printf("Template:        theme \"%s\", flags 0x%x\n", document.getTheme().toUTF8().c_str(),
                        document.getTemplateFlags());
        std::printf("Scene settings:\n");
        for (const auto& [name, value] : probe.sceneSettings.values)
            std::printf("  %-28s %s\n", name.c_str(), value.c_str());
        std::printf("Problems:        %s\n", problems.empty() ? "none" : "");
        for (const QVLoadProblem& p : problems) {
            if (p.line)
                std::printf("  line %llu: %s\n", (unsigned long long)p.line, p.text.toUTF8().c_str());
            else
                std::printf("  %s\n", p.text.toUTF8().c_str());
        }
    }
    return problems.empty() ? 0 : 1;
}

} // namespace plexa
