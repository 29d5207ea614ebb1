// plexa text FILE: lists the text layers a host may edit, with their text,
// size and tracking; with --set, replaces one layer's text and writes a new
// project.

#include "CommandOptions.h"
#include "Commands.h"
#include "ErrorText.h"
#include "HeadlessSession.h"
#include "OutputFolder.h"
#include "RenderInterruption.h"
#include "RenderOutput.h"

#include <Letterloom/TXTextHostInterface.h>
#include <Letterloom/TXTextInput.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/Host/QVXDocumentRef.h>
#include <Talvex/RenderEngine/Host/QVXRenderInterface.h>
#include <Talvex/UI/QVTextSearchDelegate.h>

#include <kernwell/KWURL.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace plexa {

namespace {

// Accepts a text only if strtod takes all of it and the result is finite. 12.5 passes; 12pt stops
// at the p, 1e999 overflows and sets errno, and inf is not finite, so these three fail. value may
// have been overwritten even when false is returned.
bool readDouble(const char* text, double& value)
{
    if (!text || !*text)
        return false;
    // strtod sets errno on a range error but does not clear it, so an older error would otherwise
    // be taken for its own.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text, &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(value);
}

// One row of the listing, and also where textCommand finds the present size and tracking when only
// the text is replaced. tracking is in percent here, unlike in the host calls.
struct TextLayerInfo {
    std::uint32_t id = 0;
    std::string name, text;
    double size = 0.0, tracking = 0.0;
};

// Combines the host interface, which gives text and style, with the scene, which gives the name.
// If the host call fails it returns false before id, text and name are touched.
bool readLayer(QVXDocumentRef& handle, std::uint32_t id, TextLayerInfo& info)
{
    char* text = nullptr;
    if (QVXGetTextInputString(&handle, id, &text, &info.size, &info.tracking) != QVX_SUCCESS)
        return false;
    info.id = id;
    // Tracking is a fraction in the style; people and scripts see percent.
    info.tracking *= 100.0;
    info.text = text ? text : "";
    // The buffer belongs to this function after the call, so it is freed once copied into
    // info.text. Freeing null does nothing.
    std::free(text);
    // An id without an object in the scene gives an empty name rather than a failure.
    QVObjectManipulator* object = handle.document->getScene()->getObject(id);
    info.name = object ? object->getName().toUTF8() : std::string();
    return true;
}

/// The host-editable text layer KEY names (identifier first, then name).
bool findEditable(QVXDocumentRef& handle, const std::string& key, std::uint32_t& id)
{
    const std::uint32_t count = QVXTextInputCount(&handle);
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t at = 0;
        if (QVXGetTextInput(&handle, i, &at) == QVX_SUCCESS)
            ids.push_back(at);
    }
    // The key counts as an identifier only if strtoull takes it whole. 12 is tried as an id first
    // and, if no layer has it, goes on to the name search, so a layer named 12 can still be found;
    // 12a is looked up only as a name.
    char* end = nullptr;
    const unsigned long long number = std::strtoull(key.c_str(), &end, 10);
    if (!key.empty() && end && *end == '\0')
        for (std::uint32_t at : ids)
            if (at == number) {
                id = at;
                return true;
            }
    // If several layers share a name, the first in the host's order wins; the identifier is the
    // way to reach another.
    for (std::uint32_t at : ids)
        if (QVObjectManipulator* object = handle.document->getScene()->getObject(at))
            if (object->getName().toUTF8() == key) {
                id = at;
                return true;
            }
    return false;
}

// Serves both the listing and the report after a change. An empty output means that no project was
// written, and the entry naming it is left out.
void printLayers(const std::vector<TextLayerInfo>& layers, bool json, const std::string& output)
{
    if (json) {
        std::printf("{\n");
        if (!output.empty())
            std::printf("  \"output\": %s,\n", jsonText(output).c_str());
        std::printf("  \"layers\": [");
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const TextLayerInfo& layer = layers[i];
            std::printf("%s\n    {\"id\": %u, \"name\": %s, \"text\": %s, \"size\": %s, \"tracking\": %s}",
                        i ? "," : "", layer.id, jsonText(layer.name).c_str(), jsonText(layer.text).c_str(),
                        jsonExactNumber(layer.size).c_str(), jsonExactNumber(layer.tracking).c_str());
        }
        // With no layers the bracket closes on the same line, which gives an empty array.
        std::printf("%s]\n}\n", layers.empty() ? "" : "\n  ");
        return;
    }
    if (!output.empty())
        std::printf("Project: %s\n", output.c_str());
    for (const TextLayerInfo& layer : layers) {
        std::printf("%u  %s  (size %g, tracking %g%%)\n", layer.id, layer.name.c_str(), layer.size,
                    layer.tracking);
        std::string text = layer.text;
        // Shows a line break as a backslash and an n, so that the text stays on one line. The
        // replacement is two characters long, so at moves on by 2. A carriage return with a line
        // feed is two breaks and shows as two.
        for (std::size_t at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos;)
            text.replace(at, 1, "\\n"), at += 2;
        std::printf("    %s\n", text.c_str());
    }
}

struct TextFindLayer {
    std::uint32_t id = 0;
    std::string name;
    std::vector<RBTextSearchResult> matches;
};

/// The editable text layers in time order with their matches of find.
std::vector<TextFindLayer> textFindMatches(QVTextSearchDelegate& search, const KWString& find, std::uint32_t flags)
{
    std::vector<TextFindLayer> layers;
    for (const RBSearchableTextRef& text : search.textsInTimeOrder()) {
        TextFindLayer layer;
        layer.id = text->getID();
        // The id comes from the search interface, but the name needs the concrete type. A text of
        // another type, or one with no object behind it, keeps an empty name.
        if (auto* wrapper = dynamic_cast<QVTXInterface*>(text.get()); wrapper && wrapper->text())
            layer.name = wrapper->text()->getName().toUTF8();
        text->getSearchResults(layer.matches, find, flags);
        layers.push_back(std::move(layer));
    }
    return layers;
}

/// plexa text FILE --find S [--replace R]: the matches in each text layer,
/// or every match replaced (one undo step per layer) and the project
/// written to out.
// Writes the project to OUT. While it writes, SIGTERM and SIGINT stop the
// run as they stop a render: the temporary file being written goes and OUT
// stays as it was. 0, or the exit status to end with.
int textCommandSave(QVDocument& document, const char* out)
{
    if (!OutputFolder::prepareFor(out))
        return 4;
    // Lives until the function returns, so it covers the whole write and both tests for a stop
    // below.
    RenderInterruption interruption;
    interruption.stopFileWrites();
    // What a killed run left beside OUT.
    RenderOutput::removeStaleTemporaries({OutputFolder::absolute(out)}, true);
    try {
        const KWURL saved{KWString(OutputFolder::absolute(out))};
        document.save(saved, saved);
    } catch (const std::exception& error) {
        // A stop can end the write through an exception as well, so the request is tested first;
        // otherwise a stopped run would be reported as a write error.
        if (RenderInterruption::requested())
            return RenderInterruption::reportStop("text", out, false);
        std::fprintf(stderr, "plexa: %s: %s\n", out, errorText(error, out).c_str());
        return 4;
    }
    // The request can also come without making the save throw. The last argument, true here and
    // false above, tells the report which of the two happened.
    if (RenderInterruption::requested())
        return RenderInterruption::reportStop("text", out, true);
    return 0;
}

// A null replace means list only, and out is then not used. Otherwise the matches are counted,
// replaced and saved, in that order. Returns 3 for a project that cannot be opened and passes on
// the status of a refused or failed write.
int textFindCommand(const char* file, const std::string& find, const char* replace, std::uint32_t flags,
                    const char* out, bool overwrite, bool json)
{
    if (replace) {
        if (const int refused = refuseOutput(file, out, overwrite))
            return refused;
    }
    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    if (!openHeadlessProject(document, session, file))
        return 3;
    QVTextSearchDelegate& search = *QVTextSearchDelegate::getInstance();
    // The delegate is a shared object that now points at a local document. Forget is declared
    // after the document and so runs before it is destroyed, taking the pointer back on each way
    // out.
    search.setDocument(&document);
    struct Forget {
        QVTextSearchDelegate& search;
        ~Forget() { search.setDocument(nullptr); }
    } forget{search};
    const KWString needle(find);
    // Collected before the replacement, because the counts and offsets reported below refer to the
    // text as it was.
    const std::vector<TextFindLayer> layers = textFindMatches(search, needle, flags);
    std::size_t total = 0;
    for (const TextFindLayer& layer : layers)
        total += layer.matches.size();
    // Runs even when total is 0: the project is still written to OUT.
    if (replace) {
        search.replaceString(needle, KWString(std::string(replace)), flags | kRBSearchAcrossObjects, false, true);
        if (const int saved = textCommandSave(document, out); saved != 0)
            return saved;
    }
    if (json) {
        std::printf("{\n");
        if (replace)
            std::printf("  \"output\": %s,\n  \"replaced\": %zu,\n", jsonText(out).c_str(), total);
        std::printf("  \"find\": %s,\n  \"matches\": %zu,\n  \"layers\": [", jsonText(find).c_str(), total);
        // The index cannot decide about the comma, as layers without matches are skipped. The flag
        // stays true until a layer has been printed, and so also tells the closing line whether
        // the array is empty.
        bool firstLayer = true;
        for (const TextFindLayer& layer : layers) {
            if (layer.matches.empty())
                continue;
            std::printf("%s\n    {\"id\": %u, \"name\": %s, \"matches\": [", firstLayer ? "" : ",", layer.id,
                        jsonText(layer.name).c_str());
            for (std::size_t i = 0; i < layer.matches.size(); ++i)
                std::printf("%s{\"first\": %lld, \"last\": %lld}", i ? ", " : "",
                            static_cast<long long>(layer.matches[i].first),
                            static_cast<long long>(layer.matches[i].last));
            std::printf("]}");
            firstLayer = false;
        }
        std::printf("%s]\n}\n", firstLayer ? "" : "\n  ");
        return 0;
    }
    if (replace)
        std::printf("Project: %s\n", out);
    for (const TextFindLayer& layer : layers) {
        if (layer.matches.empty())
            continue;
        std::printf("%u  %s  %zu %s", layer.id, layer.name.c_str(), layer.matches.size(),
                    replace ? "replaced" : (layer.matches.size() == 1 ? "match" : "matches"));
        // Offsets are left out after a replacement, since they would not fit the new text. For two
        // matches the line ends in the form "at 0-3, 10-13".
        for (std::size_t i = 0; i < layer.matches.size() && !replace; ++i)
            std::printf("%s%lld-%lld", i ? ", " : " at ", static_cast<long long>(layer.matches[i].first),
                        static_cast<long long>(layer.matches[i].last));
        std::printf("\n");
    }
    std::printf("%zu %s of \"%s\"%s\n", total, total == 1 ? "match" : "matches", find.c_str(),
                replace ? " replaced" : "");
    return 0;
}

} // namespace

// A null pointer stands for an option not given, which keeps --set with an empty text apart from
// no --set. Size and tracking are plain numbers and need a flag of their own to tell this.
struct TextArguments {
    bool json = false, overwrite = false, haveSize = false, haveTracking = false;
    bool matchCase = false, wholeWords = false;
    const char* file = nullptr;
    const char* layerKey = nullptr;
    const char* setText = nullptr;
    const char* setFile = nullptr;
    const char* out = nullptr;
    const char* find = nullptr;
    const char* replaceWith = nullptr;
    double size = 0.0, tracking = 0.0;
};

// The options and the two lambdas write into a, so it has to exist until parsing is done. A lambda
// returns an empty string on success and otherwise says what kind of value was expected.
CommandOptions textOptions(TextArguments& a)
{
    return CommandOptions("text",
                          {"FILE [--layer ID|NAME] [--json]",
                           "FILE --layer ID|NAME (--set TEXT | --set-file PATH)\n"
                           "                  [--size S] [--tracking T] -o OUT [--overwrite] [--json]",
                           "FILE --find S [--replace R -o OUT [--overwrite]]\n"
                           "                  [--match-case] [--whole-words] [--json]"},
                          "Lists the text layers of the project FILE that a host may edit (those\n"
                          "with \"Editable in the Host\" on): identifier, name, text, and the size and\n"
                          "tracking (in percent) of the style at the cursor. --layer lists one.\n"
                          "\n"
                          "With --set (or --set-file, the UTF-8 text of a file) the layer's whole\n"
                          "text is replaced, a carriage return before a line feed becoming a second\n"
                          "line feed, and the project is written to OUT. --size and --tracking set\n"
                          "every style of the layer; without them the layer keeps the size and\n"
                          "tracking listed. FILE is never changed; an existing OUT is replaced only\n"
                          "with --overwrite.\n"
                          "\n"
                          "--find lists the matches of S in every editable text layer, in time\n"
                          "order (offsets of the first and last character); with --replace every\n"
                          "match is replaced by R, one undo step per layer, and the project is\n"
                          "written to OUT. Letters match without regard to case unless\n"
                          "--match-case; --whole-words takes only matches between spaces,\n"
                          "punctuation or the ends of a paragraph.",
                          "Exit status: 0 done, 2 usage error (also a layer that does not exist or\n"
                          "is not editable), 3 FILE unreadable or refused, 4 refused or the write\n"
                          "failed (nothing changed).")
        .text("--layer", "ID|NAME", "the editable text layer listed or changed", a.layerKey)
        .text("--set", "TEXT", "replace the layer's whole text", a.setText)
        .text("--set-file", "PATH", "replace the layer's whole text by the UTF-8 text of PATH", a.setFile)
        .custom("--size", "S", "the size of every style of the layer (with --set)",
                [&a](const char* v) {
                    double value = 0.0;
                    // Zero and negative sizes are refused, so 0 and -3 both get the message.
                    // a.size changes only once the value has passed.
                    if (!readDouble(v, value) || value <= 0.0)
                        return std::string("a positive number");
                    a.size = value;
                    a.haveSize = true;
                    return std::string();
                })
        .custom("--tracking", "T", "the tracking of every style of the layer, in percent\n(with --set)",
                [&a](const char* v) {
                    double value = 0.0;
                    // There is no lower limit, so tracking may be zero or negative. It stays in
                    // percent until textCommand divides it by 100.
                    if (!readDouble(v, value))
                        return std::string("a number");
                    a.tracking = value;
                    a.haveTracking = true;
                    return std::string();
                })
        .text("--find", "S", "list the matches of S in every editable text layer", a.find)
        .text("--replace", "R", "replace every match of --find by R (with -o)", a.replaceWith)
        .flag("--match-case", "letters match only in the same case (with --find)", a.matchCase)
        .flag("--whole-words", "only matches between spaces, punctuation or the ends of\na paragraph (with --find)",
              a.wholeWords)
        .text("-o|--output", "OUT", "the project written", a.out)
        .flag("--overwrite", "replace an existing OUT", a.overwrite)
        .flag("--json", "one JSON object on standard output", a.json)
        .operand("FILE", a.file, false);
}

void textUsage()
{
    TextArguments a;
    textOptions(a).printUsage();
}

// Runs in one of three ways: find, list or set. Checks on the combination of options, the reading
// of the text file and the refusal of OUT all come before the project is opened, so such an error
// costs no loading.
int textCommand(int argc, char** argv)
{
    TextArguments a;
    const CommandOptions options = textOptions(a);
    if (const int status = options.parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json, overwrite = a.overwrite, haveSize = a.haveSize, haveTracking = a.haveTracking;
    const char* file = a.file;
    const char* layerKey = a.layerKey;
    const char* setText = a.setText;
    const char* setFile = a.setFile;
    const char* out = a.out;
    const char* find = a.find;
    const char* replaceWith = a.replaceWith;
    // Zero when neither option is given, so the value also shows whether one of them was used.
    const std::uint32_t findFlags =
        (a.matchCase ? std::uint32_t(kRBSearchMatchCase) : 0u) | (a.wholeWords ? std::uint32_t(kRBSearchWholeWords) : 0u);
    const double size = a.size, tracking = a.tracking;
    const bool setting = setText || setFile;
    if (find || replaceWith || findFlags) {
        // The first rule broken is the one reported, and the order matters: *find is read only
        // after find is known not to be null.
        const char* problem = nullptr;
        if (!file)
            problem = "needs FILE";
        else if (!find)
            problem = "--replace, --match-case and --whole-words go with --find";
        else if (!*find)
            problem = "--find needs a text that is not empty";
        else if (setting || layerKey || haveSize || haveTracking)
            problem = "--find does not go with --layer, --set, --set-file, --size or --tracking";
        else if (replaceWith && !out)
            problem = "--replace needs -o OUT";
        else if (!replaceWith && (out || overwrite))
            problem = "-o and --overwrite go with --replace";
        if (problem)
            return options.usageError(problem);
        return textFindCommand(file, find, replaceWith, findFlags, out, overwrite, json);
    }
    if (!file)
        return options.usageError("FILE is missing");
    if (setText && setFile)
        return options.usageError("--set and --set-file exclude each other");
    if (setting && !layerKey)
        return options.usageError("--set needs --layer");
    if (setting && !out)
        return options.usageError("--set needs -o OUT");
    if (!setting && (out || haveSize || haveTracking || overwrite))
        return options.usageError("-o, --size, --tracking and --overwrite go with --set");

    std::string replacement;
    if (setText) {
        replacement = setText;
    } else if (setFile) {
        std::ifstream in(setFile, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "plexa: %s: cannot read the text file\n", setFile);
            return 3;
        }
        // An empty file puts nothing into the stream and sets its fail bit, but str() still gives
        // an empty string, so the replacement is an empty text.
        std::ostringstream bytes;
        bytes << in.rdbuf();
        replacement = bytes.str();
    }
    if (setting) {
        if (const int refused = refuseOutput(file, out, overwrite))
            return refused;
    }

    HeadlessSession session(HeadlessSession::Application::headless);
    QVDocument document(false);
    if (!openHeadlessProject(document, session, file))
        return 3;
    QVXDocumentRef handle;
    // The handle borrows the document. Release clears the pointer before the handle itself is
    // destroyed, so the handle no longer refers to the local document by then.
    handle.document = &document;
    struct Release {
        QVXDocumentRef& handle;
        ~Release() { handle.document = nullptr; }
    } release{handle};

    std::vector<TextLayerInfo> layers;
    if (layerKey) {
        std::uint32_t id = 0;
        if (!findEditable(handle, layerKey, id)) {
            std::fprintf(stderr, "plexa: %s: no text layer \"%s\" that a host may edit\n", file, layerKey);
            return 2;
        }
        TextLayerInfo info;
        if (readLayer(handle, id, info))
            layers.push_back(info);
    } else {
        const std::uint32_t count = QVXTextInputCount(&handle);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint32_t id = 0;
            TextLayerInfo info;
            if (QVXGetTextInput(&handle, i, &id) == QVX_SUCCESS && readLayer(handle, id, info))
                layers.push_back(info);
        }
    }
    if (!setting) {
        printLayers(layers, json, std::string());
        return 0;
    }

    TextLayerInfo& layer = layers.front();
    // Size and tracking travel with the text in one call, so values not given are filled in from
    // what readLayer found. Percent turns back into the fraction the host call takes: 5 becomes
    // 0.05.
    if (QVXSetTextInputString(&handle, layer.id, replacement.c_str(), haveSize ? size : layer.size,
                              (haveTracking ? tracking : layer.tracking) / 100.0) != QVX_SUCCESS) {
        std::fprintf(stderr, "plexa: %s: the text of \"%s\" could not be set\n", file, layerKey);
        return 4;
    }
    // Reads the layer back, so that the report shows what it holds now rather than what was asked
    // for.
    readLayer(handle, layer.id, layer);
    // The report waits for the save, so a failed or stopped write does not list the layer as
    // changed.
    if (const int saved = textCommandSave(document, out); saved != 0)
        return saved;
    printLayers(layers, json, out);
    return 0;
}

} // namespace plexa
