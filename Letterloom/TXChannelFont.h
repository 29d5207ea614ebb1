#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Channels/QVChannelFontBase.h>

#include <cstdint>

/// The font channel of a text style: the core font channel bound to the text
/// framework's font manager, which pushes font changes into the style that
/// owns it (its object manipulator, when that is a TXFontChannelOwner).
/// Made with the default system font selected.
class TX_EXPORT TXChannelFont : public QVChannelFontBase {
public:
    TXChannelFont(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                  std::uint64_t flags);
    /// With the factory singleton.
    TXChannelFont(const KWString& name, QVChannelFolder* parent, std::uint32_t id, std::uint64_t flags);
    /// No parent folder, flags 0.
    TXChannelFont(QVFactory* factory, const KWString& name, std::uint32_t id);
    TXChannelFont(const TXChannelFont& other, QVChannelFolder* parent);
    ~TXChannelFont() override;

    /// "CHChannelTextFont".
    const char* getObjCWrapperName() const override;
    /// A copy without parent folder.
    QVChannelBase* clone() const override;
    /// The channel's reset; then the owner takes the default font name (the
    /// default system font's when that is empty).
    void reset() override;
    /// The folder's; then the owner forgets its resolved face.
    void undoDidReplace() override;

    /// The text framework's catalogue.
    QVFontCollection* getSystemFonts() override;
    std::shared_ptr<QVFontFace> getFontFace(const KWString& name) override;
    std::shared_ptr<QVFontFace> getDefaultSystemFontFace() override;
    /// The text catalogue's font mutex (it grows while fonts are asked for).
    KWRecursiveMutex* getCatalogueMutex() override;
    /// The owner takes the loaded font name.
    void didLoadFontName() override;

    /// "TXFontController".
    static const char* getControllerClassName() { return "TXFontController"; }
};
