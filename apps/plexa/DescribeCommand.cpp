// plexa describe TYPE: what a new object of a type holds, its channel tree and
// its element in a project file.

#include "ErrorText.h"
#include "CommandOptions.h"
#include "Commands.h"
#include "HeadlessSession.h"

#include <Talvex/Application/Factories/QVCrystineReplacementEffect_Factory.h>
#include <Talvex/Application/Factories/QVFxFilter_Factory.h>

#include <extenda/ADNAddonry.h>
#include <Talvex/Application/Factories/QVFxGenerator_Factory.h>
#include <Talvex/Application/Factories/QVFolderElementShadows_Factory.h>
#include <Talvex/Application/Factories/QVLightingFolder_Factory.h>
#include <Talvex/Application/Factories/QVCIPluginGenerator_Factory.h>
#include <Talvex/Application/QVBehaviorFactory.h>
#include <Talvex/Application/QVEffectFactory.h>
#include <Talvex/Application/QVFactoryRegistration.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Application/QVSceneNodeFactory.h>
#include <Talvex/Behaviors/QVBehavior.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Effects/QVEffect.h>
#include <Talvex/Document/QVProjectFileScopes.h>

#include <paramlink/QVChannel.h>
#include <paramlink/QVChannelFactory.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelObjectRootBase.h>
#include <paramlink/QVFactories.h>
#include <paramlink/QVFactory.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>

#include <kernwell/KWSerializer.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWXMLWriteStream.h>

#include <cxxabi.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace plexa {

namespace {

// One row of the report: collect() fills it from a channel of a newly made object, and
// describeCommand() prints it as JSON or text. The command turns the typed TYPE into a factory
// with findType(), makes an object with makeObject(), lists its channel tree with collect() and
// writes its element with elementOf(). Rows hold copies of the names and numbers, so printing them
// needs nothing from the channels themselves.
struct ChannelLine {
    std::string idPath;
    std::uint32_t id = 0;
    std::string name;
    std::string className;
    std::uint64_t flags = 0;
    // False for a child that is not a QVChannel. The three numbers below then keep their zeros,
    // and the printers write null or leave them out instead of showing those zeros.
    bool hasValue = false;
    double defaultValue = 0;
    double min = 0;
    double max = 0;
};

// The readable form of a C++ class name. When the demangler reports a failure the raw type name is
// returned, so the caller gets some text either way.
std::string demangled(const std::type_info& type)
{
    int status = 0;
    char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : type.name();
    // __cxa_demangle allocates its result with malloc, so it is released with free and not delete.
    // The text was copied into out before this, and free accepts the null of a failed call.
    std::free(name);
    return out;
}

// Writes a channel number so that it can stand unquoted in JSON, which has no notation for
// infinity or NaN.
std::string describeNumber(double v)
{
    // Infinity becomes the largest finite double with its sign. NaN is neither above nor below 0,
    // so it falls through both tests and becomes "0".
    if (!std::isfinite(v))
        return v > 0 ? "1.7976931348623157e+308" : (v < 0 ? "-1.7976931348623157e+308" : "0");
    char text[40];
    // 17 significant digits are enough to read the same double back, at the price of longer text:
    // 0.1 prints as 0.10000000000000001. The longest result has 24 characters, so 40 bytes hold it
    // with its terminator.
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

/// Factories of the framework that their objects make on first use and that
/// are never entered in the registry.
struct UnregisteredType {
    const char* factoryName;
    KWUUID classID;
    // A function and not a pointer to the factory, so a factory is asked for when its row matches
    // and not while the table is being set up.
    QVFactory* (*instance)();
};

const UnregisteredType kUnregisteredTypes[] = {
    {"QVLightingFolder_Factory", QVLightingFolder_Factory::kClassID,
     [] { return static_cast<QVFactory*>(QVLightingFolder_Factory::getInstance()); }},
    {"QVFolderElementShadows_Factory", QVFolderElementShadows_Factory::kClassID,
     [] { return static_cast<QVFactory*>(QVFolderElementShadows_Factory::getInstance()); }},
};

// Strips the "_Factory" ending: "QVCamera_Factory" gives "QVCamera". A name without the ending, or
// one that is nothing but the ending, comes back unchanged; findType() uses that to tell whether a
// class name has the ending.
std::string classNameOf(const std::string& factoryName)
{
    const std::string suffix = "_Factory";
    return factoryName.size() > suffix.size() &&
                   factoryName.compare(factoryName.size() - suffix.size(), suffix.size(), suffix) == 0
               ? factoryName.substr(0, factoryName.size() - suffix.size())
               : factoryName;
}

/// The factory named by its class ("QVCamera"), its factory's name
/// ("QVCamera_Factory") or its class identifier, among the built-in rows and
/// the framework's unregistered factories; null when none.
QVFactory* findType(const std::string& type, std::string& factoryName)
{
    // Text that reads as an identifier is looked up by identifier alone, and this branch returns
    // even when nothing matches. A plug-in's UUID therefore gives null here, and describeCommand()
    // goes on to the plug-ins.
    if (std::optional<KWUUID> uuid = KWUUID::fromString(std::string_view(type))) {
        for (const UnregisteredType& entry : kUnregisteredTypes)
            if (entry.classID == *uuid) {
                factoryName = entry.factoryName;
                return entry.instance();
            }
        // The row supplies just the printed name. The factory itself comes from the registry
        // below, so a row whose factory is not registered still ends in null.
        for (const QVFactoryRow& row : QVBuiltInFactoryRows())
            if (row.classID == *uuid)
                factoryName = row.factoryName;
        QVFactory* factory = QVFactories::getInstance().findFactory(*uuid);
        // A registered factory that has no built-in row is reported under the name of its own C++
        // class.
        if (factory && factoryName.empty())
            factoryName = demangled(typeid(*factory));
        return factory;
    }
    // Names are compared in the same order as identifiers: the unregistered table first, then the
    // built-in rows, then whatever else the registry holds. The first match wins.
    for (const UnregisteredType& entry : kUnregisteredTypes)
        if (type == entry.factoryName || type == classNameOf(entry.factoryName)) {
            factoryName = entry.factoryName;
            return entry.instance();
        }
    for (const QVFactoryRow& row : QVBuiltInFactoryRows()) {
        const std::string name = row.factoryName;
        if (type == classNameOf(name) || type == name) {
            factoryName = name;
            // The row matched by name, but the registry decides: null is returned when it holds no
            // factory with the row's identifier.
            return QVFactories::getInstance().findFactory(row.classID);
        }
    }
    // Factories that other frameworks registered (the text framework's),
    // known by the name of their own class.
    for (QVFactory* factory : QVFactories::getInstance().getFactories()) {
        const std::string name = demangled(typeid(*factory));
        // The first test passes only class names that end in "_Factory", so a factory class named
        // otherwise can be reached by its identifier but not by name. Demangled names carry their
        // namespace, which must then be typed too.
        if (classNameOf(name) != name && (type == classNameOf(name) || type == name)) {
            factoryName = name;
            return factory;
        }
    }
    return nullptr;
}

/// A new object of the factory's type, whichever creation the kind offers.
QVFactoryBase* makeObject(QVFactory& factory, const KWString& name)
{
    // The casts are tried from top to bottom and the first that fits decides which creation call
    // is made, so a factory that fits several takes the earliest. Keep the specific plug-in
    // factories ahead of the general node and effect factories. The caller takes ownership of the
    // result, which may be null.
    if (auto* filters = dynamic_cast<QVFxFilter_Factory*>(&factory))
        return filters->createEffect(name, 0, 0, false);
    if (auto* replacements = dynamic_cast<QVCrystineReplacementEffect_Factory*>(&factory))
        return replacements->createEffect(name, 0, 0);
    if (auto* generators = dynamic_cast<QVFxGenerator_Factory*>(&factory))
        return generators->createNode(name, 0, 0, false);
    if (auto* nodes = dynamic_cast<QVSceneNodeFactory*>(&factory))
        return nodes->createNode(name, 0);
    if (auto* effects = dynamic_cast<QVEffectFactory*>(&factory))
        return effects->createEffect(name, 0);
    if (auto* behaviors = dynamic_cast<QVBehaviorFactory*>(&factory))
        return behaviors->createBehavior(name, 0);
    if (auto* channels = dynamic_cast<QVChannelFactory*>(&factory))
        return channels->createChannel(name, 1);
    // Kinds that none of the casts above recognise go through the general creation call.
    return factory.create(name, 0);
}

// Walks the tree depth first and appends each channel before the channels below it. The folder
// passed in is not listed itself. With an empty prefix a child with ID 1 gets the path "1", and
// its own child with ID 2 gets "1/2".
void collect(const QVChannelFolder& folder, const std::string& prefix, std::vector<ChannelLine>& lines)
{
    for (const QVChannelBase* child : folder.getChildren()) {
        ChannelLine line;
        line.id = child->getID();
        line.idPath = prefix.empty() ? std::to_string(line.id) : prefix + "/" + std::to_string(line.id);
        line.name = child->getName().toUTF8();
        line.className = demangled(typeid(*child));
        line.flags = child->getFlags();
        // A folder that is no QVChannel has no default or range to read, so hasValue stays false
        // for it.
        if (const auto* value = dynamic_cast<const QVChannel*>(child)) {
            line.hasValue = true;
            line.defaultValue = value->getDefaultValue();
            line.min = value->getMin();
            line.max = value->getMax();
        }
        // The row is added before the descent so that a folder precedes its contents. The
        // recursion is given the path of the local line and not of the stored copy, because
        // growing the vector may move its elements.
        lines.push_back(line);
        if (const auto* sub = dynamic_cast<const QVChannelFolder*>(child))
            collect(*sub, line.idPath, lines);
    }
}

/// The object's element as a project file holds it (its factory numbers as
/// a file that holds it alone would give them).
std::string elementOf(KWSerializer& serializer)
{
    // Works in two passes over the same object: the first gives the factories their numbers and
    // its text is dropped, the second writes the element that refers to them. The marks are
    // cleared before the first pass, so that factories marked earlier do not take numbers, and
    // again at the end, so that none are left for a later save.
    QVFactories& factories = QVFactories::getInstance();
    factories.clearNeedsSaving();
    {
        // Takes the text of the numbering pass, which nobody reads; the pass is run for what it
        // does to the factories.
        std::ostringstream discarded;
        KWXMLWriteStream numbering(discarded, 5, 10);
        serializer.markFactoriesForSerialization(numbering, true);
        numbering.pushScope(QVDocumentScope);
        factories.saveFactories(numbering);
        numbering.popScope();
        numbering.close();
    }
    std::ostringstream out;
    {
        // The stream lives in its own block, so it is closed and destroyed before the text is
        // taken from out.
        KWXMLWriteStream stream(out, 5, 10);
        serializer.writeHeader(stream, false);
        serializer.writeBody(stream, false, true, true);
        stream.endElement();
        stream.close();
    }
    factories.clearNeedsSaving();
    std::string text = out.str();
    // The element alone: no XML declaration.
    if (text.rfind("<?xml", 0) == 0) {
        // Cuts up to and including the first line break. Text that has a declaration but no line
        // break leaves an empty element.
        const std::size_t end = text.find('\n');
        text = end == std::string::npos ? std::string() : text.substr(end + 1);
    }
    // Trailing line breaks go first because the next test expects the closing tag at the very end
    // of the text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // Nor the document root the stream puts around it.
    const std::string closing = "</qvml>";
    if (text.rfind("<qvml", 0) == 0 && text.size() >= closing.size() &&
        text.compare(text.size() - closing.size(), closing.size(), closing) == 0) {
        // Keeps what lies between the first and the last line break, that is, everything but the
        // root's opening and closing lines. If the two are the same break, or there is none, the
        // root holds nothing and the result is empty.
        const std::size_t first = text.find('\n');
        const std::size_t last = text.rfind('\n');
        text = first != std::string::npos && last > first ? text.substr(first + 1, last - first - 1) : std::string();
        // The element was indented one level inside the root, so one leading tab is taken from
        // each line that has one. Deeper lines keep the rest: two tabs become one.
        std::string unindented;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            unindented += (unindented.empty() ? "" : "\n") + (line.rfind('\t', 0) == 0 ? line.substr(1) : line);
        text = unindented;
    }
    return text;
}

} // namespace

namespace {

// Receives the parsed command line. The option table is bound to these fields, so the struct has
// to outlive the table made from it.
struct DescribeArguments {
    bool json = false;
    const char* type = nullptr;
    std::vector<std::string> plugins; // taken before the table reads the rest
};

CommandOptions describeOptions(DescribeArguments& a)
{
    return CommandOptions("describe", {"[--json] [--plugins DIR]... TYPE"},
                          "Makes a new object of TYPE and reports its channel tree (ID path, name,\n"
                          "class, flags, default value and range of each channel) and the element a\n"
                          "project file holds for it. TYPE is a class name (\"QVCamera\"), its\n"
                          "factory's name (\"QVCamera_Factory\") or the factory's class identifier,\n"
                          "or an effects plug-in's UUID or class name.",
                          "Exit status: 0 done, 2 usage error or unknown type.")
        .flag("--json", "one JSON object on standard output", a.json)
        .texts("--plugins", "DIR", "also search DIR for effects plug-in bundles (repeatable;\nsee plexa plugins)",
               a.plugins)
        .operand("TYPE", a.type);
}

} // namespace

// The table needs fields to bind to even when it just prints, so an empty set of arguments is made
// for it.
void describeUsage()
{
    DescribeArguments a;
    describeOptions(a).printUsage();
}

int describeCommand(int argc, char** argv)
{
    DescribeArguments a;
    // A status of 0 or more means the command ends here with that exit code; a negative one means
    // the arguments were read and the work goes on.
    if (const int status = describeOptions(a).parse(argc, argv); status >= 0)
        return status;
    const bool json = a.json;
    const char* type = a.type;

    HeadlessSession session(HeadlessSession::Application::headless);

    std::string factoryName;
    QVFactory* factory = findType(type, factoryName);
    // An effects plug-in of the bundles found (by UUID or class name): a
    // plug-in filter made with it.
    if (!factory) {
        const ADNAddonry& addonry = ADNAddonry::sharedAddonry();
        // The UUID is tried before the class name. Only a plug-in that conforms to "FxFilter" is
        // accepted, and it is described through the general filter factory; any other leaves
        // factory null and is reported as unknown.
        std::shared_ptr<const ADNPlugIn> plugIn = addonry.plugInWithUUID(type);
        if (!plugIn)
            plugIn = addonry.plugInWithClassName(type);
        if (plugIn && plugIn->conformsTo("FxFilter"))
            factory = findType("QVFxFilter", factoryName);
    }
    if (!factory) {
        // From here on, each return first ends the session's interaction.
        session.endInteraction();
        std::fprintf(stderr, "plexa: describe: unknown type '%s'\n", type);
        return 2;
    }
    std::unique_ptr<QVFactoryBase> object;
    try {
        // The typed text becomes the name of the new object. For a plug-in it is also the one
        // thing passed on that identifies the plug-in, since the filter factory is the same for
        // all of them.
        object.reset(makeObject(*factory, KWString(type)));
    } catch (const std::exception& error) {
        session.endInteraction();
        std::fprintf(stderr, "plexa: describe: a new '%s' could not be made: %s\n", type, errorText(error).c_str());
        return 2;
    }
    // A factory can be found and yet return no object. That is told apart from an unknown type in
    // the message, though the exit code is the same.
    if (!object) {
        session.endInteraction();
        std::fprintf(stderr, "plexa: describe: type '%s' makes no objects\n", type);
        return 2;
    }

    // Both pointers may stay null: an object that is neither a manipulator nor a channel is
    // reported with no channels and an empty element.
    const QVChannelFolder* root = nullptr;
    KWSerializer* serializer = nullptr;
    if (auto* manipulator = dynamic_cast<QVObjectManipulator*>(object.get())) {
        root = manipulator->getRootChannel();
        serializer = manipulator;
    } else if (auto* channel = dynamic_cast<QVChannelBase*>(object.get())) {
        // A folder made by a channel factory lists its children. A plain channel gives null here,
        // so it reports zero channels but still has its element written.
        root = dynamic_cast<const QVChannelFolder*>(channel);
        serializer = channel;
    }
    std::vector<ChannelLine> lines;
    if (root)
        collect(*root, "", lines);
    std::string element;
    if (serializer) {
        // A failed element is reported on standard error and left empty. The channel tree is still
        // printed and the exit code stays 0.
        try {
            element = elementOf(*serializer);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "plexa: describe: the element of '%s' could not be written: %s\n", type,
                         errorText(error).c_str());
        }
    }
    session.endInteraction();

    const std::string classID = factory->getClassID().getUTF8String();
    const std::string kind = QVFactoryKindName(*factory);
    if (json) {
        std::printf("{\n  \"type\": %s,\n  \"factory\": %s,\n  \"classID\": %s,\n  \"kind\": %s,\n",
                    jsonText(type).c_str(), jsonText(factoryName).c_str(), jsonText(classID).c_str(),
                    jsonText(kind).c_str());
        std::printf("  \"channels\": [");
        bool first = true;
        for (const ChannelLine& line : lines) {
            std::printf("%s\n    {\"idPath\": %s, \"id\": %u, \"name\": %s, \"class\": %s, \"flags\": %llu", first ? "" : ",",
                        jsonText(line.idPath).c_str(), line.id, jsonText(line.name).c_str(),
                        jsonText(line.className).c_str(), (unsigned long long)line.flags);
            // Both branches close the brace that the line above opened, so a change to one must
            // keep it in the other.
            if (line.hasValue)
                std::printf(", \"default\": %s, \"min\": %s, \"max\": %s}", describeNumber(line.defaultValue).c_str(),
                            describeNumber(line.min).c_str(), describeNumber(line.max).c_str());
            else
                std::printf(", \"default\": null, \"min\": null, \"max\": null}");
            first = false;
        }
        // With no channels the bracket closes on the same line, giving "[]"; otherwise it goes on
        // a line of its own below the last row.
        std::printf("%s],\n  \"element\": %s\n}\n", first ? "" : "\n  ", jsonText(element).c_str());
    } else {
        std::printf("Type:     %s\n", type);
        std::printf("Factory:  %s %s (%s)\n", factoryName.empty() ? "-" : factoryName.c_str(), classID.c_str(),
                    kind.c_str());
        std::printf("Channels: %zu\n", lines.size());
        for (const ChannelLine& line : lines) {
            std::printf("  %-16s \"%s\"  %s  flags 0x%llx", line.idPath.c_str(), line.name.c_str(),
                        line.className.c_str(), (unsigned long long)line.flags);
            if (line.hasValue)
                std::printf("  default %s  range %s..%s", describeNumber(line.defaultValue).c_str(),
                            describeNumber(line.min).c_str(), describeNumber(line.max).c_str());
            std::printf("\n");
        }
        std::printf("Element:\n%s\n", element.c_str());
    }
    return 0;
}

} // namespace plexa
