#pragma once

#include <Letterloom/LetterloomExport.h>

#include <typeset/TSAttributedString.h>

#include <kernwell/KWSpinLock.h>
#include <kernwell/KWString.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <tuple>

class TSFont;

/// A 2-D affine transform (a, b, c, d, tx, ty) applied to a font's
/// outlines and advances.
struct TX_EXPORT TXFontTransform {
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, tx = 0.0, ty = 0.0;
    friend bool operator==(const TXFontTransform&, const TXFontTransform&) = default;
};

/// Orders transforms by their components a, b, c, d, tx, ty: the first that
/// differs decides; equal transforms are not less.
TX_EXPORT bool operator<(const TXFontTransform& x, const TXFontTransform& y);

/// A font as the layout asks for it: a name at a size, every glyph advancing
/// by the size when fixedAdvance is set, drawn through a transform; with the
/// catalogue's face at that size (null when no face answers the name) and the
/// font that characters the face lacks come from (the default system font).
struct TX_EXPORT TXLayoutFont {
    KWString name;
    double size = 12.0;
    bool fixedAdvance = false;
    TXFontTransform transform;
    /// The advance of every glyph when fixedAdvance is set (the size, in
    /// single precision), else 0.
    float fixedAdvanceWidth = 0.0f;
    std::shared_ptr<TSFont> face;
    KWString cascadeFont;

    /// The font attribute an attributed string carries for this font.
    TSFontAttribute attribute() const;
};

/// Makes a new font (costly: the name goes through the font catalogue).
TX_EXPORT std::shared_ptr<const TXLayoutFont> createFont(const KWString& name, double size, bool fixedAdvance,
                                                         const TXFontTransform& transform);

/// The process-wide memoised form of createFont, shared by every thread that
/// lays text out: at most `capacity` fonts (32 for the shared cache), the
/// least recently used evicted when one more is added; a hit and an insertion
/// both count as a use. One spin lock covers the whole lookup, the making of
/// a missing font included, so two threads never make the same font twice.
class TX_EXPORT TXFontCache {
public:
    using Factory = std::function<std::shared_ptr<const TXLayoutFont>(const KWString&, double, bool,
                                                                      const TXFontTransform&)>;
    static constexpr std::size_t kCapacity = 32;

    explicit TXFontCache(std::size_t capacity = kCapacity, Factory factory = &createFont);
    TXFontCache(const TXFontCache&) = delete;
    TXFontCache& operator=(const TXFontCache&) = delete;

    /// The cache of the process (made on first use, never emptied but by
    /// eviction).
    static TXFontCache& shared();

    /// The font for the key, made when the cache lacks it; a new reference
    /// each time.
    std::shared_ptr<const TXLayoutFont> lookup(const KWString& name, double size, bool fixedAdvance,
                                               const TXFontTransform& transform);
    std::size_t size() const;
    std::size_t capacity() const { return _capacity; }

private:
    using Key = std::tuple<KWString, double, bool, TXFontTransform>;
    struct Entry {
        Key key;
        std::shared_ptr<const TXLayoutFont> font;
    };

    const std::size_t _capacity;
    const Factory _factory;
    mutable KWSpinLock _lock;
    /// Most recently used first.
    std::list<Entry> _entries;
    std::map<Key, std::list<Entry>::iterator> _index;
};
