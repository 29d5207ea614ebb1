/*
 * Keeps one process-wide menu image builder and answers its request for font families from the
 * text font manager's collection.
 */
#include <Letterloom/TXFontMenuImageCacheBuilder.h>

#include <Letterloom/TXFontManager.h>

#include <mutex>

TXFontMenuImageCacheBuilder* TXFontMenuImageCacheBuilder::instance()
{
    static std::once_flag once;
    static TXFontMenuImageCacheBuilder* builder = nullptr;
    std::call_once(once, [] { builder = new TXFontMenuImageCacheBuilder(); });
    return builder;
}

TXFontMenuImageCacheBuilder::TXFontMenuImageCacheBuilder() = default;

TXFontMenuImageCacheBuilder::~TXFontMenuImageCacheBuilder() = default;

QVFontCollection* TXFontMenuImageCacheBuilder::getSystemFonts()
{
    // The manager is null after its cleanup, and that null is passed on to the caller.
    TXFontManager* manager = TXFontManager::getInstance();
    return manager ? manager->getSystemFonts() : nullptr;
}
