#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/CompositorObject/QVStyle.h>

#include <cstdint>
#include <memory>

class QVSceneNode;
class TXTextLayout;

/// A character style of a text layer: the attributes one style run applies.
///
/// So far a style keeps its font name, its size, its 3D state, its copy
/// flags and its preset flag; its channel tree, fills, materials and file
/// form come later (a text layer's file does not hold its styles yet).
class TX_EXPORT TXTextStyle : public QVStyle {
public:
    /// Copy flags: which attribute groups copyStyle takes from a style.
    enum : std::uint32_t {
        kCopyFont = 0x0001,
        kCopySize = 0x0002,
        kCopyFormat = 0x000F,
        kCopyAttributeFolders = 0x0F00,
        kCopyAll = 0xFFFF,
    };

    /// A new style named name; id 0 draws the next object ID.
    static std::shared_ptr<TXTextStyle> create(const KWString& name, std::uint32_t id);

    TXTextStyle(const KWString& name, std::uint32_t id);
    /// Same identifier, name and attributes; no layer, no scene node.
    TXTextStyle(const TXTextStyle& source);
    ~TXTextStyle() override;

    /// Takes the attribute groups the source's copy flags select: bit 0 the
    /// font, bit 1 the size, bits 8 to 11 (the attribute folders) the 3D
    /// state. Under the owning layer's lock when there is one.
    void copyStyle(const TXTextStyle& source);

    const KWString& getFontName() const { return _fontName; }
    void setFont(const KWString& name, bool announce = false);
    double getSize() const { return _size; }
    void setSize(double size) { _size = size; }
    /// Whether the style's 3D extrusion is on.
    bool is3D() const { return _is3D; }
    void set3D(bool on) { _is3D = on; }

    std::uint32_t getCopyFlags() const { return _copyFlags; }
    void setCopyFlags(std::uint32_t flags) { _copyFlags = flags; }
    bool isPreset() const { return _preset; }
    void setPreset(bool preset) { _preset = preset; }
    bool isNoAbort() const { return _noAbort; }
    void setNoAbort() { _noAbort = true; }

    TXTextLayout* getTextLayer() const { return _textLayer; }
    void setTextLayer(TXTextLayout* layer) { _textLayer = layer; }
    QVSceneNode* getSceneNode() const { return _sceneNode; }
    void setSceneNode(QVSceneNode* node) { _sceneNode = node; }

    /// Gives every material of the style a fresh identifier (a style has no
    /// materials yet).
    void assignUniqueIDsToAllMaterials() {}

private:
    KWString _fontName;
    double _size = 48.0;
    bool _is3D = false;
    std::uint32_t _copyFlags = kCopyAll;
    bool _preset = false;
    bool _noAbort = false;
    TXTextLayout* _textLayer = nullptr;
    QVSceneNode* _sceneNode = nullptr;
};

/// Whether applying newStyle over current replaces the materials: only when
/// newStyle copies an attribute folder, and then when the 3D states differ.
TX_EXPORT bool StyleWillReplaceMaterial(const TXTextStyle& newStyle, const TXTextStyle& current);

/// The process's text style manager: holds the default style new layers and
/// new runs copy.
class TX_EXPORT TXTextStyleManager {
public:
    static TXTextStyleManager* getInstance();
    const std::shared_ptr<TXTextStyle>& getDefaultStyle() const { return _defaultStyle; }

    /// The font a new layer's first style gets.
    static KWString getDefaultFontName();

private:
    TXTextStyleManager();
    std::shared_ptr<TXTextStyle> _defaultStyle;
};
