/*
 * Makes layout fonts and keeps the recently used ones. The cache pairs a list in order of use with
 * a map from key to list position; both change under one lock and must stay in step. A hit moves
 * its entry to the front, while a miss calls the factory and then trims from the back.
 */
#include <Letterloom/TXFontCache.h>

#include <Letterloom/TXFontManager.h>

#include <typeset/TSFont.h>

#include <mutex>

bool operator<(const TXFontTransform& x, const TXFontTransform& y)
{
    const double a[6] = {x.a, x.b, x.c, x.d, x.tx, x.ty};
    const double b[6] = {y.a, y.b, y.c, y.d, y.tx, y.ty};
    // Compared exactly, without tolerance: transforms that differ in the last bit get separate
    // cache entries.
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

TSFontAttribute TXLayoutFont::attribute() const
{
    TSFontAttribute font;
    font.name = name;
    font.size = size;
    font.monospace = fixedAdvance;
    // Only the linear part is carried; tx and ty are left out.
    font.matrix = {transform.a, transform.b, transform.c, transform.d};
    return font;
}

std::shared_ptr<const TXLayoutFont> createFont(const KWString& name, double size, bool fixedAdvance,
                                               const TXFontTransform& transform)
{
    auto font = std::make_shared<TXLayoutFont>();
    font->name = name;
    font->size = size;
    font->fixedAdvance = fixedAdvance;
    font->transform = transform;
    if (fixedAdvance)
        font->fixedAdvanceWidth = static_cast<float>(size);
    font->face = TSFont::fontWithName(name, size);
    if (TXFontManager* fonts = TXFontManager::getInstance())
        font->cascadeFont = fonts->getDefaultSystemFont();
    return font;
}

// A capacity of 0 becomes 1, as otherwise each new font would be evicted at once.
TXFontCache::TXFontCache(std::size_t capacity, Factory factory)
    : _capacity(capacity > 0 ? capacity : 1), _factory(std::move(factory))
{
}

TXFontCache& TXFontCache::shared()
{
    // Lives to the process's end: fonts are asked for from render threads
    // that may outlast static destruction.
    static TXFontCache* sFontCache = new TXFontCache();
    return *sFontCache;
}

std::shared_ptr<const TXLayoutFont> TXFontCache::lookup(const KWString& name, double size, bool fixedAdvance,
                                                        const TXFontTransform& transform)
{
    std::lock_guard<KWSpinLock> hold(_lock);
    Key key(name, size, fixedAdvance, transform);
    if (auto found = _index.find(key); found != _index.end()) {
        // splice relinks the node without invalidating iterators, so the index needs no update.
        _entries.splice(_entries.begin(), _entries, found->second);
        return found->second->font;
    }
    // Made before either container is touched, so a factory that throws leaves the cache
    // unchanged.
    std::shared_ptr<const TXLayoutFont> font = _factory(name, size, fixedAdvance, transform);
    _entries.push_front(Entry{key, font});
    _index.emplace(std::move(key), _entries.begin());
    while (_entries.size() > _capacity) {
        // The index goes first because its key is read from the entry about to be destroyed.
        // Callers that still hold the font keep it alive.
        _index.erase(_entries.back().key);
        _entries.pop_back();
    }
    return font;
}

std::size_t TXFontCache::size() const
{
    std::lock_guard<KWSpinLock> hold(_lock);
    return _entries.size();
}
