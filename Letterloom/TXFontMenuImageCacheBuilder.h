#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Fonts/QVFontMenuImageCacheBuilder.h>

/// The text framework's font-menu image builder: the same drawing and file
/// as the core builder, a singleton of its own, and the text catalogue's
/// families for its readers. The text pickers start it with the scale
/// factor 2 on a background queue.
class TX_EXPORT TXFontMenuImageCacheBuilder : public QVFontMenuImageCacheBuilder {
public:
    /// The text builder (made once, on first use; not the core one).
    static TXFontMenuImageCacheBuilder* instance();
    ~TXFontMenuImageCacheBuilder() override;

    /// The text catalogue's all-fonts collection.
    QVFontCollection* getSystemFonts() override;

private:
    TXFontMenuImageCacheBuilder();
};
