// The library's preview pane: the previewed entry's picture, its small icon
// and its five description lines.
#include <Talvex/UI/QVLibraryModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/KWImageForResource.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <ui/Color.h>
#include <ui/Painter.h>
#include <widgetry/WGImageView.h>
#include <widgetry/WGTextField.h>

#include <array>
#include <memory>

namespace {

constexpr double kLibraryPreviewImage = 96;
constexpr double kLibraryPreviewLine = 16;

/// The pane: the picture at the left, the small icon and the lines beside it.
class QVLibraryPreviewPaneView : public ui::View {
public:
    QVLibraryPreviewPaneView()
    {
        image = std::make_shared<WGImageView>();
        addSubview(image);
        smallIcon = std::make_shared<WGImageView>();
        addSubview(smallIcon);
        for (auto& line : lines) {
            line = std::make_shared<WGTextField>();
            line->setEditable(false);
            line->setAlignment(ui::TextAlignment::left);
            addSubview(line);
        }
    }
    bool isOpaque() const override { return true; }
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        painter.setFillColor(ui::SystemColor::windowBackground());
        painter.fillRect(bounds());
    }
    void frameDidChange(const ui::Rect&) override
    {
        const ui::Rect b = bounds();
        image->setFrame(ui::Rect(6, 6, kLibraryPreviewImage, std::min(kLibraryPreviewImage, b.height() - 12)));
        const double x = 6 + kLibraryPreviewImage + 8;
        smallIcon->setFrame(ui::Rect(x, 8, 16, 16));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double lx = i == 0 ? x + 20 : x;
            lines[i]->setFrame(ui::Rect(lx, 8 + kLibraryPreviewLine * static_cast<double>(i),
                                        std::max(0.0, b.width() - lx - 6), kLibraryPreviewLine));
        }
    }

    std::shared_ptr<WGImageView> image;
    std::shared_ptr<WGImageView> smallIcon;
    std::array<std::shared_ptr<WGTextField>, 5> lines;
    bool showsImage = false;
};

ui::Image libraryPreviewImageOf(const QVLibraryIconRef& icon)
{
    return icon && icon->bitmap ? KWImageFromBitmap(*icon->bitmap) : ui::Image();
}

} // namespace

void QVLibraryModule::showEntryPreview(QVLibraryEntry* entry, bool multipleSelection)
{
    auto* pane = static_cast<QVLibraryPreviewPaneView*>(_previewPane.get());
    if (!pane)
        return;
    pane->image->setImage(ui::Image());
    pane->showsImage = false;
    if (!entry) {
        pane->smallIcon->setImage(ui::Image());
        pane->lines[0]->setStringValue(
            QVLocalizedString(KWString(multipleSelection ? "Inspector Multiple Selected" : "Inspector Nothing Selected"))
                .toUTF8());
        for (std::size_t i = 1; i < pane->lines.size(); ++i)
            pane->lines[i]->setStringValue(std::string());
        _previewMode = 0;
        pane->setNeedsDisplay();
        return;
    }
    // Previews without a picture of their own show the entry's icon.
    const ui::Image picture = libraryPreviewImageOf(entry->getIcon(256, 256));
    pane->image->setImage(picture);
    pane->showsImage = !picture.isNull();
    pane->smallIcon->setImage(libraryPreviewImageOf(entry->getSmallPreviewIcon(16, 16, false)));
    pane->lines[0]->setStringValue(entry->getDescriptionLine1());
    pane->lines[1]->setStringValue(entry->getDescriptionLine2());
    pane->lines[2]->setStringValue(entry->getDescriptionLine3());
    pane->lines[3]->setStringValue(entry->getDescriptionLine4());
    pane->lines[4]->setStringValue(entry->getDescriptionLine5());
    _previewMode = 1;
    pane->setNeedsDisplay();
}

std::string QVLibraryModule::previewLine(int n) const
{
    auto* pane = static_cast<QVLibraryPreviewPaneView*>(_previewPane.get());
    return pane && n >= 1 && n <= 5 ? pane->lines[static_cast<std::size_t>(n - 1)]->stringValue() : std::string();
}

bool QVLibraryModule::previewShowsImage() const
{
    auto* pane = static_cast<QVLibraryPreviewPaneView*>(_previewPane.get());
    return pane && pane->showsImage;
}

void QVLibraryModule::previewDidChange()
{
    QVLibraryEntry* entry = getPreviewedEntry();
    showEntryPreview(entry, !entry && getSelectedEntries().size() > 1);
}

std::shared_ptr<ui::View> QVLibraryModule::makePreviewPane() { return std::make_shared<QVLibraryPreviewPaneView>(); }
