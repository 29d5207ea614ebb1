// The library's preview pane: the previewed entry's still, movie or live
// preview with its play button and sound switch, its small icon and its five
// description lines; playing and stopping the preview.
#include <Talvex/UI/QVLibraryModule.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/Library/QVLibraryAVPlayer.h>
#include <Talvex/Library/QVLibraryEntry.h>
#include <Talvex/UI/KWImageForResource.h>
#include <Talvex/UI/QVLibraryOutlineView.h>
#include <Talvex/UI/QVLibraryPreviewCtrl.h>
#include <Talvex/UI/QVModalWindowRun.h>
#include <Talvex/UI/QVMovieViewToo.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWString.h>
#include <kernwell/KWURL.h>
#include <runtime/Log.h>
#include <ui/Application.h>
#include <ui/Color.h>
#include <ui/Menu.h>
#include <ui/Painter.h>
#include <ui/Window.h>
#include <widgetry/WGButton.h>
#include <widgetry/WGImageView.h>
#include <widgetry/WGOutlineView.h>
#include <widgetry/WGTableColumn.h>
#include <widgetry/WGCell.h>
#include <widgetry/WGFont.h>
#include <widgetry/WGTextField.h>
#include <widgetry/WGWindow.h>

#include <array>
#include <functional>
#include <optional>
#include <vector>
#include <memory>

namespace {

// Side of the picture area. The text column starts from the same value in layoutPreviewPane, so a
// change here moves the lines too.
constexpr double kLibraryPreviewImage = 96;
constexpr double kLibraryPreviewLine = 16;
constexpr double kLibraryPreviewSwitch = 16;
/// The size of the description lines' text.
constexpr double kLibraryPreviewFontSize = 12;
/// The delay of the automatic start after a selection, and the movie's
/// check while it plays.
constexpr double kLibraryPreviewStartDelay = 0.3;
constexpr double kLibraryPreviewPlayCheck = 0.5;

} // namespace

/// A description line: draws its text in its own look, shortened in the
/// middle to fit; an empty line draws nothing. Its tool tip holds the whole
/// line.
class QVLibraryDescriptionField : public WGTextField {
public:
    // The text also goes into the base field, because previewLine reads it back through
    // stringValue. No text at all and an empty text both leave the line blank.
    void show(std::optional<QVLibraryDescriptionText> text)
    {
        _shown = std::move(text);
        setStringValue(_shown ? _shown->text : std::string());
        setToolTip(_shown ? _shown->text : std::string());
        if (_shown)
            setFont(_shown->font);
        setNeedsDisplay();
    }
    // Keeps font and alignment together with the text, which stringValue alone would lose.
    const std::optional<QVLibraryDescriptionText>& shown() const { return _shown; }
    // previewLineSpan relies on this to decide whether the line above may grow into this one.
    bool isEmpty() const { return !_shown || _shown->text.empty(); }
    /// The number of lines the field spans (its frame is that many lines high).
    void setLineCount(int lines) { _lines = std::max(1, lines); }
    int lineCount() const { return _lines; }
    // Draws the text itself instead of leaving it to the base field. The frame is divided evenly
    // among the lines: a span of 3 in a frame 48 high gives 16 per line. The count is at least 1,
    // so the division holds.
    void draw(ui::Painter& painter, const ui::Rect&) override
    {
        if (isEmpty())
            return;
        ui::TextAttributes attrs;
        attrs.font = _shown->font;
        attrs.color = ui::Color::white(0.8);
        attrs.alignment = _shown->alignment;
        attrs.lineBreak = ui::LineBreak::clip;
        const ui::Rect b = bounds();
        const double lineHeight = b.height() / _lines;
        // Leaves 3 on each side; the rectangles below start at the same inset.
        const double width = std::max(0.0, b.width() - 6);
        const auto widthOf = [&](const std::string& part) { return painter.measureText(part, attrs).width; };
        // Text that is not marked for shortening stays on one line and is clipped at the edge.
        const std::vector<std::string> lines =
            _shown->truncatesInMiddle ? QVLibraryModule::wrappedInLines(_shown->text, width, _lines, widthOf)
                                      : std::vector<std::string>{_shown->text};
        for (std::size_t i = 0; i < lines.size(); ++i)
            painter.drawText(lines[i], ui::Rect(b.minX() + 3, b.minY() + lineHeight * static_cast<double>(i), width,
                                                lineHeight),
                             attrs);
    }

private:
    std::optional<QVLibraryDescriptionText> _shown;
    int _lines = 1;
};

void QVPreviewBackgroundView::draw(ui::Painter& painter, const ui::Rect& rect)
{
    painter.setFillColor(ui::SystemColor::windowBackgroundColor());
    painter.fillRect(rect);
}

namespace {

// A missing icon or bitmap gives a null image, which showStill then records as no image shown.
ui::Image libraryPreviewImageOf(const QVLibraryIconRef& icon)
{
    return icon && icon->bitmap ? KWImageFromBitmap(*icon->bitmap) : ui::Image();
}

// The button's on state means that sound is heard: togglePlay mutes the movie in any other state.
// Call this after each change of state, since the image is not tied to it.
void libraryPreviewShowSoundState(WGButton& button)
{
    const ui::Image image = KWImageForResource(button.state() == WGButton::kOnState ? "M_Library_PreviewAudioMute-On"
                                                                                     : "M_Library_PreviewAudioMute-Off");
    button.setImage(image);
}

} // namespace


// For a null entry this form shows the text for no selection. previewDidChange uses the longer
// form to tell that apart from several selected entries.
void QVLibraryModule::showEntryPreview(QVLibraryEntry* entry)
{
    QVMsgTracerEnableSentry sentry(false);
    showEntryPreview(entry, false);
}

// First clears what the previous entry left, then fills the pane by preview type, and last
// schedules the start. _previewMode drives playing afterwards: 1 is a still, 2 the movie, 3 and 4
// a controller's view, and togglePlay acts on 2 and 4 alone.
void QVLibraryModule::showEntryPreview(QVLibraryEntry* entry, bool multipleSelection)
{
    if (!_previewView)
        return;
    const std::int32_t type = entry ? entry->getPreviewType() : 0;

    // The previous preview goes, and with it a start still pending for it
    // (it would play this entry, which may not start by itself).
    abortDelayedPreviewPlaying();
    // _previewMode still describes the previous entry here. Its controller must stop before it is
    // released a few steps further down.
    if ((_previewMode == 3 || _previewMode == 4) && _customPreviewCtrl)
        _customPreviewCtrl->stopPlaying();
    setCustomPreviewView(nullptr);
    _customPreviewCtrl.reset();
    // The timer belongs to the previous movie; left running, its next check would act on the new
    // entry's play button.
    if (_playTimer) {
        _playTimer->invalidate();
        _playTimer.reset();
    }
    _playAudioButton->setHidden(true);
    _movieLayer->setClip(nullptr);
    _movieLayer->setHidden(true);
    // The player goes with its observation.
    _isObservingPlayer = false;
    _playerLayer.reset();
    _imagePreview->setImage(ui::Image());
    _imagePreview->setHidden(true);
    _previewShowsImage = false;
    _playButtonView->setShowPauseButton(false);

    if (!entry) {
        _previewSmallIcon->setImage(ui::Image());
        descriptionFields()[0]->show(italicizedLabelText(
            QVLocalizedString(KWString(multipleSelection ? "Inspector Multiple Selected" : "Inspector Nothing Selected"))
                .toUTF8()));
        for (std::size_t i = 1; i < 5; ++i)
            descriptionFields()[i]->show(QVLibraryDescriptionText{});
        layoutPreviewPane();
        _previewMode = 0;
        _playButtonView->setNeedsDisplay();
        _previewView->setNeedsDisplay();
        return;
    }

    // Starts as the entry's type but can differ at the end: a controller type without a controller
    // becomes 1, so that play does nothing on a still.
    int mode = type;
    // The image view is shown even for a null picture; _previewShowsImage tells the two cases
    // apart.
    auto showStill = [&](const ui::Image& picture) {
        _imagePreview->setImage(picture);
        _imagePreview->setHidden(false);
        _previewShowsImage = !picture.isNull();
    };
    switch (type) {
    case 0: showStill(ui::Image()); break;
    case 1: showStill(libraryPreviewImageOf(entry->getPreviewImage())); break;
    case 2: {
        // The switch is set from the stored setting for each movie, so button, image and muting
        // start out in agreement.
        _playAudioButton->setState(playAudio() ? WGButton::kOnState : WGButton::kOffState);
        libraryPreviewShowSoundState(*_playAudioButton);
        _playAudioButton->setHidden(false);
        _movieLayer->setHidden(false);
        _movieLayer->setMuted(!playAudio());
        // A sequence plays as its movie; any other entry through its own
        // player when it has one, else its preview movie.
        if (!entry->isSequence())
            _playerLayer = entry->previewAVPlayer();
        // With neither a player nor a preview movie the view stays visible but has no clip.
        if (_playerLayer) {
            _movieLayer->setClip(_playerLayer->item());
        } else if (const auto movie = entry->getPreviewMovie()) {
            _movieLayer->setURL(KWURL(KWString(*movie)));
        }
        break;
    }
    case 3:
    case 4:
        _customPreviewCtrl = entry->getPreviewController();
        if (_customPreviewCtrl) {
            setCustomPreviewView(_customPreviewCtrl->view());
            // A node preview gets the pane's own play button, so there is one button for both.
            // This comes after setCustomPreviewView, which puts that button above the new view.
            if (auto* node = dynamic_cast<QVLibraryNodePreviewCtrl*>(_customPreviewCtrl.get()))
                if (node->imagePreview())
                    node->imagePreview()->setPlayButtonView(_playButtonView.get());
        } else {
            // Without a controller the entry's large icon stands in.
            showStill(libraryPreviewImageOf(entry->getIcon(256, 256)));
            mode = 1;
        }
        break;
    default: break;
    }

    // The requested size matches the 16 by 16 frame set in layoutPreviewPane.
    _previewSmallIcon->setImage(libraryPreviewImageOf(entry->getSmallPreviewIcon(16, 16, false)));
    showDescriptionLines(entry);
    // Set only once the new content is in place, because the cleanup above still needs the old
    // value.
    _previewMode = mode;
    _playButtonView->setNeedsDisplay();
    _previewView->setNeedsDisplay();

    // The automatic start.
    const std::uint32_t options = entry->getPreviewOptions();
    // Option 1 starts by itself in any case, option 2 only with the preference turned on; other
    // values wait for the user.
    const bool clickToPlay = options == 2 && QVPreferenceManager::Instance()->getLibraryClickToPlay();
    if (options == 1 || clickToPlay) {
        abortDelayedPreviewPlaying();
        // The delay lets a quick run through the list pass without starting every entry, since
        // each new preview cancels the pending start. Without a main loop nothing is scheduled.
        if (rt::MainLoop* loop = rt::MainLoop::main())
            _delayedStart = loop->performAfter(kLibraryPreviewStartDelay, [this] {
                // The id is cleared first because this call has now been used up;
                // abortDelayedPreviewPlaying must not cancel it later.
                _delayedStart = 0;
                startPreviewPlaying();
            });
    }
}

// The one place where playing starts and pauses; the automatic start and stop go through it as
// well. Since it toggles, a caller that wants a certain state must check the current one first.
void QVLibraryModule::togglePlay(void*)
{
    if (!_previewView)
        return;
    if (_previewMode == 4) {
        if (!_customPreviewCtrl)
            return;
        // The controller decides whether it really plays, so the symbol follows isPlaying and not
        // the click.
        _customPreviewCtrl->togglePlay(this);
        _playButtonView->setShowPauseButton(_customPreviewCtrl->isPlaying());
        return;
    }
    if (_previewMode != 2)
        return;
    QVMovieViewToo& movie = *_movieLayer;
    if (_playerLayer) {
        // The player: at its end it starts again from the beginning; its
        // rate, followed from the first play on, says when it stops.
        if (movie.rate() != 0.0) {
            // No timer to stop on this path: with a player, the rate observer from makePreviewPane
            // restores the play symbol.
            movie.pause();
            _playButtonView->setShowPauseButton(false);
            return;
        }
        if (movie.isAtEnd())
            movie.seekToStart();
        movie.setMuted(_playAudioButton->state() != WGButton::kOnState);
        movie.play();
        // Until this is set, the rate observer ignores the player, so a rate of 0 before the first
        // play has no effect on the button.
        _isObservingPlayer = true;
        _playButtonView->setShowPauseButton(movie.isPlaying());
        return;
    }
    if (movie.rate() == 0.0) {
        // At the end, play starts again from the beginning.
        if (movie.isAtEnd())
            movie.seekToStart();
        movie.setMuted(_playAudioButton->state() != WGButton::kOnState);
        movie.play();
        _playButtonView->setShowPauseButton(movie.isPlaying());
        // A movie without its own player is polled as well, so the symbol returns to play when it
        // ends. The test for an existing timer prevents a second one when play is pressed again
        // before playCheck has removed the first.
        if (!_playTimer && movie.isPlaying()) {
            if (rt::MainLoop* loop = rt::MainLoop::main()) {
                _playTimer = rt::RunLoopTimer::create(kLibraryPreviewPlayCheck, true,
                                                      [this](rt::RunLoopTimer&) { playCheck(); });
                // Event tracking mode is included so that the check goes on while the user drags
                // or scrolls.
                loop->addTimer(_playTimer, rt::kDefaultMode | rt::kEventTrackingMode);
            }
        }
    } else {
        // The check ends with the pause; the next play creates a new timer.
        if (_playTimer) {
            _playTimer->invalidate();
            _playTimer.reset();
        }
        movie.pause();
        _playButtonView->setShowPauseButton(false);
    }
}

// Runs every half second while the movie plays and does nothing until the rate is 0. Then it ends
// its own timer and shows the play symbol.
void QVLibraryModule::playCheck()
{
    if (!_previewView || _movieLayer->rate() != 0.0)
        return;
    if (_playTimer) {
        _playTimer->invalidate();
        _playTimer.reset();
    }
    _playButtonView->setShowPauseButton(false);
}

// Target of the delayed start. In the meantime the window may have lost the keyboard or the pane
// may have left its window, and then nothing starts.
void QVLibraryModule::startPreviewPlaying()
{
    ui::Window* window = _libraryView ? _libraryView->window() : nullptr;
    if (!_previewView || !window || !window->isKeyWindow())
        return;
    // Needed because togglePlay would pause a preview that the user has already started during the
    // delay.
    const bool stopped = _previewMode == 4 ? !(_customPreviewCtrl && _customPreviewCtrl->isPlaying())
                                           : _movieLayer->rate() == 0.0;
    if (stopped)
        togglePlay(this);
}

// Also cancels a start that is still pending, which would otherwise begin to play after the stop.
void QVLibraryModule::stopPreviewPlaying()
{
    abortDelayedPreviewPlaying();
    if (!_previewView)
        return;
    // Toggles only what is playing; toggling a stopped preview would start it.
    if (_previewMode == 4) {
        if (_customPreviewCtrl && _customPreviewCtrl->isPlaying())
            togglePlay(this);
    } else if (_previewMode == 2 && _movieLayer->rate() != 0.0) {
        togglePlay(this);
    }
}

// An id of 0 means that nothing is pending, so calling this repeatedly does no harm.
void QVLibraryModule::abortDelayedPreviewPlaying()
{
    if (_delayedStart == 0)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->cancelPerform(_delayedStart);
    _delayedStart = 0;
}

// The button's state is the source here: image, stored setting and a movie already playing all
// follow it. The next entry picks up the stored setting.
void QVLibraryModule::playAudio(void*)
{
    if (!_previewView)
        return;
    const bool on = _playAudioButton->state() == WGButton::kOnState;
    libraryPreviewShowSoundState(*_playAudioButton);
    setPlayAudio(on);
    _movieLayer->setMuted(!on);
}

// The observer hears from other windows too, so the window is compared with the one that holds the
// library.
void QVLibraryModule::windowDidResignKey(ui::Window* window)
{
    if (window && _libraryView && _libraryView->window() == window)
        stopPreviewPlaying();
}

// Playing stops only when this module itself goes. The library notification is dropped also when
// the supermodule or the window's root module goes, because this module then leaves the screen
// with them.
void QVLibraryModule::moduleViewWillBeRemoved(WGViewModule& module)
{
    if (&module == this)
        stopPreviewPlaying();
    WGWindowController* controller = windowController();
    if (_didModifyToken &&
        (&module == this || &module == supermodule() || (controller && &module == controller->rootModule()))) {
        rt::NotificationCenter::defaultCenter().removeObserver(_didModifyToken);
        // Zeroed so that a further call, for example for the supermodule after this module, does
        // not remove the observer twice.
        _didModifyToken = 0;
    }
    QVLibraryModuleBase::moduleViewWillBeRemoved(module);
}

// Null until makePreviewPane has built the pane; the two accessors below follow the same rule.
QVMovieViewToo* QVLibraryModule::previewMovieView() const
{
    return _previewView ? _movieLayer.get() : nullptr;
}

QVPreviewPlayButtonView* QVLibraryModule::previewPlayButtonView() const
{
    return _previewView ? _playButtonView.get() : nullptr;
}

WGButton* QVLibraryModule::playAudioButton() const
{
    return _previewView ? _playAudioButton.get() : nullptr;
}

// Counts from 1 to 5. A number outside that range, or a missing pane, gives an empty string.
std::string QVLibraryModule::previewLine(int n) const
{
    return _previewView && n >= 1 && n <= 5 ? descriptionFields()[static_cast<std::size_t>(n - 1)]->stringValue() : std::string();
}

// Unlike previewLine, this does not return empty text: a blank line gives nullopt.
std::optional<QVLibraryDescriptionText> QVLibraryModule::previewLineText(int n) const
{
    if (!_previewView || n < 1 || n > 5)
        return std::nullopt;
    const std::optional<QVLibraryDescriptionText>& shown = descriptionFields()[static_cast<std::size_t>(n - 1)]->shown();
    return shown && !shown->text.empty() ? shown : std::nullopt;
}

// Does not cut anything itself. It marks the text for shortening, and the field cuts it when
// drawing, where the width is known. Nullopt passes through and clears the line.
std::optional<QVLibraryDescriptionText> QVLibraryModule::truncatedString(const std::optional<std::string>& text,
                                                                         unsigned style)
{
    if (!text)
        return std::nullopt;
    QVLibraryDescriptionText made;
    made.text = *text;
    // The header's look is the label's in bold.
    made.font = style == 0 ? WGFont::boldSystemFontOfSize(kLibraryPreviewFontSize)
                           : WGFont::systemFontOfSize(kLibraryPreviewFontSize);
    made.alignment = ui::TextAlignment::left;
    made.truncatesInMiddle = true;
    return made;
}

// Leaves the other settings at their defaults, so the message does not use the look of
// truncatedString.
QVLibraryDescriptionText QVLibraryModule::italicizedLabelText(const std::string& text)
{
    QVLibraryDescriptionText made;
    made.text = text;
    made.font = WGFont::italicSystemFontOfSize(kLibraryPreviewFontSize);
    return made;
}

// Keeps as many characters as fit, half from each end, the odd one from the tail. If every
// character and the ellipsis are 1 wide, "abcdefghij" in a width of 6 keeps 5: head 2, tail 3,
// giving "ab…hij". In a width too small even for the ellipsis, the ellipsis is still returned.
std::string QVLibraryModule::truncatedInMiddle(const std::string& text, double width,
                                               const std::function<double(const std::string&)>& widthOf)
{
    if (widthOf(text) <= width)
        return text;
    // The characters' starts (UTF-8 lead bytes), so that cuts never split one.
    std::vector<std::size_t> starts;
    // Bytes of the form 10xxxxxx continue a character and are skipped: "é", stored as C3 A9, adds
    // one start and not two.
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    const std::size_t count = starts.size();
    auto shortened = [&](std::size_t kept) {
        const std::size_t head = kept / 2, tail = kept - head;
        const std::size_t headEnd = head < count ? starts[head] : text.size();
        // With no tail, starts[count] would lie past the end, so that case takes the end of the
        // text.
        const std::size_t tailStart = tail == 0 ? text.size() : starts[count - tail];
        return text.substr(0, headEnd) + "\xE2\x80\xA6" + text.substr(tailStart);
    };
    // The most characters that still fit (none: the ellipsis alone).
    std::size_t low = 0, high = count == 0 ? 0 : count - 1;
    // Binary search over the number kept, which assumes that more characters are never narrower.
    // The upper limit is count - 1 because the whole text is already known not to fit. Rounding
    // mid up makes low = mid advance, so the loop ends.
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (widthOf(shortened(mid)) <= width)
            low = mid;
        else
            high = mid - 1;
    }
    return shortened(low);
}

// Breaks at spaces and leaves the cutting to the last line or to an overlong word. At 1 per
// character, "aaa bbb ccc" in a width of 7 and 2 lines gives "aaa bbb" and "ccc".
std::vector<std::string> QVLibraryModule::wrappedInLines(const std::string& text, double width, int lines,
                                                         const std::function<double(const std::string&)>& widthOf)
{
    if (lines <= 1 || widthOf(text) <= width)
        return {truncatedInMiddle(text, width, widthOf)};
    std::vector<std::string> shown;
    std::size_t at = 0;
    while (at < text.size() && at < std::string::npos) {
        // Drops the spaces at a break, so the next line does not start indented.
        while (at < text.size() && text[at] == ' ')
            ++at;
        const std::string rest = text.substr(at);
        // The last permitted line takes all the remaining text and is shortened in the middle, so
        // the end of the text stays visible.
        if (static_cast<int>(shown.size()) == lines - 1 || widthOf(rest) <= width) {
            shown.push_back(truncatedInMiddle(rest, width, widthOf));
            break;
        }
        // The most whole words that fit; a first word too wide for a line
        // is cut in the middle on a line of its own.
        std::size_t end = std::string::npos;
        // Tries each space in turn and remembers the last one whose prefix fits. The rest as a
        // whole needs no test, since it was found too wide above.
        for (std::size_t space = rest.find(' '); space != std::string::npos; space = rest.find(' ', space + 1)) {
            if (widthOf(rest.substr(0, space)) > width)
                break;
            end = space;
        }
        if (end == std::string::npos) {
            // Without a space, find returns npos and the minimum turns that into the whole rest.
            // Leading spaces are already skipped, so the word is not empty and the loop moves on.
            const std::size_t word = std::min(rest.find(' '), rest.size());
            shown.push_back(truncatedInMiddle(rest.substr(0, word), width, widthOf));
            at += word;
        } else {
            shown.push_back(rest.substr(0, end));
            at += end;
        }
    }
    return shown;
}

int QVLibraryModule::previewLineSpan(int n) const
{
    const std::array<QVLibraryDescriptionField*, 5> lines = descriptionFields();
    if (n < 1 || n > 5 || !lines[0])
        return 0;
    int span = 1;
    if (n > 1)
        while (n - 1 + span < 5 && lines[static_cast<std::size_t>(n - 1 + span)]->isEmpty())
            ++span;
    return span;
}

bool QVLibraryModule::previewShowsImage() const
{
    return _previewView && _previewShowsImage;
}

// Several selected entries have their own message, so the size of the selection is asked when
// there is no single entry to preview.
void QVLibraryModule::previewDidChange()
{
    QVLibraryEntry* entry = getPreviewedEntry();
    if (entry)
        showEntryPreview(entry);
    else
        showEntryPreview(nullptr, getSelectedEntries().size() > 1);
}

// Cuts every link from the pane's parts back to this module. Their callbacks hold a plain this
// pointer, so one left in place could be called after the module is gone.
void QVLibraryModule::tearDownPreview()
{
    abortDelayedPreviewPlaying();
    if (_playTimer) {
        _playTimer->invalidate();
        _playTimer.reset();
    }
    if (_resignKeyToken != 0)
        rt::NotificationCenter::defaultCenter().removeObserver(_resignKeyToken);
    // Zero lets makePreviewPane register the observer again and keeps a second call here from
    // removing it twice.
    _resignKeyToken = 0;
    if (_previewView) {
        // The pane may outlive the module inside a view tree.
        _previewView->setLayout(nullptr);
        _movieLayer->setRateObserver(nullptr);
        _movieLayer->setClip(nullptr);
        _playAudioButton->setAction(nullptr);
        _playButtonView->setOwner(nullptr);
        setCustomPreviewView(nullptr);
    }
    // Stopped after its view has left the pane, and before the reference is dropped.
    if (_customPreviewCtrl)
        _customPreviewCtrl->stopPlaying();
    _customPreviewCtrl.reset();
    _playerLayer.reset();
    _isObservingPlayer = false;
}

// Builds the pane back to front: later subviews lie above earlier ones, so the play button covers
// the pictures and the sound switch covers the play button. A callback added here that captures
// this must also be undone in tearDownPreview.
std::shared_ptr<QVPreviewBackgroundView> QVLibraryModule::makePreviewPane()
{
    auto pane = std::make_shared<QVPreviewBackgroundView>([this] { layoutPreviewPane(); });
    _previewView = pane;
    _backgroundView = std::make_shared<WGImageView>();
    pane->addSubview(_backgroundView);
    // Stays hidden; layoutPreviewPane uses its frame to place the movie.
    _dummyImageView = std::make_shared<WGImageView>();
    _dummyImageView->setHidden(true);
    pane->addSubview(_dummyImageView);
    _imagePreview = std::make_shared<WGImageView>();
    pane->addSubview(_imagePreview);
    _movieLayer = std::make_shared<QVMovieViewToo>();
    // The movie only shows: clicks reach the play button.
    _movieLayer->setUserInteractionEnabled(false);
    _movieLayer->setHidden(true);
    pane->addSubview(_movieLayer);
    _customPreviewCtrlLayer.reset();
    _selectedObjPrevLayer.reset();
    _playButtonView = std::make_shared<QVPreviewPlayButtonView>();
    _playButtonView->setOwner(this);
    pane->addSubview(_playButtonView);
    _playAudioButton = std::make_shared<WGButton>();
    _playAudioButton->setButtonType(WGButton::Type::toggle);
    _playAudioButton->setBordered(false);
    _playAudioButton->setHidden(true);
    pane->addSubview(_playAudioButton);
    _previewSmallIcon = std::make_shared<WGImageView>();
    pane->addSubview(_previewSmallIcon);
    _previewBackground = std::make_shared<QVSelectedObjectPreview>();
    _previewBackground->setHidden(true);
    pane->addSubview(_previewBackground);
    // The loop sets the members through their addresses. The fields are created together, which is
    // why previewLineSpan tests just the first.
    for (auto* line : {&_desciption1TextField, &_desciption2TextField, &_desciption3TextField, &_desciption4TextField,
                       &_desciption5TextField}) {
        *line = std::make_shared<QVLibraryDescriptionField>();
        (*line)->setEditable(false);
        (*line)->setAlignment(ui::TextAlignment::left);
        pane->addSubview(*line);
    }
    _previewShowsImage = false;

    // State and image are set before the action is attached, so filling in the stored setting
    // cannot count as a click.
    _playAudioButton->setState(playAudio() ? WGButton::kOnState : WGButton::kOffState);
    libraryPreviewShowSoundState(*_playAudioButton);
    _playAudioButton->setAction([this](WGButton& sender) { playAudio(&sender); });
    // The movie says when it stops by itself (its end): the play symbol.
    _movieLayer->setRateObserver([this](QVPreviewPlayer& player) {
        // A plain movie may reset the symbol at any time, a player only after its first play.
        if (player.rate() == 0.0 && (!_playerLayer || _isObservingPlayer))
            if (QVPreviewPlayButtonView* button = previewPlayButtonView())
                button->setShowPauseButton(false);
    });
    // The token guards against a second registration when the pane is built again.
    if (_resignKeyToken == 0)
        _resignKeyToken = rt::NotificationCenter::defaultCenter().addObserver(
            ui::Window::kDidResignKey, nullptr, [this](const rt::Notification& note) {
                windowDidResignKey(static_cast<ui::Window*>(note.object));
            });
    return pane;
}

std::array<QVLibraryDescriptionField*, 5> QVLibraryModule::descriptionFields() const
{
    return {_desciption1TextField.get(), _desciption2TextField.get(), _desciption3TextField.get(),
            _desciption4TextField.get(), _desciption5TextField.get()};
}

// Runs from the pane's layout callback and after each change of text, because the line spans
// depend on the contents.
void QVLibraryModule::layoutPreviewPane()
{
    if (!_previewView)
        return;
    const ui::Rect b = _previewView->bounds();
    _backgroundView->setFrame(b);
    // The picture shrinks only in height: a pane 80 high leaves 80 - 12 = 68, and a very low pane
    // leaves 0 rather than a negative value.
    const ui::Rect picture(6, 6, kLibraryPreviewImage,
                           std::max(0.0, std::min(kLibraryPreviewImage, b.height() - 12)));
    _dummyImageView->setFrame(picture);
    _imagePreview->setFrame(picture);
    _previewBackground->setFrame(picture);
    _movieLayer->setFrame(_dummyImageView->frame());
    _playButtonView->setFrame(picture);
    if (_customPreviewCtrlLayer)
        _customPreviewCtrlLayer->setFrame(_imagePreview->frame());
    // Sits in the picture's far corner. At full size the picture ends at 102 both ways, so the
    // switch starts at 86, 86.
    _playAudioButton->setFrame(ui::Rect(picture.maxX() - kLibraryPreviewSwitch, picture.maxY() - kLibraryPreviewSwitch,
                                        kLibraryPreviewSwitch, kLibraryPreviewSwitch));
    const double x = 6 + kLibraryPreviewImage + 8;
    _previewSmallIcon->setFrame(ui::Rect(x, 8, 16, 16));
    const std::array<QVLibraryDescriptionField*, 5> lines = descriptionFields();
    // A description line takes the room of the empty lines below it.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double lx = i == 0 ? x + 20 : x;
        const int span = previewLineSpan(static_cast<int>(i) + 1);
        // Count and frame height must change together, since the field divides its height by the
        // count when drawing.
        lines[i]->setLineCount(span);
        lines[i]->setFrame(ui::Rect(lx, 8 + kLibraryPreviewLine * static_cast<double>(i),
                                    std::max(0.0, b.width() - lx - 6), kLibraryPreviewLine * span));
    }
}

// Takes out the old view and puts in the new one; null only takes out. The member shares
// ownership, so the view survives being moved between superviews.
void QVLibraryModule::setCustomPreviewView(std::shared_ptr<ui::View> view)
{
    if (_customPreviewCtrlLayer)
        _customPreviewCtrlLayer->removeFromSuperview();
    _customPreviewCtrlLayer = std::move(view);
    if (!_customPreviewCtrlLayer || !_previewView)
        return;
    // Directly below the play button, the sound switch over both; the
    // view takes the image preview's frame.
    _customPreviewCtrlLayer->removeFromSuperview();
    // Removing and adding again is what restores the stacking order; the new view alone would end
    // up on top and hide both buttons.
    _playButtonView->removeFromSuperview();
    _previewView->addSubview(_customPreviewCtrlLayer);
    _previewView->addSubview(_playButtonView);
    _playAudioButton->removeFromSuperview();
    _previewView->addSubview(_playAudioButton);
    // Takes the current frame at once, so the view has the right size before the next layout.
    _customPreviewCtrlLayer->setFrame(_imagePreview->frame());
}

// --- The description panel ----------------------------------------------------------------------

void QVLibraryModule::showDescriptionLines(QVLibraryEntry* entry)
{
    // The layout must follow the texts: which lines are empty decides how far each line reaches.
    if (!_previewView || !entry)
        return;
    // Line 1 in the header's look, lines 2 to 5 in the label's.
    _desciption1TextField->show(truncatedString(entry->getDescriptionLine1(), 0));
    _desciption2TextField->show(truncatedString(entry->getDescriptionLine2(), 1));
    _desciption3TextField->show(truncatedString(entry->getDescriptionLine3(), 1));
    _desciption4TextField->show(truncatedString(entry->getDescriptionLine4(), 1));
    _desciption5TextField->show(truncatedString(entry->getDescriptionLine5(), 1));
    layoutPreviewPane();
    _previewView->setNeedsDisplay();
}

// Builds the panel on the first call and keeps it for later ones. It fails only when there is no
// application object.
bool QVLibraryModule::loadDescriptionPanel()
{
    if (_editDescriptionPanel)
        return true;
    ui::Application* app = ui::Application::shared();
    if (!app)
        return false;
    auto content = std::make_shared<ui::View>(ui::Rect(0, 0, 360, 150));
    _descriptionTextField = std::make_shared<WGTextField>(ui::Rect(16, 16, 328, 78));
    auto ok = std::make_shared<WGButton>(ui::Rect(256, 108, 88, 28));
    ok->setTitle(QVLocalizedString(KWString("Library Description OK")).toUTF8());
    auto cancel = std::make_shared<WGButton>(ui::Rect(160, 108, 88, 28));
    cancel->setTitle(QVLocalizedString(KWString("Library Description Cancel")).toUTF8());
    // Both buttons end the same modal run; OK stores the text first and then goes through the
    // cancel path.
    ok->setAction([this](WGButton&) { descriptionPanelOK(); });
    cancel->setAction([this](WGButton&) { descriptionPanelCancel(); });
    content->addSubview(_descriptionTextField);
    content->addSubview(cancel);
    content->addSubview(ok);
    // A dialog's panel: it takes the keyboard when it opens.
    _editDescriptionPanel = std::make_unique<WGPanel>(*app, ui::Rect(240, 240, 360, 150), ui::kTitledWindowMask);
    _editDescriptionPanel->setContentView(content);
    // Closing the panel's window cancels.
    _editDescriptionPanel->willClose = [this] { descriptionPanelCancel(); };
    return true;
}

// The menu item must carry a library entry: the cast is not checked at run time.
void QVLibraryModule::editDescription(ui::MenuItem* item)
{
    if (item)
        openDescriptionPanel(static_cast<QVLibraryEntry*>(item->representedObject()));
}

// Blocks until the panel is closed. _descriptionEntry is set only for that time, which is how the
// OK action knows the entry to change.
void QVLibraryModule::openDescriptionPanel(QVLibraryEntry* entry)
{
    if (!entry)
        return;
    if (!loadDescriptionPanel()) {
        rt::Log::error("Unable to load QVLibraryDescriptionPanel nib");
        return;
    }
    _editDescriptionPanel->setTitle(entry->getDisplayName());
    _descriptionTextField->setStringValue(entry->getDescription());
    _descriptionEntry = entry;
    _editDescriptionPanel->makeFirstResponder(_descriptionTextField.get());
    // The flag passed here is what descriptionPanelCancel tests before it stops a modal run.
    QVRunModalWindow(_editDescriptionPanel.get(), _descriptionRunning);
    _descriptionEntry = nullptr;
    if (_editDescriptionPanel)
        _editDescriptionPanel->orderOut();
}

void QVLibraryModule::descriptionPanelOK()
{
    // A local copy, so the last step still has the entry whatever happens to the member once the
    // modal run is stopped.
    QVLibraryEntry* entry = _descriptionEntry;
    if (!entry || !_descriptionTextField)
        return;
    const std::string text = QVEndFieldEditing(*_descriptionTextField);
    // The second argument decides whether the text is written out: true here, false for the twin
    // entry below.
    entry->setDescription(text, true);
    // The same entry in this module's own tree takes the text without a
    // second write.
    if (const std::optional<std::string> place = entry->getAbsolutePath(false, 0); place && getRootEntry())
        if (QVLibraryEntry* same = getRootEntry()->findDescendant(*place, false, 0); same && same != entry)
            same->setDescription(text, false);
    descriptionPanelCancel();
    // Refreshes the pane at once, since the description may be among the lines shown.
    showDescriptionLines(entry);
}

// Shared ending for OK, Cancel and closing the window. It only stops the modal run; hiding the
// panel is left to openDescriptionPanel. The guard keeps a close outside that run from stopping
// some other modal loop.
void QVLibraryModule::descriptionPanelCancel()
{
    if (!_descriptionRunning)
        return;
    if (rt::MainLoop* loop = rt::MainLoop::main())
        loop->stopModal(0);
}

// --- The music columns ------------------------------------------------------------------------------

void QVLibraryModule::showTunevaultColumns()
{
    // The list shows its size and duration columns anyway; only the artist
    // and album come and go.
    if (!_outlineView || !_artistColumn || _outlineView->tableColumnWithIdentifier(_artistColumn->identifier()))
        return;
    // Size and duration are listed too in case they are missing; a column already in the list is
    // not added twice.
    for (const std::shared_ptr<WGTableColumn>& column : {_artistColumn, _albumColumn, _durationColumn, _sizeColumn})
        if (column && !_outlineView->tableColumnWithIdentifier(column->identifier()))
            _outlineView->addTableColumn(column);
    // Gives the name column back the width that hideTunevaultColumns stored.
    if (WGTableColumn* name = _outlineView->tableColumnWithIdentifier("Name"))
        name->setWidth(_TunevaultNameColumnWidth);
}

// Call this after the view filter changes: either of its two include types is enough to bring up
// the music columns.
void QVLibraryModule::updateTunevaultColumns()
{
    const QVLibraryEntryFilter& filter = getViewFilter();
    if (filter.getIncludeType1() == kMusicItemType || filter.getIncludeType2() == kMusicItemType)
        showTunevaultColumns();
    else
        hideTunevaultColumns();
}

// The artist column serves as the sign that the music columns are showing, as it does when they
// are added.
void QVLibraryModule::hideTunevaultColumns()
{
    if (_outlineView && _artistColumn && _outlineView->tableColumnWithIdentifier(_artistColumn->identifier())) {
        // Size and duration stay, since the list shows them anyway. Comparing the column object
        // itself avoids removing another column with the same identifier.
        for (const std::shared_ptr<WGTableColumn>& column : {_artistColumn, _albumColumn})
            if (column && _outlineView->tableColumnWithIdentifier(column->identifier()) == column.get())
                _outlineView->removeTableColumn(column.get());
        // The width must be stored before sizeToFit, which may change it.
        if (WGTableColumn* name = _outlineView->tableColumnWithIdentifier("Name"))
            _TunevaultNameColumnWidth = name->width();
        _outlineView->sizeToFit();
    }
    // Runs even when no column was removed. The list must not stay sorted by artist or album once
    // those columns are gone, so it returns to ascending order by name.
    setSortIsDescending(false);
    setSortColumn("Name");
    sortList();
}
