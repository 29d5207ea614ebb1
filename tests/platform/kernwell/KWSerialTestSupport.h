/*
 * Supplies fixed vocabulary tables and a serialiser that logs what a reader tells it. A test gives
 * its recorders names and one common log, so that events from nested serialisers end up in a
 * single ordered list. Optional hooks let a test act in the middle of parsing, for example to
 * return false from an event. The write operations do nothing.
 */
#pragma once

// Scope tables and a recording reader shared by the serialiser tests. The
// tables copy the shape of the project-file vocabulary: the same name under
// different tags in two tables ("description" 93 / 20), the same tag under
// different names ("flags" 200 / "*" 200), and a catch-all.

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamElement.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kwserialtest {

// Each entry holds a name, a tag and an attribute code. Code 0 marks an element; an attribute
// repeats the tag of its element, as "id" does with 92 and 111. The entry with a null name closes
// the table.
inline const KWScope kDocumentScope[] = {
    {"xmeml", 90, 0},       {"qvml", 91, 0},      {"version", 91, 116}, {"factory", 92, 0},
    {"id", 92, 111},        {"uuid", 92, 117},    {"scene", 60, 0},     {"description", 93, 0},
    {"template", 21, 0},    {"build", 24, 0},     {"displayversion", 36, 0},
    {"viewer", 83, 0},      {"subview", 83, 9},   {nullptr, 0, 0},
};

// "flags" has tag 37 here and 200 in kNodeReadScope, so a name gives a tag only together with its
// table.
inline const KWScope kTemplateScope[] = {
    {"theme", 35, 0},
    {"flags", 37, 0},
    {nullptr, 0, 0},
};

inline const KWScope kRootScope[] = {
    {"xmeml", 90, 0},       {"qvml", 91, 0},        {"version", 91, 116}, {"description", 20, 0},
    {"factory", 92, 0},     {"id", 92, 111},        {"uuid", 92, 117},    {"template", 21, 0},
    {"theme", 23, 0},       {"scene", 60, 0},       {"layer", 61, 0},     {"name", 61, 110},
    {"id", 61, 111},        {"*", 200, 0},          {"factoryID", 200, 113}, {"name", 200, 110},
    {"id", 200, 111},       {nullptr, 0, 0},
};

inline const KWScope kNodeReadScope[] = {
    {"flags", 200, 0},      {"behavior", 69, 0},    {"factoryID", 69, 113}, {"name", 69, 110},
    {"id", 69, 111},        {nullptr, 0, 0},
};

/// One reader event, as text: "begin", "end", or "element <name> <tag>".
struct Recorder : KWSerializer {
    // The log is borrowed, not owned, and must outlive the recorder.
    explicit Recorder(std::string name, std::vector<std::string>* log) : name(std::move(name)), log(log) {}

    void writeHeader(KWSerializerWriteStream&, bool) override {}
    void writeBody(KWSerializerWriteStream&, bool, bool, bool) override {}
    void markFactoriesForSerialization(KWSerializerWriteStream&, bool) override {}

    bool parseBegin(KWSerializerReadStream& stream) override
    {
        // The event is logged before the hook runs, so it is recorded even when the hook returns
        // false or throws.
        log->push_back(name + " begin");
        if (onBegin)
            return onBegin(stream);
        return true;
    }
    bool parseEnd(KWSerializerReadStream& stream) override
    {
        log->push_back(name + " end");
        if (onEnd)
            return onEnd(stream);
        return true;
    }
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override
    {
        const std::uint32_t tag = element.getTag();
        log->push_back(name + " " + element.getName() + " "
                       + (tag == KWStreamElement::kUnknownTag ? std::string("?") : std::to_string(tag)));
        // A copy is stored before the hook gets the element by reference, so elements shows it as
        // it arrived.
        elements.push_back(element);
        if (onElement)
            return onElement(stream, element);
        return true;
    }
    bool readSignificantWhiteSpace() override { return keepWhiteSpace; }

    std::string name;
    std::vector<std::string>* log;
    std::vector<KWStreamElement> elements;
    bool keepWhiteSpace = false;
    // An empty hook means that the event just returns true.
    std::function<bool(KWSerializerReadStream&)> onBegin;
    std::function<bool(KWSerializerReadStream&)> onEnd;
    std::function<bool(KWSerializerReadStream&, KWStreamElement&)> onElement;
};

} // namespace kwserialtest
