#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <Talvex/UI/QVAutoInspectorController.h>

#include <kernwell/KWString.h>

#include <functional>
#include <memory>
#include <vector>

class QVFolderGroupController;
class QVViewControllerGroup;
class TXTextLayout;
class TXTextStyle;

/// What the three panes of the text inspector share: the layer they were
/// built for, headed groups of rows ("bricks"), the style they edit, and
/// the rows bound to a channel of the edited styles (re-pointed when the
/// inspector associates other styles).
class TXUI_EXPORT QVAutoTextInspectorController : public QVAutoInspectorController {
public:
    ~QVAutoTextInspectorController() override;

    /// A brick: a bold heading on folder above an indented group; the rows
    /// fill adds to the group are its own. The brick is appended to the pane
    /// and answered (its group is the inner group).
    /// A brick of a class of its own is made by make from the heading and
    /// the group.
    using BrickMaker = std::function<std::unique_ptr<QVFolderGroupController>(
        std::unique_ptr<QVViewController> heading, std::unique_ptr<QVViewControllerGroup> inner)>;
    QVFolderGroupController* buildUIBrick(const KWString& heading, QVChannelBase* folder, YNBuildContext* context,
                                          const std::function<void(QVViewControllerGroup& inner)>& fill,
                                          const BrickMaker& make = {});
    /// Gives the heading of a brick built by buildUIBrick the parameter
    /// pull-down, whose Reset runs `reset` in place of a reset of the
    /// brick's folder (a heading of the brick's own class; one of another
    /// class, or a null `reset`, resets the folder); the pull-down, or null
    /// for a brick without a folder heading.
    static QVViewController* installBrickReset(QVFolderGroupController* brick, std::function<void()> reset,
                                               YNBuildContext* context);
    /// The style the pane edits: the insertion style, or in glyph mode the
    /// style of the current glyph.
    std::shared_ptr<TXTextStyle> getCurrentStyle();
    /// Re-points the style rows: reset makes the style's channels theirs,
    /// otherwise they are added as associated channels.
    virtual void resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset);
    TXTextLayout* text() const { return _text; }

    /// A row of a channel of the edited style.
    struct StyleRow {
        QVViewController* controller = nullptr;
        std::function<QVChannelBase*(TXTextStyle&)> channel;
    };
    const std::vector<StyleRow>& styleRows() const { return _styleRows; }

protected:
    using QVAutoInspectorController::QVAutoInspectorController;
    /// Appends the row of channel to group; answers it (null for none).
    static QVViewController* appendRow(QVViewControllerGroup& group, QVChannelBase* channel, YNBuildContext* context);
    /// Remembers row as edited in every associated style.
    void bindStyleRow(QVViewController* row, std::function<QVChannelBase*(TXTextStyle&)> channel);
    bool isGlyphOSCCurrent();
    /// Hides or shows the row of channel for the moment (the channel's
    /// inspector-hidden flag; a channel hidden by its object stays hidden)
    /// and stacks the pane's rows again.
    void setChannelRowHidden(QVChannelBase* channel, bool hidden);

    TXTextLayout* _text = nullptr;
    std::vector<StyleRow> _styleRows;
};

/// The first text-style ancestor of a channel's folders, or null.
TXUI_EXPORT TXTextStyle* TXStyleOfChannel(QVChannelBase* channel);
/// The channel with identifier id at any depth below folder (depth first).
TXUI_EXPORT QVChannelBase* TXChannelWithID(QVChannelBase* folder, std::uint32_t id);
