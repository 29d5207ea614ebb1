#pragma once

#include <Talvex/TalvexExport.h>

#include <widgetry/WGCell.h>

#include <memory>
#include <string>

class TMDocument;

/// One cell of the template grid: the document's picture with its title in
/// a strip below it. The grid hands each cell its document; the cell takes
/// the title and picture from it at the next draw.
class QV_EXPORT TMCell : public WGCell {
public:
    TMCell();
    ~TMCell() override;

    std::shared_ptr<WGCell> copy() const override;

    /// The document shown (null: an empty cell).
    void setDocument(std::shared_ptr<TMDocument> document);
    const std::shared_ptr<TMDocument>& representedObject() const { return _document; }
    /// Whether titles keep their extensions (the browser's "show all").
    void setShowsExtensions(bool shows) { _showsExtensions = shows; }
    bool showsExtensions() const { return _showsExtensions; }

    /// The title strip's height: whole part of (ascender - descender + 6)
    /// of the bold system font of size 11.
    static double textHeight();
    /// The strip of textHeight at the bottom of the bounds, inset by 2.
    static ui::Rect textFrameForBounds(const ui::Rect& bounds);
    /// The rest above the strip, inset by 4.
    static ui::Rect imageFrameForBounds(const ui::Rect& bounds);
    /// The picture's rectangle when an image of `imageSize` is fitted,
    /// bottom-aligned, into `frame`.
    static ui::Rect fittedImageRect(const ui::Rect& frame, ui::Size imageSize);
    bool pointInImage(ui::Point p, const ui::Rect& bounds) const;
    bool pointInText(ui::Point p, const ui::Rect& bounds) const;

    /// The title as shown and the picture (built at the next draw).
    const std::string& shownTitle() const { return _title; }
    const ui::Image& picture() const { return _picture; }
    /// Applies a pending document: title and picture.
    void setImageAndText();

    void drawInterior(ui::Painter& painter, const ui::Rect& frame, ui::View* view);

private:
    std::shared_ptr<TMDocument> _document;
    bool _pending = false;
    bool _showsExtensions = false;
    std::string _title;
    ui::Image _picture;
};
