// plexa templates [list] [--kind K] [--theme T] [--search TEXT] [--json];
// plexa templates themes [--json]: the template browser's templates, from
// their headers, without a window.

#include "CommandOptions.h"
#include "Commands.h"
#include "PresetLookup.h"

#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMCollectionHeader.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/Library/TMManager.h>
#include <Talvex/Library/TMTheme.h>

#include <runtime/Log.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace plexa {

namespace {

// Ties the word used for --kind and in the output to the library's collection type. The table is
// read both ways: templateKindName goes from number to word, templatesCommand from word to number.
struct TemplateKind {
    const char* name;
    int collectionType;
};

// The five kinds, by the collection type of their category.
const TemplateKind kTemplateKinds[] = {
    {"project", 3}, {"effect", 4}, {"generator", 5}, {"transition", 6}, {"title", 7},
};

// Falls back to project for a type that is not in the table: 6 gives transition, 2 gives project.
// A caller that must not show a kind for the lower types has to test the type first.
const char* templateKindName(int collectionType)
{
    for (const TemplateKind& kind : kTemplateKinds)
        if (kind.collectionType == collectionType)
            return kind.name;
    return "project";
}

// Changes its own copy, byte by byte. The cast matters because std::tolower is not defined for
// negative values other than EOF, and a plain char may be negative.
std::string lowered(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Gives an empty string both when the header could not be read and when it lacks the key, so
// callers that must tell the two apart test attributes themselves.
std::string value(const std::optional<TMDocument::Attributes>& attributes, const char* key)
{
    if (!attributes)
        return {};
    const auto it = attributes->find(key);
    return it != attributes->end() ? it->second : std::string();
}

// A header number for JSON: the number when the text is one, else null.
std::string jsonHeaderNumber(const std::string& text)
{
    if (text.empty())
        return "null";
    // strtod leaves end at the first character it did not take, and blanks after the number are
    // then skipped. So "30 " passes as 30, "24fps" stops at the f and gives null, and "abc" does
    // not move end at all and gives null.
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    while (end != nullptr && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (end == text.c_str() || (end != nullptr && *end != '\0'))
        return "null";
    return jsonNumber(number);
}

// Keeps a template together with the collection it was found in, since the output needs the
// collection's title and kind beside the template's own data.
struct Listed {
    std::shared_ptr<TMCollection> collection;
    std::shared_ptr<TMDocument> document;
};

int listThemes(TMManager& manager, bool json)
{
    if (json) {
        std::printf("{\n  \"themes\": [");
        // The separator goes before an entry and gains its comma after the first one, so no comma
        // follows the last entry and an empty list is still valid JSON.
        const char* separator = "\n";
        for (const bool system : {true, false})
            for (const auto& theme : system ? manager.systemThemes() : manager.userThemes()) {
                std::printf("%s    {\"name\": %s, \"system\": %s}", separator, jsonText(theme->name()).c_str(),
                            system ? "true" : "false");
                separator = ",\n";
            }
        std::printf("\n  ]\n}\n");
        return 0;
    }
    for (const bool system : {true, false})
        for (const auto& theme : system ? manager.systemThemes() : manager.userThemes())
            std::printf("%s  %s\n", theme->name().c_str(), system ? "system" : "user");
    return 0;
}

} // namespace

namespace {

struct TemplatesArguments {
    bool json = false;
    std::string kind;
    // Optional, so that --theme with an empty text still counts as a filter that was given.
    std::optional<std::string> theme;
    std::string search;
    std::vector<std::string> words;
};

CommandOptions templatesOptions(TemplatesArguments& a)
{
    return CommandOptions("templates", {"[list] [--kind K] [--theme T] [--search TEXT] [--json]", "themes [--json]"},
                          "Lists the templates the template browser offers: the collection\n"
                          "headers, the collections (system or the user's) and every template\n"
                          "with its title, theme, kind, size, frame rate and duration as its\n"
                          "header gives them. Templates come from $XDG_DATA_DIRS'\n"
                          "plexa/content/Templates.localized, the application's\n"
                          "Resources/Templates.localized and the videos folder's\n"
                          "\"Plexa Templates.localized\".",
                          "Exit status: 0 done, 1 done but some headers could not be read (listed\n"
                          "as unreadable), 2 usage error or an unknown kind or theme.")
        .text("--kind", "K", "only templates of a kind: project, effect, generator, transition or title", a.kind)
        .text("--theme", "T", "only templates of a theme (plexa templates themes lists them)", a.theme)
        .text("--search", "TEXT", "only templates whose title holds TEXT, ignoring case", a.search)
        .flag("--json", "one JSON object on standard output", a.json)
        .operands("ACTION", a.words);
}

} // namespace

void templatesUsage()
{
    TemplatesArguments a;
    templatesOptions(a).printUsage();
}

int templatesCommand(int argc, char** argv)
{
    TemplatesArguments a;
    const CommandOptions options = templatesOptions(a);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json;
    const std::string& kind = a.kind;
    const std::string theme = a.theme.value_or(std::string());
    const std::string& search = a.search;
    const bool hasTheme = a.theme.has_value();
    const std::vector<std::string>& words = a.words;
    const std::string action = words.empty() ? "list" : words[0];
    if (words.size() > 1 || (action != "list" && action != "themes"))
        return options.usageError("expected list or themes");

    // Set before the manager is first asked for, so what it logs from then on is dropped.
    rt::Log::setSink([](rt::LogLevel, const std::string&) {});
    TMManager& manager = TMManager::sharedManager();
    if (action == "themes") {
        if (!kind.empty() || hasTheme || !search.empty())
            return options.usageError("themes takes no options but --json");
        return listThemes(manager, json);
    }

    // Zero can mean no filter because the table's types run from 3 to 7. If it is still zero after
    // the search, the word matched no kind; the comparison is exact, so Title is not title.
    int onlyType = 0;
    if (!kind.empty()) {
        for (const TemplateKind& k : kTemplateKinds)
            if (kind == k.name)
                onlyType = k.collectionType;
        if (onlyType == 0) {
            std::fprintf(stderr, "plexa: templates: unknown kind '%s' (project, effect, generator, transition, title)\n",
                         kind.c_str());
            return 2;
        }
    }
    const auto& headers = manager.collections();
    if (hasTheme) {
        // A theme is known if the manager lists it or if a template bears it, so one found only in
        // a template can be filtered on too. The templates are walked only when the manager's
        // lists did not settle it, and across all five kinds, whatever --kind says.
        bool known = false;
        for (const bool system : {true, false})
            for (const auto& t : system ? manager.systemThemes() : manager.userThemes())
                known = known || t->name() == theme;
        for (std::size_t type = 3; type < 8 && !known; ++type)
            for (const auto& c : headers[type]->directories())
                for (const auto& d : c->documents())
                    if (const auto own = d->theme(); own && own->name() == theme)
                        known = true;
        if (!known) {
            std::fprintf(stderr, "plexa: templates: unknown theme '%s' (see plexa templates themes)\n",
                         theme.c_str());
            return 2;
        }
    }
    const TMTheme filter(theme, false);
    const std::string needle = lowered(search);

    std::vector<std::shared_ptr<TMCollection>> collections;
    std::vector<Listed> listed;
    // Types below 3 have no kind name and are passed over. headers is indexed by the type, so it
    // has to hold at least 8 entries.
    for (std::size_t type = 3; type < 8; ++type) {
        if (onlyType != 0 && int(type) != onlyType)
            continue;
        for (const auto& collection : headers[type]->directories()) {
            // Recorded before the theme and search filters apply, so the JSON shows a collection
            // even if none of its templates is listed; only --kind narrows this list.
            collections.push_back(collection);
            for (const auto& document :
                 collection->allDocumentsInCollectionWithTheme(hasTheme ? &filter : nullptr, true)) {
                // An empty needle lets every title through. Otherwise both sides are in lower
                // case: GLO finds Soft Glow, because glo is in soft glow.
                if (!needle.empty() && lowered(document->title()).find(needle) == std::string::npos)
                    continue;
                listed.push_back({collection, document});
            }
        }
    }

    bool unreadable = false;
    if (json) {
        // The object is written in pieces: its templates array is opened in this block, filled by
        // the loop below and closed at the end, so no other text may go to standard output in
        // between.
        std::printf("{\n  \"roots\": {\"system\": %s, \"system2\": %s, \"user\": %s},\n",
                    jsonText(manager.systemCollectionPath()).c_str(), jsonText(manager.systemCollectionPath2()).c_str(),
                    jsonText(manager.userCollectionPath()).c_str());
        std::printf("  \"headers\": [");
        // The index is the type. Headers below 3 get no kind, because templateKindName would call
        // them project.
        for (std::size_t type = 0; type < headers.size(); ++type)
            std::printf("%s\n    {\"type\": %zu, \"title\": %s%s}", type == 0 ? "" : ",", type,
                        jsonText(headers[type]->title()).c_str(),
                        type >= 3 ? (std::string(", \"kind\": ") + jsonText(templateKindName(int(type)))).c_str() : "");
        std::printf("\n  ],\n  \"collections\": [");
        for (std::size_t i = 0; i < collections.size(); ++i) {
            const auto& c = collections[i];
            // The number of templates is the collection's own count, not how many passed the
            // filters.
            std::printf("%s\n    {\"title\": %s, \"kind\": %s, \"system\": %s, \"templates\": %zu, \"path\": %s}",
                        i == 0 ? "" : ",", jsonText(c->title()).c_str(),
                        jsonText(templateKindName(c->collectionType())).c_str(), c->isSystemCollection() ? "true" : "false",
                        c->numDocuments(), jsonText(c->resolvedPath()).c_str());
        }
        std::printf("\n  ],\n  \"templates\": [");
    }
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto& [collection, document] = listed[i];
        // A header that cannot be read does not stop the listing; it is remembered and turns the
        // final status into 1.
        const std::optional<TMDocument::Attributes> attributes = document->attributes();
        unreadable = unreadable || !attributes;
        const auto themeOf = document->theme();
        const std::string themeName = themeOf ? themeOf->name() : std::string();
        // The entry keeps its shape for an unreadable header: value gives empty texts, so the
        // size, rate and duration become null, and ntsc and readable are false.
        if (json) {
            std::printf("%s\n    {\"title\": %s, \"collection\": %s, \"kind\": %s, \"theme\": %s, \"width\": %s, "
                        "\"height\": %s, \"frameRate\": %s, \"ntsc\": %s, \"duration\": %s, \"readable\": %s, "
                        "\"deleteable\": %s, \"description\": %s, \"path\": %s}",
                        i == 0 ? "" : ",", jsonText(document->title()).c_str(), jsonText(collection->title()).c_str(),
                        jsonText(templateKindName(collection->collectionType())).c_str(),
                        themeName.empty() ? "null" : jsonText(themeName).c_str(),
                        jsonHeaderNumber(value(attributes, "width")).c_str(),
                        jsonHeaderNumber(value(attributes, "height")).c_str(),
                        jsonHeaderNumber(value(attributes, "frameRate")).c_str(),
                        value(attributes, "NTSC") == "1" ? "true" : "false",
                        jsonHeaderNumber(value(attributes, "duration")).c_str(), attributes ? "true" : "false",
                        document->deleteable() ? "true" : "false", jsonText(document->description()).c_str(),
                        jsonText(document->resolvedPath()).c_str());
        } else if (!attributes) {
            std::printf("%-40s %-10s unreadable\n", (collection->title() + "/" + document->title()).c_str(),
                        templateKindName(collection->collectionType()));
        } else {
            // Prints the header's texts as they stand, where the JSON form parses them as numbers;
            // a missing field leaves its column blank.
            std::printf("%-40s %-10s %5s x %-5s %7s fps %6s frames  %s\n",
                        (collection->title() + "/" + document->title()).c_str(), templateKindName(collection->collectionType()),
                        value(attributes, "width").c_str(), value(attributes, "height").c_str(),
                        value(attributes, "frameRate").c_str(), value(attributes, "duration").c_str(),
                        themeName.c_str());
        }
    }
    if (json)
        std::printf("\n  ]\n}\n");
    return unreadable ? 1 : 0;
}

} // namespace plexa
