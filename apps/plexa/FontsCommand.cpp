// plexa fonts [--json]: the core font catalogue, as font pickers list it.

#include "CommandOptions.h"
#include "Commands.h"

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/Fonts/QVFontManager.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace plexa {

namespace {

// Builds the option table that both entry points share, so the usage text and the parser cannot
// drift apart. The flag is bound to json by reference, so the caller's bool has to outlive the
// returned object.
CommandOptions fontsOptions(bool& json)
{
    return CommandOptions("fonts", {"[--json]"},
                          "Lists the installed font families as the font pickers show them: each\n"
                          "family (in menu order) with its typefaces, their PostScript names (the\n"
                          "names projects store) and the font IDs this run gave them; then the\n"
                          "default font and size new text takes.",
                          "")
        .flag("--json",
              "one JSON object: {\"collection\", \"families\": [{\"name\", \"displayName\",\n"
              "\"typefaces\": [{\"name\", \"postScriptName\", \"fontID\"}]}], \"defaultFont\",\n"
              "\"defaultFontSize\"}",
              json);
}

} // namespace

// Printing the usage needs the same table, so a throwaway bool is bound to it and its value is not
// read.
void fontsUsage()
{
    bool json = false;
    fontsOptions(json).printUsage();
}

// Parses the options, starts the engine without a window, prints the catalogue in one of two
// formats, then tears down. Returns 0 after a listing, 1 when the engine does not start, or the
// status chosen by the parser.
int fontsCommand(int argc, char** argv)
{
    bool json = false;
    // A status of 0 or more ends the command here, before any engine start-up; a negative one
    // means carry on.
    if (const int status = fontsOptions(json).parse(argc, argv); status >= 0)
        return status;

    QVApplication application(nullptr);
    if (!startHeadlessEngine(application))
        return 1;

    QVFontManager* manager = QVFontManager::getInstance();
    // A null manager or null collection is not an error: the listing then has no families, the
    // texts are empty and the size is 0.
    QVFontCollection* all = manager ? manager->getSystemFonts() : nullptr;
    const std::string collection = all ? all->getDisplayName().toUTF8() : std::string();
    const std::string defaultFont = manager ? manager->getDefaultFont().toUTF8() : std::string();
    const int defaultSize = manager ? manager->getDefaultFontSize() : 0;

    if (json) {
        std::printf("{\n  \"collection\": %s,\n  \"families\": [", jsonText(collection).c_str());
        bool firstFamily = true;
        if (all) {
            for (const auto& [name, family] : all->getFamilies()) {
                // The separator is written before each family except the first, so the array never
                // ends in a comma. The same scheme serves the typefaces below.
                std::printf("%s\n    {\"name\": %s, \"displayName\": %s, \"typefaces\": [", firstFamily ? "" : ",",
                            jsonText(family->getName().toUTF8()).c_str(),
                            jsonText(family->getDisplayName().toUTF8()).c_str());
                firstFamily = false;
                bool firstFace = true;
                for (const auto& face : family->getTypefaces()) {
                    // Only a QVCoreTextTypeface is asked for a font ID; any other kind of typeface
                    // is listed with 0.
                    const auto* typeface = dynamic_cast<const QVCoreTextTypeface*>(face.get());
                    std::printf("%s\n      {\"name\": %s, \"postScriptName\": %s, \"fontID\": %u}",
                                firstFace ? "" : ",", jsonText(face->getName().toUTF8()).c_str(),
                                jsonText(face->getSaveName().toUTF8()).c_str(),
                                typeface ? typeface->getFontID() : 0u);
                    firstFace = false;
                }
                std::printf("\n    ]}");
            }
        }
        std::printf("\n  ],\n  \"defaultFont\": %s,\n  \"defaultFontSize\": %d\n}\n", jsonText(defaultFont).c_str(),
                    defaultSize);
    } else {
        std::printf("%s\n", collection.c_str());
        if (all) {
            for (const auto& [name, family] : all->getFamilies()) {
                std::printf("%s", family->getName().toUTF8().c_str());
                // The display name is added in brackets only where it differs from the name.
                if (family->getDisplayName() != family->getName())
                    std::printf(" (%s)", family->getDisplayName().toUTF8().c_str());
                std::printf("\n");
                for (const auto& face : family->getTypefaces()) {
                    const auto* typeface = dynamic_cast<const QVCoreTextTypeface*>(face.get());
                    // The widths are minimums: a longer name pushes the later columns right and is
                    // not cut.
                    std::printf("  %-24s %-40s %u\n", face->getName().toUTF8().c_str(),
                                face->getSaveName().toUTF8().c_str(), typeface ? typeface->getFontID() : 0u);
                }
            }
        }
        std::printf("default font: %s %d\n", defaultFont.c_str(), defaultSize);
    }
    // Teardown waits until the listing is done, because the loops above use objects reached
    // through the manager. Both steps run while application still exists, since it is destroyed
    // only on return.
    if (manager)
        manager->cleanup();
    theApp = nullptr;
    return 0;
}

} // namespace plexa
