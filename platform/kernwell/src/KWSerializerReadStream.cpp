/*
 * Turns a parser's start, text and end events into calls on a stack of readers. The events come
 * between startReading and documentEnded, and finishReading gives the outcome. An element waits in
 * the frame for its depth until its first child or its end arrives, when its text is complete;
 * deliver then resolves its name through the pushed scopes and hands it to the reader on top.
 * Readers pushed meanwhile belong to that element and go when it ends, with the scopes they
 * pushed. All methods share one State, whose phase makes events return false once a reader stops
 * or anything fails.
 */
#include <kernwell/KWSerializerReadStream.h>
#include <kernwell/KWStreamSubtree.h>

#include <kernwell/KWException.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>
#include <kernwell/KWStreamElement.h>
#include <kernwell/KWString.h>
#include <kernwell/KWUUID.h>

#include "KWScopeIndex.h"
#include "KWValueText.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Events act only in Reading, so a stop or failure inside a reader's call takes hold as soon as
// that call returns. Finished and Failed are final, except that a second startReading always ends
// in Failed.
enum class Phase {
    Ready,    // handlers may be pushed; nothing read yet
    Reading,
    Stopped,  // a reader asked to stop; the open handlers still end
    Finished, // read to the end, or stopped and ended
    Failed,
};

} // namespace

// One open element and what deliver has decided about it. The frame is used again for the next
// element at the same depth, so a reader must not keep a reference to an element that has ended.
struct KWSerializerReadStream::Frame {
    KWStreamElement element;
    // Set by deliver at the first child or at the end; text that arrives later is dropped.
    bool delivered = false;
    bool skipChildren = false;
    // Siblings mostly share their name: the last name resolved here, with
    // the scopes and handlers it was resolved under, is used again while
    // none of them changed (nameKept: the element's name is the last one's).
    bool nameKept = false;
    // Zero never equals scopesVersion, which starts at 1, so a new frame resolves its first name
    // in full.
    std::uint64_t resolvedScopes = 0;
    // Part of the key because the catch-all rule in resolve depends on the number of handlers.
    std::size_t resolvedHandlers = 0;
    std::uint32_t resolvedTag = KWStreamElement::kUnknownTag;
    const KWScope* resolvedTable = nullptr;
    const KWScopeIndex* resolvedIndex = nullptr;
};

struct KWSerializerReadStream::State {
    // The stream calls the handler but does not own it. After a failure, handlers still on the
    // stack get no parseEnd.
    struct Handler {
        KWSerializer* handler;
        // The depth of the element the handler reads (0: the document).
        std::size_t ownerDepth;
    };
    struct Scope {
        const KWScope* table;
        const KWScopeIndex* index;
        // The number of handlers when the table was pushed: the table
        // belongs to the handler on top then, and goes with it.
        std::size_t owner;
    };
    Phase phase = Phase::Ready;
    bool started = false;
    std::vector<Handler> handlers;
    std::vector<Scope> scopes;
    // Changes with every change of scopes (0: never, for no frame).
    std::uint64_t scopesVersion = 1;
    // An index per table pushed during this reading, built at its first push.
    std::vector<std::unique_ptr<KWScopeIndex>> indexes;
    const KWScopeIndex* lastIndex = nullptr;

    // An index is kept as long as the stream, since scopes, frames and elements hold plain
    // pointers to it. Tables are told apart by address and are not copied, so a pushed table must
    // stay in place and unchanged while the stream is in use.
    const KWScopeIndex* indexOf(const KWScope* table)
    {
        // Checked first, so that pushing one table again and again does not walk the list.
        if (lastIndex != nullptr && lastIndex->table() == table)
            return lastIndex;
        for (const auto& index : indexes) {
            if (index->table() == table)
                return lastIndex = index.get();
        }
        indexes.push_back(std::make_unique<KWScopeIndex>(table));
        return lastIndex = indexes.back().get();
    }
    // Frames are held by pointer so that an element handed to a reader stays
    // in place while deeper ones are added, until it ends.
    std::vector<std::unique_ptr<Frame>> frames;
    // The number of open elements that have a frame; the innermost is frames[depth - 1]. The
    // vector may be longer, because ended elements leave their frames behind for reuse.
    std::size_t depth = 0;
    // Open elements inside a skipped element; they have no frame.
    std::size_t ignored = 0;
    // A captured element (captureSubtree): the tree being filled, the path
    // of open elements inside it, and the depth of its frame.
    std::shared_ptr<KWStreamSubtree> capture;
    std::vector<KWStreamSubtree*> captureStack;
    std::size_t captureDepth = 0;
    std::uint64_t elementCount = 0;
    std::uint64_t lastLine = 0;

    // What is being handed on: the element (for skip and for messages) and
    // its depth (the owner depth of handlers pushed now).
    Frame* delivering = nullptr;
    const KWStreamElement* current = nullptr;
    std::size_t activeDepth = 0;

    Limits limits;
    int major = 0;
    int minor = 0;
    CMTime timeScale = kCMTimeInvalid;
    bool hasTimeScale = false;

    KWString sourceName = KWString("XML data");
    KWString error;
    std::uint64_t errorLine = 0;
};

KWSerializerReadStream::KWSerializerReadStream() : _state(std::make_unique<State>()) {}

KWSerializerReadStream::~KWSerializerReadStream() = default;

// ---- Handlers and scopes ----------------------------------------------------

namespace {

std::string quoted(const KWStreamElement* element)
{
    if (element == nullptr)
        return "the document";
    return "element \"" + element->getName() + "\"";
}

} // namespace

// During the delivery of an element, this ties the handler to that element: it receives the
// children and ends with it. Before reading, activeDepth is 0 and the handler belongs to the
// document. In a failed or finished stream the handler is ignored, with neither parseBegin nor
// parseEnd called.
void KWSerializerReadStream::pushHandler(KWSerializer* handler)
{
    if (handler == nullptr)
        throw_KWNullPointerException(false);
    State& s = *_state;
    if (s.phase == Phase::Failed || s.phase == Phase::Finished)
        return;
    // The handler goes on the stack before parseBegin runs, so that scopes it pushes there count
    // it as their owner and leave with it.
    s.handlers.push_back({handler, s.activeDepth});
    if (!handler->parseBegin(*this)) {
        const std::uint64_t line = s.current ? s.current->getLineNumber() : s.lastLine;
        fail(KWString("the reader of " + quoted(s.current) + " refused to begin"), line);
    }
}

// The handler count serves as the owner: with two handlers the owner is 2, and the scope goes when
// popHandler leaves one, because 2 > 1. A scope pushed before any handler has owner 0 and stays
// until popScope.
void KWSerializerReadStream::pushScope(const KWScope* scope)
{
    State& s = *_state;
    s.scopes.push_back({scope, s.indexOf(scope), s.handlers.size()});
    ++s.scopesVersion;
}

// A reader needs this only to drop a table before it ends, since popHandler removes what is left.
// The version changes so that no frame reuses a name resolved with the dropped table.
void KWSerializerReadStream::popScope()
{
    KW_ASSERT(!_state->scopes.empty(), "popScope without a pushed scope");
    _state->scopes.pop_back();
    ++_state->scopesVersion;
}

// ---- Versions and time scale ------------------------------------------------

int KWSerializerReadStream::getMajorVersion() const { return _state->major; }
int KWSerializerReadStream::getMinorVersion() const { return _state->minor; }

void KWSerializerReadStream::setVersion(int major, int minor)
{
    _state->major = major;
    _state->minor = minor;
}

bool KWSerializerReadStream::parseVersion(std::string_view text, int& major, int& minor)
{
    return KWValueText::parseVersion(text, major, minor);
}

// These follow the same KWValueText rules as the typed attribute getters, for text that a reader
// holds already.
bool KWSerializerReadStream::parseText(std::string_view text, std::int32_t& out) { return KWValueText::parse(text, out); }
bool KWSerializerReadStream::parseText(std::string_view text, std::uint32_t& out) { return KWValueText::parse(text, out); }
bool KWSerializerReadStream::parseText(std::string_view text, std::uint64_t& out) { return KWValueText::parse(text, out); }
bool KWSerializerReadStream::parseText(std::string_view text, bool& out) { return KWValueText::parse(text, out); }
bool KWSerializerReadStream::parseText(std::string_view text, float& out) { return KWValueText::parse(text, out); }
bool KWSerializerReadStream::parseText(std::string_view text, double& out) { return KWValueText::parse(text, out); }
bool KWSerializerReadStream::parseText(std::string_view text, CMTime& out) { return KWValueText::parse(text, out); }

void KWSerializerReadStream::setTimeScale(const CMTime& timeScale)
{
    _state->timeScale = timeScale;
    _state->hasTimeScale = true;
}

const CMTime& KWSerializerReadStream::getTimeScale() const { return _state->timeScale; }
bool KWSerializerReadStream::hasTimeScale() const { return _state->hasTimeScale; }

// ---- Values and attributes --------------------------------------------------

bool KWSerializerReadStream::getAsString(const KWStreamElement& e, KWString& out) const { return e.getAsString(out); }
bool KWSerializerReadStream::getAsInt32(const KWStreamElement& e, std::int32_t& out) const { return e.getAsInt32(out); }
bool KWSerializerReadStream::getAsUInt32(const KWStreamElement& e, std::uint32_t& out) const { return e.getAsUInt32(out); }
bool KWSerializerReadStream::getAsUInt64(const KWStreamElement& e, std::uint64_t& out) const { return e.getAsUInt64(out); }
bool KWSerializerReadStream::getAsBool(const KWStreamElement& e, bool& out) const { return e.getAsBool(out); }
bool KWSerializerReadStream::getAsFloat(const KWStreamElement& e, float& out) const { return e.getAsFloat(out); }
bool KWSerializerReadStream::getAsDouble(const KWStreamElement& e, double& out) const { return e.getAsDouble(out); }
bool KWSerializerReadStream::getAsCMTime(const KWStreamElement& e, CMTime& out) const { return e.getAsCMTime(out); }

// Finds an attribute in two steps: a table gives the name for the element's tag and the code, then
// the element is searched for that name. The attribute count, one past the last position, stands
// for not found, and callers must compare with it before using the result.
inline std::size_t KWSerializerReadStream::lookUpAttribute(const KWStreamElement& element, std::uint32_t code) const
{
    const std::size_t none = element._attributeCount;
    const std::uint32_t tag = element._tag;
    if (tag == KWStreamElement::kUnknownTag || none == 0)
        return none;
    KWScopeIndex::Found found;
    // An element handed on by this stream carries the index of its table.
    if (element._index != nullptr && element._index->table() == element._table)
        found = element._index->findAttribute(tag, code);
    else if (const KWScope* entry = KWScope::findAttribute(element._table, tag, code))
        found = {entry, std::char_traits<char>::length(entry->name)};
    const auto& scopes = _state->scopes;
    // Tried from the innermost scope outwards, and only when the element's own table has no entry.
    // The first table that knows the tag and code decides the name, even if the element lacks that
    // attribute and an outer table names it differently.
    for (auto scope = scopes.rbegin(); found.entry == nullptr && scope != scopes.rend(); ++scope)
        found = scope->index->findAttribute(tag, code);
    if (found.entry == nullptr)
        return none;
    return element.indexOfAttribute(found.entry->name, found.nameLength);
}

inline bool KWSerializerReadStream::textOf(const KWStreamElement& element, std::uint32_t code,
                                           std::string_view& text) const
{
    const std::size_t i = lookUpAttribute(element, code);
    if (i == element._attributeCount)
        return false;
    text = element.getAttributeTextView(i);
    return true;
}

bool KWSerializerReadStream::findAttributeText(const KWStreamElement& element, std::uint32_t code,
                                               std::string_view& text) const
{
    return textOf(element, code, text);
}

const std::string* KWSerializerReadStream::findAttribute(const KWStreamElement& element, std::uint32_t code) const
{
    const std::size_t i = lookUpAttribute(element, code);
    return i == element._attributeCount ? nullptr : &element.attributeStrings()[i].second;
}

// An attribute with an empty value answers true; out is left alone only when the attribute is
// missing.
bool KWSerializerReadStream::getAttributeAsString(const KWStreamElement& e, std::uint32_t code, KWString& out) const
{
    std::string_view text;
    if (!textOf(e, code, text))
        return false;
    out = KWString(text);
    return true;
}

// False means either that the attribute is missing or that its text does not parse, and the same
// holds for the typed getters below. A reader that must tell the two apart can ask
// findAttributeText first.
bool KWSerializerReadStream::getAttributeAsInt32(const KWStreamElement& e, std::uint32_t code, std::int32_t& out) const
{
    std::string_view text;
    return textOf(e, code, text) && KWValueText::parse(text, out);
}

bool KWSerializerReadStream::getAttributeAsUInt32(const KWStreamElement& e, std::uint32_t code, std::uint32_t& out) const
{
    std::string_view text;
    return textOf(e, code, text) && KWValueText::parse(text, out);
}

bool KWSerializerReadStream::getAttributeAsUInt64(const KWStreamElement& e, std::uint32_t code, std::uint64_t& out) const
{
    std::string_view text;
    return textOf(e, code, text) && KWValueText::parse(text, out);
}

bool KWSerializerReadStream::getAttributeAsBool(const KWStreamElement& e, std::uint32_t code, bool& out) const
{
    std::string_view text;
    return textOf(e, code, text) && KWValueText::parse(text, out);
}

bool KWSerializerReadStream::getAttributeAsFloat(const KWStreamElement& e, std::uint32_t code, float& out) const
{
    std::string_view text;
    return textOf(e, code, text) && KWValueText::parse(text, out);
}

bool KWSerializerReadStream::getAttributeAsDouble(const KWStreamElement& e, std::uint32_t code, double& out) const
{
    std::string_view text;
    return textOf(e, code, text) && KWValueText::parse(text, out);
}

bool KWSerializerReadStream::getAttributeAsCMTime(const KWStreamElement& e, std::uint32_t code, CMTime& out) const
{
    std::string_view text;
    return textOf(e, code, text) && KWValueText::parse(text, out);
}

// Null covers both a missing attribute and text that is not a UUID.
std::unique_ptr<KWUUID> KWSerializerReadStream::getAttributeAsUUID(const KWStreamElement& e, std::uint32_t code) const
{
    std::string_view text;
    if (!textOf(e, code, text))
        return nullptr;
    const std::optional<KWUUID> id = KWUUID::fromString(KWValueText::trim(text));
    return id ? std::make_unique<KWUUID>(*id) : nullptr;
}

// ---- Controls ---------------------------------------------------------------

void KWSerializerReadStream::skip()
{
    // Has an effect only while an element is being delivered, which includes the parseBegin of a
    // handler pushed from parseElement. Handlers tied to the element still end with it, and its
    // skipped descendants still count against the depth and element limits.
    if (_state->delivering != nullptr)
        _state->delivering->skipChildren = true;
}

// Copies the element's name, attributes and text at once, but the children join only as later
// events arrive. The tree is therefore incomplete when this returns, and its children should be
// read only after the element has ended. Anything the tree held before is replaced.
void KWSerializerReadStream::captureSubtree(std::shared_ptr<KWStreamSubtree> into)
{
    State& s = *_state;
    if (s.delivering == nullptr || !into)
        return;
    const KWStreamElement& element = s.delivering->element;
    into->name = element.getName();
    into->attributes.clear();
    for (std::size_t i = 0; i < element.getAttributeCount(); ++i)
        into->attributes.emplace_back(std::string(element.getAttributeNameView(i)),
                                      std::string(element.getAttributeTextView(i)));
    into->text = element.getText();
    into->children.clear();
    // Keeps the children from the handlers: elementStarted counts them as ignored and adds them to
    // the tree instead.
    s.delivering->skipChildren = true;
    s.capture = std::move(into);
    s.captureStack.assign(1, s.capture.get());
    s.captureDepth = s.activeDepth;
}

// Only the phase changes here; finishReading later ends the open handlers. After a stop before
// reading, startReading refuses, yet finishReading still ends the handlers already pushed.
void KWSerializerReadStream::stop()
{
    State& s = *_state;
    if (s.phase == Phase::Ready || s.phase == Phase::Reading)
        s.phase = Phase::Stopped;
}

void KWSerializerReadStream::abort()
{
    State& s = *_state;
    if (s.phase == Phase::Failed || s.phase == Phase::Finished)
        return;
    if (s.current != nullptr)
        fail(KWString("the reading was abandoned at " + quoted(s.current)), s.current->getLineNumber());
    else
        fail("the reading was abandoned", s.lastLine);
}

void KWSerializerReadStream::abort(const KWString& reason)
{
    State& s = *_state;
    fail(reason, s.current != nullptr ? s.current->getLineNumber() : s.lastLine);
}

void KWSerializerReadStream::setLimits(const Limits& limits) { _state->limits = limits; }
const KWSerializerReadStream::Limits& KWSerializerReadStream::getLimits() const { return _state->limits; }

const KWString& KWSerializerReadStream::errorMessage() const { return _state->error; }
std::uint64_t KWSerializerReadStream::errorLine() const { return _state->errorLine; }

void KWSerializerReadStream::setSourceName(const KWString& name) { _state->sourceName = name; }

// The first failure wins. A reader that calls abort with a reason and then returns false keeps its
// own message, because the refusal that deliver reports afterwards finds the phase already Failed.
void KWSerializerReadStream::fail(const KWString& what, std::uint64_t line)
{
    State& s = *_state;
    if (s.phase == Phase::Failed || s.phase == Phase::Finished)
        return;
    s.phase = Phase::Failed;
    s.errorLine = line;
    if (line != 0)
        s.error = KWString::ssprintf("%@, line %llu: %@", &s.sourceName, static_cast<unsigned long long>(line), &what);
    else
        s.error = KWString::ssprintf("%@: %@", &s.sourceName, &what);
}

bool KWSerializerReadStream::isReading() const
{
    return _state->phase == Phase::Reading;
}

// Lets the caller avoid gathering text that textRead would drop, so the conditions in both must
// stay in step.
bool KWSerializerReadStream::wantsText() const
{
    const State& s = *_state;
    if (s.phase != Phase::Reading)
        return false;
    // Inside a captured element every value is kept.
    if (s.ignored > 0)
        return !s.captureStack.empty() && s.captureStack.back()->children.empty();
    return s.depth > 0 && !s.frames[s.depth - 1]->delivered;
}

// ---- Events -----------------------------------------------------------------

namespace {

// Resolves an element's name through the pushed scopes (see the class
// comment for the catch-all rule).
template <class Scopes>
void resolve(std::string_view name, const Scopes& scopes, std::size_t handlerCount, std::uint32_t& tag,
             const KWScope*& table, const KWScopeIndex*& index)
{
    // Hashed once for all scopes, since every index uses the same function.
    const std::uint64_t hash = KWScopeIndex::hashName(name);
    // A real name in any scope, however far out, goes before every catch-all, so this search must
    // finish before the next begins.
    for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
        if (const KWScope* entry = scope->index->findElement(name, hash)) {
            tag = entry->tag;
            table = scope->table;
            index = scope->index;
            return;
        }
    }
    // The catch-all stands for the elements of the reader that pushed it,
    // not for elements deep inside objects that other readers read: there
    // the same tag may well mean something else.
    for (auto scope = scopes.rbegin(); scope != scopes.rend() && scope->owner == handlerCount; ++scope) {
        // With two handlers and scopes owned by 1, 2 and 2, only the last two are asked for a
        // catch-all. A table pushed before the first handler has owner 0 and lends none once a
        // handler is in place.
        if (const KWScope* entry = scope->index->catchAll()) {
            tag = entry->tag;
            table = scope->table;
            index = scope->index;
            return;
        }
    }
    tag = KWStreamElement::kUnknownTag;
    table = nullptr;
    index = nullptr;
}

} // namespace

namespace {

// Sibling elements at one depth mostly share their name and the names and
// order of their attributes: a name already in place is kept rather than
// copied again. (XML names hold no NUL, so the loop stops at the end of
// either.)
// Answers whether the name was kept.
bool assignName(std::string& to, const char* name)
{
    const std::size_t size = to.size();
    std::size_t i = 0;
    while (i < size && to[i] == name[i])
        ++i;
    if (i == size && name[i] == '\0')
        return true;
    to.assign(name);
    return false;
}

} // namespace

bool KWSerializerReadStream::startReading()
{
    State& s = *_state;
    if (s.started) {
        s.phase = Phase::Ready; // so that the failure below is recorded
        s.error = KWString();
        fail("the stream can be read only once", 0);
        return false;
    }
    // Set even if the phase forbids reading, so an attempt after an early stop or a refused
    // parseBegin also uses up the stream.
    s.started = true;
    if (s.phase != Phase::Ready)
        return false;
    s.phase = Phase::Reading;
    return true;
}

// Opens a frame for the new element without handing it on yet. A child's start shows that the
// parent's text is complete, so the parent is delivered first; its reader can then push a handler
// for the child or skip it before the child gets a place.
bool KWSerializerReadStream::elementStarted(const char* name, const char* const* attributes, std::uint64_t line)
{
    State& s = *_state;
    if (s.phase != Phase::Reading)
        return false;
    s.lastLine = line;
    // Ignored elements count as levels too: with maxDepth 3, two framed elements and one ignored,
    // the next start makes 4 and fails.
    if (s.depth + s.ignored + 1 > s.limits.maxDepth) {
        fail(KWString::ssprintf("element \"%s\" is nested more than %zu levels deep", name, s.limits.maxDepth), line);
        return false;
    }
    if (++s.elementCount > s.limits.maxElements) {
        fail(KWString::ssprintf("the document has more than %llu elements",
                                static_cast<unsigned long long>(s.limits.maxElements)),
             line);
        return false;
    }
    // A child of a captured element joins the kept tree.
    const auto keep = [&s, name, attributes] {
        if (s.captureStack.empty())
            return;
        KWStreamSubtree& child = s.captureStack.back()->children.emplace_back();
        child.name = name;
        for (const char* const* attribute = attributes; attribute[0] != nullptr; attribute += 2)
            child.attributes.emplace_back(attribute[0], attribute[1]);
        // Plain pointers are enough for the path: a list of children grows only while its owner is
        // on top, so no element further down the path is moved.
        s.captureStack.push_back(&child);
    };
    // Below a skipped element no frame is made. The count alone lets elementEnded match each end
    // to its start.
    if (s.ignored > 0) {
        ++s.ignored;
        keep();
        return true;
    }
    if (s.depth > 0) {
        Frame& parent = *s.frames[s.depth - 1];
        if (!parent.delivered) {
            deliver(parent);
            // The parent's reader may have stopped or failed the stream, and then the child must
            // not be opened.
            if (s.phase != Phase::Reading)
                return false;
        }
        if (parent.skipChildren) {
            ++s.ignored;
            keep();
            return true;
        }
    }

    if (s.frames.size() == s.depth)
        s.frames.push_back(std::make_unique<Frame>());
    // Everything left by the previous element at this depth is reset below, except the name, which
    // assignName compares first so that deliver can reuse its resolution.
    Frame& frame = *s.frames[s.depth];
    ++s.depth;
    frame.delivered = false;
    frame.skipChildren = false;
    KWStreamElement& element = frame.element;
    frame.nameKept = assignName(element._name, name);
    element._text.clear();
    element._line = line;
    element._tag = KWStreamElement::kUnknownTag;
    element._table = nullptr;
    element._index = nullptr;
    element._stringsReady = false;
    // The buffer only grows: its size is its capacity, and the bytes in use
    // are counted apart, so that names and texts are copied straight in.
    std::string& bytes = element._attributeBytes;
    std::size_t used = 0;
    std::size_t count = 0;
    for (const char* const* attribute = attributes; attribute[0] != nullptr; attribute += 2, ++count) {
        const std::size_t nameLength = std::strlen(attribute[0]);
        const std::size_t textLength = std::strlen(attribute[1]);
        if (textLength > s.limits.maxValueBytes) {
            // Some entries may already be overwritten, so the element is left with no attributes
            // rather than a mixture of old and new.
            element._attributeCount = 0;
            element._attributeBytesUsed = 0;
            fail(KWString::ssprintf("attribute \"%s\" of element \"%s\" is longer than %zu bytes", attribute[0], name,
                                    s.limits.maxValueBytes),
                 line);
            return false;
        }
        const std::size_t needed = used + nameLength + textLength + 2;
        if (needed > bytes.size())
            bytes.resize(std::max(needed, 2 * bytes.size()));
        // Like the bytes, the entries are kept for reuse, and only the first _attributeCount of
        // them belong to this element.
        if (element._attributes.size() == count)
            element._attributes.emplace_back();
        KWStreamElement::Attribute& entry = element._attributes[count];
        // Each with its NUL, so that the views are C strings as well.
        char* const to = bytes.data();
        // Entries hold offsets, not pointers, because a later attribute may make the buffer grow
        // and move. For id="7" the name lies at 0 with length 2, the text at 3 with length 1, and
        // the next attribute starts at 5.
        entry.name = used;
        entry.nameLength = nameLength;
        std::memcpy(to + used, attribute[0], nameLength + 1);
        used += nameLength + 1;
        entry.text = used;
        entry.textLength = textLength;
        std::memcpy(to + used, attribute[1], textLength + 1);
        used += textLength + 1;
    }
    element._attributeBytesUsed = used;
    element._attributeCount = count;

    // Read from the root before it is delivered, so that its reader can already choose by version.
    // A handler pushed before reading does not see it yet in parseBegin.
    if (s.depth == 1) {
        std::string_view version;
        if (element.findAttributeText("version", version))
            KWValueText::parseVersion(version, s.major, s.minor);
    }
    return true;
}

// One value may arrive in several pieces, which are joined here.
bool KWSerializerReadStream::textRead(const char* text, std::size_t length)
{
    State& s = *_state;
    if (s.phase != Phase::Reading)
        return false;
    if (s.ignored > 0 && !s.captureStack.empty()) {
        // Kept text: a value, or the text before an element's first child.
        KWStreamSubtree& kept = *s.captureStack.back();
        if (kept.children.empty()) {
            if (kept.text.size() + length > s.limits.maxValueBytes) {
                fail(KWString::ssprintf("the value of element \"%s\" is longer than %zu bytes", kept.name.c_str(),
                                        s.limits.maxValueBytes),
                     s.lastLine);
                return false;
            }
            // Kept as it came: the white space that deliver clears from an element's own text
            // stays in the descendants of a captured element.
            kept.text.append(text, length);
        }
        return true;
    }
    // Text in skipped elements or outside the root is dropped and does not count against
    // maxValueBytes.
    if (s.ignored > 0 || s.depth == 0)
        return true;
    Frame& frame = *s.frames[s.depth - 1];
    // Text after the first child (indentation, mostly) belongs to no value.
    if (frame.delivered)
        return true;
    std::string& value = frame.element._text;
    // Checked before appending, so a value never exceeds the limit: with a limit of 10 and 8 bytes
    // held, a piece of 3 fails.
    if (value.size() + length > s.limits.maxValueBytes) {
        fail(KWString::ssprintf("the value of element \"%s\" is longer than %zu bytes", frame.element._name.c_str(),
                                s.limits.maxValueBytes),
             frame.element._line);
        return false;
    }
    value.append(text, length);
    return true;
}

bool KWSerializerReadStream::elementEnded(std::uint64_t line)
{
    State& s = *_state;
    if (s.phase != Phase::Reading)
        return false;
    s.lastLine = line;
    if (s.ignored > 0) {
        --s.ignored;
        // The first entry is the captured element itself, which has a frame and is not among the
        // ignored, so it stays.
        if (s.captureStack.size() > 1)
            s.captureStack.pop_back();
        return true;
    }
    if (s.capture && s.depth == s.captureDepth) {
        s.capture.reset();
        s.captureStack.clear();
    }
    Frame& frame = *s.frames[s.depth - 1];
    // An element without children is delivered only now. This must come before endHandlers,
    // because its reader may push a handler that belongs to this element and has to end in the
    // same event.
    if (!frame.delivered) {
        deliver(frame);
        if (s.phase != Phase::Reading)
            return false;
    }
    endHandlers(s.depth);
    // When a handler stops the stream from parseEnd, depth stays as it is, so that finishReading
    // can still find the elements of the handlers that remain.
    if (s.phase != Phase::Reading)
        return false;
    --s.depth;
    return true;
}

void KWSerializerReadStream::documentEnded()
{
    State& s = *_state;
    if (s.phase != Phase::Reading)
        return;
    // Depth 0 takes in every handler left, including those pushed before reading. If one of them
    // stops the stream, finishReading ends the others.
    endHandlers(0);
    if (s.phase == Phase::Reading)
        s.phase = Phase::Finished;
}

// Call this after the last event, however the reading went; it answers true only when the phase
// ends as Finished. A handler that refuses or aborts here turns the stop into a failure, and the
// handlers below it are not ended.
bool KWSerializerReadStream::finishReading()
{
    State& s = *_state;
    if (s.phase == Phase::Stopped) {
        // A stop ends the document where it is: the readers still open end
        // as if their elements had.
        while (!s.handlers.empty() && s.phase == Phase::Stopped) {
            const std::size_t depth = s.handlers.back().ownerDepth;
            // Points at the element the handler was pushed for, so that messages name it; null
            // stands for the document.
            s.current = depth > 0 && depth <= s.depth ? &s.frames[depth - 1]->element : nullptr;
            KWSerializer* handler = s.handlers.back().handler;
            const bool ok = handler->parseEnd(*this);
            popHandler();
            if (!ok)
                fail(KWString("the reader of " + quoted(s.current) + " refused to end"),
                     s.current ? s.current->getLineNumber() : s.lastLine);
        }
        s.current = nullptr;
        if (s.phase == Phase::Stopped)
            s.phase = Phase::Finished;
    }
    return s.phase == Phase::Finished;
}

void KWSerializerReadStream::deliver(Frame& frame)
{
    State& s = *_state;
    // Set before the reader is called, so the element is handed on once even if that call fails.
    frame.delivered = true;
    KWStreamElement& element = frame.element;
    // The result of resolve depends on the name, the scopes and the handler count alone, so with
    // all three unchanged the last answer still holds. Removing a table and pushing it again
    // changes the version and forces a new search.
    if (frame.nameKept && frame.resolvedScopes == s.scopesVersion && frame.resolvedHandlers == s.handlers.size()) {
        element._tag = frame.resolvedTag;
        element._table = frame.resolvedTable;
        element._index = frame.resolvedIndex;
    } else {
        resolve(element._name, s.scopes, s.handlers.size(), element._tag, element._table, element._index);
        frame.resolvedScopes = s.scopesVersion;
        frame.resolvedHandlers = s.handlers.size();
        frame.resolvedTag = element._tag;
        frame.resolvedTable = element._table;
        frame.resolvedIndex = element._index;
    }
    if (s.handlers.empty())
        return;
    // Picked before parseElement, so a handler pushed during that call receives the element's
    // children but not the element itself.
    KWSerializer* handler = s.handlers.back().handler;
    // The handler that receives the element decides here; one that it pushes for the element has
    // no say over this text.
    if (!handler->readSignificantWhiteSpace() && KWValueText::isAllSpace(element._text))
        element._text.clear();

    Frame* const savedFrame = s.delivering;
    const KWStreamElement* const savedCurrent = s.current;
    const std::size_t savedDepth = s.activeDepth;
    s.delivering = &frame;
    s.current = &element;
    // Handlers pushed during parseElement take this as their owner depth, which is how endHandlers
    // later finds them.
    s.activeDepth = s.depth;
    const bool ok = handler->parseElement(*this, element);
    s.delivering = savedFrame;
    s.current = savedCurrent;
    s.activeDepth = savedDepth;
    if (!ok)
        fail(KWString("the reader refused " + quoted(&element)), element.getLineNumber());
}

// Ends, last pushed first, every handler tied to the element at this depth; one element may have
// several. At depth 2, handlers with owner depth 2 go and those with 1 or 0 stay.
void KWSerializerReadStream::endHandlers(std::size_t depth)
{
    State& s = *_state;
    const KWStreamElement* const element = depth > 0 ? &s.frames[depth - 1]->element : nullptr;
    while (!s.handlers.empty() && s.handlers.back().ownerDepth >= depth) {
        KWSerializer* handler = s.handlers.back().handler;
        s.current = element;
        s.activeDepth = depth;
        const bool ok = handler->parseEnd(*this);
        s.current = nullptr;
        s.activeDepth = 0;
        // The handler may have deleted itself: only the stack is touched now.
        popHandler();
        if (!ok) {
            fail(KWString("the reader of " + quoted(element) + " refused to end"),
                 element ? element->getLineNumber() : s.lastLine);
            return;
        }
        // A handler that stops the stream leaves the others on the stack for finishReading.
        if (s.phase != Phase::Reading)
            return;
    }
}

// Removes the top handler together with the scopes it still has. With three handlers, removing one
// leaves 2, so scopes with owner 3 go and those with owner 2 or less stay.
void KWSerializerReadStream::popHandler()
{
    State& s = *_state;
    s.handlers.pop_back();
    const std::size_t remaining = s.handlers.size();
    while (!s.scopes.empty() && s.scopes.back().owner > remaining) {
        s.scopes.pop_back();
        ++s.scopesVersion;
    }
}
