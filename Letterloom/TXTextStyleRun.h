#pragma once

#include <Letterloom/LetterloomExport.h>

#include <kernwell/KWScope.h>
#include <kernwell/KWSerializer.h>

#include <cstdint>
#include <memory>

class TXTextStyle;

/// The project-file vocabulary of a style run: the "styleRun" element (520)
/// with its "style" (7), "offset" (9) and "length" (10) attributes.
TX_EXPORT extern const KWScope TXStyleRunScope[];

/// One style over a range of a text layer's string (UTF-16 code units):
/// `start` is the offset of the first character, `length` the number of
/// characters.
///
/// File form: writeHeader opens the "styleRun" element and writes the style's
/// instance identifier, the offset and the length; writeBody closes the
/// run's scope; the writer ends the element. The layer reads the element
/// itself (it resolves the style identifier against its own styles) and
/// builds the run from the three values.
struct TX_EXPORT TXTextStyleRun : public KWSerializer {
    enum : std::uint32_t {
        kElementTag = 520,
        kStyleAttribute = 7,
        kOffsetAttribute = 9,
        kLengthAttribute = 10,
    };

    TXTextStyleRun() = default;
    /// Covers no characters (offset 0, length 0).
    explicit TXTextStyleRun(std::shared_ptr<TXTextStyle> s) : style(std::move(s)) {}
    TXTextStyleRun(std::shared_ptr<TXTextStyle> s, std::uint32_t first, std::uint32_t count)
        : style(std::move(s)), start(first), length(count)
    {
    }
    /// Start and length only: the copy has no style until its layer gives it
    /// the style of the same identifier.
    TXTextStyleRun(const TXTextStyleRun& other) : KWSerializer(), start(other.start), length(other.length) {}
    TXTextStyleRun& operator=(const TXTextStyleRun&) = delete;
    ~TXTextStyleRun() override;

    std::uint32_t end() const { return start + length; }

    const std::shared_ptr<TXTextStyle>& getStyle() const { return style; }
    void setStyle(std::shared_ptr<TXTextStyle> s) { style = std::move(s); }
    std::uint32_t getOffset() const { return start; }
    std::uint32_t getLength() const { return length; }
    void setRange(std::uint32_t offset, std::uint32_t count)
    {
        start = offset;
        length = count;
    }
    /// The instance identifier of the run's style; 0 without a style.
    std::uint32_t getStyleID() const;

    /// Pushes the run's scope, opens "styleRun" and writes style, offset and
    /// length. A run is written only with a style: without one nothing is
    /// written (and writeBody pops nothing).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// Pops the run's scope; the caller ends the element.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// Nothing: a run refers to its style and has no factory.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// Pushes the run's scope.
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    std::shared_ptr<TXTextStyle> style;
    std::uint32_t start = 0;
    std::uint32_t length = 0;

private:
    bool _wroteHeader = false;
};
