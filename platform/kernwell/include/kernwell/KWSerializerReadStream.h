#pragma once

#include <kernwell/KernwellExport.h>

#include <cmtime/CMTime.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class KWSerializer;
class KWStreamElement;
class KWString;
class KWUUID;
struct KWStreamSubtree;
struct KWScope;

/// The reading side of the serialiser: hands a file's elements to the
/// objects that read them, through a stack of handlers.
///
/// Handlers. `pushHandler` makes an object the reader of the current element
/// (or, before reading starts, of the whole document): its `parseBegin` runs
/// at once; each child of that element is then handed to it (`parseElement`),
/// together with deeper elements that it neither hands on to another handler
/// nor skips; its `parseEnd` runs when that element ends, and the scopes it
/// pushed are dropped then. Handlers are not owned; one may delete itself in
/// its parseEnd. A parse operation answering false abandons the reading.
///
/// Scopes. Element names become tags through the pushed scope tables,
/// innermost first. When no table names an element, a catch-all entry ("*")
/// of a table pushed by the handler that receives the element names it; an
/// element that nothing names has the tag KWStreamElement::kUnknownTag.
/// Attribute codes are looked up first in the table that named the element,
/// then in the pushed scopes, innermost first, under the element's tag.
///
/// Controls. `skip` hands on none of the current element's children;
/// `stop` ends the reading as a success (the handlers still open get their
/// parseEnd, innermost first); `abort` abandons it as a failure (no further
/// parse operation runs). When reading fails, handlers whose element did not
/// end get no parseEnd: what they hold is incomplete.
///
/// Limits guard against hostile input: nesting depth, element count and the
/// length of one value or attribute. Exceeding one fails the reading.
class KW_EXPORT KWSerializerReadStream {
public:
    struct Limits {
        std::size_t maxDepth = 256;
        std::uint64_t maxElements = 10'000'000;
        std::size_t maxValueBytes = std::size_t(64) << 20;
    };

    virtual ~KWSerializerReadStream() = 0;
    KWSerializerReadStream(const KWSerializerReadStream&) = delete;
    KWSerializerReadStream& operator=(const KWSerializerReadStream&) = delete;

    /// @throws KWNullPointerException for a null handler.
    void pushHandler(KWSerializer* handler);
    void pushScope(const KWScope* scope);
    /// @throws KWAssertionException when no scope is pushed.
    void popScope();

    /// The file's version, as "major.minor" in the root's "version"
    /// attribute (0.0 until a root with a readable version is read). Readers
    /// may store another with setVersion.
    int getMajorVersion() const;
    int getMinorVersion() const;
    void setVersion(int major, int minor);
    /// Parses "major.minor" (two decimal integers joined by a full stop);
    /// false, with major and minor untouched, for anything else.
    static bool parseVersion(std::string_view text, int& major, int& minor);

    /// Reads a value's or attribute's text as the getAs and getAttributeAs
    /// functions do (for readers that walk an element's attributes
    /// themselves); false, with out untouched, when it does not read.
    static bool parseText(std::string_view text, std::int32_t& out);
    static bool parseText(std::string_view text, std::uint32_t& out);
    static bool parseText(std::string_view text, std::uint64_t& out);
    static bool parseText(std::string_view text, bool& out);
    static bool parseText(std::string_view text, float& out);
    static bool parseText(std::string_view text, double& out);
    static bool parseText(std::string_view text, CMTime& out);

    /// A time scale found while reading (scene settings set one).
    void setTimeScale(const CMTime& timeScale);
    const CMTime& getTimeScale() const;
    bool hasTimeScale() const;

    /// The element's value; see KWStreamElement.
    bool getAsString(const KWStreamElement& element, KWString& out) const;
    bool getAsInt32(const KWStreamElement& element, std::int32_t& out) const;
    bool getAsUInt32(const KWStreamElement& element, std::uint32_t& out) const;
    bool getAsUInt64(const KWStreamElement& element, std::uint64_t& out) const;
    bool getAsBool(const KWStreamElement& element, bool& out) const;
    bool getAsFloat(const KWStreamElement& element, float& out) const;
    bool getAsDouble(const KWStreamElement& element, double& out) const;
    bool getAsCMTime(const KWStreamElement& element, CMTime& out) const;

    /// The attribute with this code: true when it is there and its text
    /// reads as the type asked for; otherwise false with out unchanged.
    bool getAttributeAsString(const KWStreamElement& element, std::uint32_t code, KWString& out) const;
    bool getAttributeAsInt32(const KWStreamElement& element, std::uint32_t code, std::int32_t& out) const;
    bool getAttributeAsUInt32(const KWStreamElement& element, std::uint32_t code, std::uint32_t& out) const;
    bool getAttributeAsUInt64(const KWStreamElement& element, std::uint32_t code, std::uint64_t& out) const;
    bool getAttributeAsBool(const KWStreamElement& element, std::uint32_t code, bool& out) const;
    bool getAttributeAsFloat(const KWStreamElement& element, std::uint32_t code, float& out) const;
    bool getAttributeAsDouble(const KWStreamElement& element, std::uint32_t code, double& out) const;
    bool getAttributeAsCMTime(const KWStreamElement& element, std::uint32_t code, CMTime& out) const;
    /// A new identifier, or null when the attribute is missing or is not an
    /// identifier's text.
    std::unique_ptr<KWUUID> getAttributeAsUUID(const KWStreamElement& element, std::uint32_t code) const;
    /// The attribute's text by code, or null.
    const std::string* findAttribute(const KWStreamElement& element, std::uint32_t code) const;
    /// The attribute's text by code without a copy (see
    /// KWStreamElement::getAttributeTextView); false, with text untouched,
    /// when the element has no such attribute.
    bool findAttributeText(const KWStreamElement& element, std::uint32_t code, std::string_view& text) const;

    /// Hands on none of the current element's children.
    void skip();
    /// As skip, and keeps the current element with its whole subtree, as
    /// read, in `into` (filled while the element is read; complete once it
    /// has ended). The stream holds a reference until then.
    void captureSubtree(std::shared_ptr<KWStreamSubtree> into);
    /// Ends the reading; it succeeds.
    void stop();
    /// Abandons the reading; it fails.
    void abort();
    /// Abandons the reading with the reason, which the error message gives
    /// after the source and the current element's line.
    void abort(const KWString& reason);

    /// Limits apply to the next reading; set them before it starts.
    void setLimits(const Limits& limits);
    const Limits& getLimits() const;

    /// Why the reading failed, naming the source and line; empty while it
    /// has not failed.
    const KWString& errorMessage() const;
    /// The line where reading failed; 0 when it has not failed or no line
    /// applies.
    std::uint64_t errorLine() const;

protected:
    KWSerializerReadStream();

    /// Names the source in error messages (a path, or "XML data").
    void setSourceName(const KWString& name);

    /// The events of the source, in document order. Each answers false once
    /// the reading is over (stopped, abandoned or failed); the source then
    /// stops feeding. startReading answers false when reading cannot start
    /// (already read, or a handler refused its parseBegin).
    bool startReading();
    bool elementStarted(const char* name, const char* const* attributes, std::uint64_t line);
    bool textRead(const char* text, std::size_t length);
    bool elementEnded(std::uint64_t line);
    /// After the last event of a complete document.
    void documentEnded();
    /// Records a failure of the source (syntax error, refused content).
    void fail(const KWString& what, std::uint64_t line);
    /// Whether the reading succeeded; finishes a stopped reading (the open
    /// handlers' parseEnd). Call once, after the source is done.
    bool finishReading();
    bool isReading() const;
    /// Whether the text read now would belong to a value: a source may
    /// leave out textRead while this answers false (it is asked after each
    /// start and end of an element).
    bool wantsText() const;

private:
    struct State;
    struct Frame;

    void deliver(Frame& frame);
    // The index of the element's attribute with this code, or its
    // attribute count.
    std::size_t lookUpAttribute(const KWStreamElement& element, std::uint32_t code) const;
    bool textOf(const KWStreamElement& element, std::uint32_t code, std::string_view& text) const;
    void endHandlers(std::size_t depth);
    void popHandler();

    std::unique_ptr<State> _state;
};
