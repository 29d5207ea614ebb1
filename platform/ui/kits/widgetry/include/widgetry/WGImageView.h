#pragma once

#include <widgetry/WidgetryExport.h>

#include <ui/Color.h>
#include <ui/Image.h>
#include <ui/View.h>

/// The kit's image view: one image drawn at its natural size, placed by the
/// alignment, never scaled. Frame styles come later.
class WG_EXPORT WGImageView : public ui::View {
public:
    enum class Alignment { centre, left, right, top, bottom };

    explicit WGImageView(const ui::Rect& frame = ui::Rect());
    ~WGImageView() override;

    const ui::Image& image() const { return _image; }
    void setImage(const ui::Image& image);
    Alignment imageAlignment() const { return _alignment; }
    void setImageAlignment(Alignment alignment);
    /// The colour a template image is drawn in (black unless set).
    const ui::Color& templateTint() const { return _tint; }
    void setTemplateTint(const ui::Color& tint);
    bool isEditable() const { return _editable; }
    void setEditable(bool on) { _editable = on; }

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    ui::Image _image;
    Alignment _alignment = Alignment::centre;
    ui::Color _tint = ui::Color::white(0);
    bool _editable = false;
};
