/*
 * Puts up Qt dialogs for the runtime's requests: alerts, choices, questions, file and print
 * panels, a number field and a colour panel. Most requests build a dialog on the stack over the
 * active window, run its event loop with exec() and turn the outcome into a runtime result, so
 * they return only after the user has answered. The colour panel differs: its modeless dialog is
 * made on first use, kept, and reports through the base class's colour panel methods while the
 * program runs on. A flag keeps colours set by the program from being reported as the user's, and
 * an application-wide event filter brackets each mouse drag in it as one continuous change.
 */
#include <ui-qt/QtInteraction.h>

#include <runtime/DocumentController.h>

#include <QtCore/QDir>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPageLayout>
#include <QtGui/QPalette>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace ui::qt {

namespace qtinteraction {

// Has no default label, so a compiler that checks enum switches can point out a new style; a value
// matching no case gets the warning icon.
QMessageBox::Icon iconOf(rt::Alert::Style style)
{
    switch (style) {
    case rt::Alert::Style::critical: return QMessageBox::Critical;
    case rt::Alert::Style::informational: return QMessageBox::Information;
    case rt::Alert::Style::warning: break;
    }
    return QMessageBox::Warning;
}

/// Runs the alert; answers its button (kAlertFirstButton for the first) and
/// leaves the check box's state in checked.
int run(const rt::Alert& alert, bool* checked)
{
    QMessageBox box(QApplication::activeWindow());
    box.setIcon(iconOf(alert.style));
    // Without a title the message becomes the headline, so the box is not left without one.
    box.setWindowTitle(QString::fromStdString(alert.title.empty() ? alert.message : alert.title));
    box.setText(QString::fromStdString(alert.title.empty() ? alert.message : alert.title));
    // The headline's text is not repeated below it. Title "Delete", message "Sure?" and
    // informative text "No undo" give the headline "Delete" over "Sure?", a blank line and "No
    // undo"; without the title, "Sure?" is the headline and "No undo" stands alone below.
    std::string informative = alert.title.empty() ? alert.informativeText : alert.message;
    if (!alert.title.empty() && !alert.informativeText.empty())
        informative += (informative.empty() ? "" : "\n\n") + alert.informativeText;
    box.setInformativeText(QString::fromStdString(informative));
    std::vector<std::string> titles = alert.buttons;
    // At least one button must exist: buttons.front() below needs it.
    if (titles.empty())
        titles.push_back("OK");
    std::vector<QPushButton*> buttons;
    // Giving all buttons the same role keeps Qt from reordering them by role for the platform, so
    // they keep the order of alert.buttons that the answer is counted in.
    for (const std::string& title : titles)
        buttons.push_back(box.addButton(QString::fromStdString(title), QMessageBox::ActionRole));
    box.setDefaultButton(buttons.front());
    QCheckBox* check = nullptr;
    // A caller that passes no pointer, or an alert without a check box title, gets no check box,
    // and then *checked is left as it was.
    if (checked && !alert.checkBoxTitle.empty()) {
        check = new QCheckBox(QString::fromStdString(alert.checkBoxTitle));
        check->setChecked(*checked);
        // The box takes ownership of the check box, which therefore stays readable after exec()
        // for as long as the box lives.
        box.setCheckBox(check);
    }
    box.exec();
    if (check)
        *checked = check->isChecked();
    // Buttons are told apart by pointer, so two with the same title still give different answers:
    // the second one returns kAlertFirstButton + 1.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return rt::kAlertFirstButton + static_cast<int>(i);
    // Closed without a button (Escape): the last button, where Cancel sits
    // when there is one, else the first.
    return rt::kAlertFirstButton + static_cast<int>(buttons.size() > 1 ? buttons.size() - 1 : 0);
}

} // namespace qtinteraction

// The null pointer leaves out the check box even if the alert has a title for one.
int QtInteraction::runAlert(const rt::Alert& alert) { return qtinteraction::run(alert, nullptr); }

// Answers an index into choice.items, or nothing when the list is empty or the dialog is rejected.
std::optional<std::size_t> QtInteraction::runChoice(const rt::Choice& choice)
{
    if (choice.items.empty())
        return std::nullopt;
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(QString::fromStdString(choice.title));
    dialog.setLabelText(QString::fromStdString(choice.message.empty() ? choice.title : choice.message));
    // Shows the items in a QListView, which the row lookup below depends on; a combo box would
    // offer only the title.
    dialog.setOption(QInputDialog::UseListViewForComboBoxItems, true);
    QStringList items;
    for (const std::string& item : choice.items)
        items << QString::fromStdString(item);
    dialog.setComboBoxItems(items);
    dialog.setComboBoxEditable(false);
    // An index beyond the list falls back to the first row: 5 with three items selects row 0.
    const std::size_t first = choice.selectedIndex < choice.items.size() ? choice.selectedIndex : 0;
    dialog.setTextValue(items[static_cast<int>(first)]);
    // Items may share a title (a layer group's name stands twice): the
    // answer is the row chosen in the list, not the title.
    auto* list = dialog.findChild<QListView*>();
    if (list)
        list->setCurrentIndex(list->model()->index(static_cast<int>(first), 0));
    // Choices can nest, since exec() handles events that may open another one. The outer dialog is
    // remembered and put back afterwards, so endChoice() acts on the innermost choice and the
    // member does not keep pointing at a dialog whose stack frame is gone.
    QDialog* const outer = std::exchange(_choiceShown, &dialog);
    const int result = dialog.exec();
    _choiceShown = outer;
    if (result != QDialog::Accepted)
        return std::nullopt;
    if (list && list->currentIndex().isValid())
        return static_cast<std::size_t>(list->currentIndex().row());
    // Used only when there is no current row to read; among equal titles this finds the first.
    const int at = items.indexOf(dialog.textValue());
    return at < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(at));
}

// Ends the choice from code that runs inside its event loop. The dialog is only told to close
// here; runChoice() then wakes from exec() and works out the answer. Without a choice on screen
// nothing happens.
void QtInteraction::endChoice(bool accepted)
{
    if (!_choiceShown)
        return;
    if (accepted)
        _choiceShown->accept();
    else
        _choiceShown->reject();
}

int QtInteraction::runModalQuestion(const rt::Question& question)
{
    static const char* const kDefaultTitles[] = {"Cancel", "No", "Yes"};
    // Parallel to kDefaultTitles and to question.buttons: position 0 cancels, 1 is the second
    // choice, 2 the third.
    static const int kAnswers[] = {rt::kQuestionCancel, rt::kQuestionSecondChoice, rt::kQuestionThirdChoice};
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("modalQuestion"));
    dialog.setWindowTitle(QString::fromStdString(question.question));
    dialog.setModal(true);
    if (question.backgroundColor) {
        const std::array<double, 4>& c = *question.backgroundColor;
        // The four numbers are red, green, blue and alpha. A grey of 0.2, 0.2, 0.2 has lightness
        // 0.2, below the limit of 0.5, so the labels turn white.
        const QColor background = QColor::fromRgbF(static_cast<float>(c[0]), static_cast<float>(c[1]),
                                                   static_cast<float>(c[2]), static_cast<float>(c[3]));
        QPalette palette = dialog.palette();
        palette.setColor(QPalette::Window, background);
        // The texts stay readable on a dark background.
        if (background.lightnessF() < 0.5)
            palette.setColor(QPalette::WindowText, QColor(Qt::white));
        dialog.setPalette(palette);
        // Has the dialog paint its background from the palette's Window colour just set.
        dialog.setAutoFillBackground(true);
    }
    auto* column = new QVBoxLayout(&dialog);
    auto* questionField = new QLabel(QString::fromStdString(question.question), &dialog);
    questionField->setObjectName(QStringLiteral("question"));
    QFont bold = questionField->font();
    bold.setBold(true);
    questionField->setFont(bold);
    questionField->setWordWrap(true);
    column->addWidget(questionField);
    auto* messageField = new QLabel(QString::fromStdString(question.message), &dialog);
    messageField->setObjectName(QStringLiteral("message"));
    messageField->setWordWrap(true);
    column->addWidget(messageField);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The buttons' handlers write to this local by reference, which holds because they can run
    // only while exec() below keeps this frame alive.
    int answer = rt::kQuestionCancel;
    for (std::size_t i = 0; i < 3; ++i) {
        // A missing title and an empty one both take the default: buttons of "" and "Keep" give
        // Cancel, Keep, Yes. The conditional yields a temporary string, whose life the reference
        // extends to the end of the loop body.
        const std::string& given = i < question.buttons.size() ? question.buttons[i] : std::string();
        auto* button = new QPushButton(QString::fromStdString(given.empty() ? kDefaultTitles[i] : given), &dialog);
        button->setObjectName(QString::fromLatin1(i == 0 ? "cancel" : i == 1 ? "secondChoice" : "thirdChoice"));
        // A push button in a dialog is auto-default otherwise and would become the default when it
        // gets the focus; switched off, Return stays with the third choice.
        button->setAutoDefault(false);
        button->setDefault(i == 2);
        const int value = kAnswers[i];
        // The value is captured by copy because it ends with each pass of the loop. The dialog's
        // result code is not looked at; the answer travels in the variable alone.
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &answer, value] {
            answer = value;
            dialog.done(QDialog::Accepted);
        });
        row->addWidget(button);
    }
    column->addLayout(row);
    // Escape and the close box reject the dialog: the answer stays cancel.
    dialog.exec();
    return answer;
}

// The flag goes in as the check box's first state and comes back as the user left it, whichever
// button was pressed.
int QtInteraction::runAlertWithCheckBox(const rt::Alert& alert, bool& checked)
{
    return qtinteraction::run(alert, &checked);
}

rt::SavePanelResult QtInteraction::runSavePanel(const rt::SavePanel& panel)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(panel.title));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!panel.directory.empty())
        dialog.setDirectory(QString::fromStdString(panel.directory));
    if (!panel.nameFieldValue.empty())
        dialog.selectFile(QString::fromStdString(panel.nameFieldValue));
    // The allowed types are extensions or type identifiers ("com.plexa.project"),
    // which stand for the extensions the document types declare for them. A
    // name typed without one takes the first, as the panel's own suffix.
    QStringList filters;
    // A dot marks a type identifier, to be looked up; a type without one is itself the extension.
    for (const std::string& type : panel.allowedFileTypes) {
        std::vector<std::string> extensions;
        if (type.find('.') == std::string::npos)
            extensions.push_back(type);
        else
            extensions = rt::DocumentController::shared().fileExtensionsFromType(type);
        // Empty extensions, ones with a dot inside and repeats are dropped, so two types that
        // share an extension give one pattern.
        for (const std::string& extension : extensions)
            if (!extension.empty() && extension.find('.') == std::string::npos &&
                !filters.contains(QString::fromStdString("*." + extension)))
                filters << QString::fromStdString("*." + extension);
    }
    if (!filters.isEmpty()) {
        dialog.setNameFilter(filters.join(' '));
        // Skips the two characters "*.", so that "*.png" gives the suffix "png".
        dialog.setDefaultSuffix(filters.front().mid(2));
    }
    // The collect-media accessory under the panel's own controls: its pop-up,
    // its check box and its two lines, redrawn from the document's state
    // after every choice and every folder the user moves to.
    unsigned collectMethod = panel.collectMethod;
    // Like the method above, starts from the panel's value, so the result carries both back
    // unchanged when no accessory is shown.
    bool includeUnused = panel.includeUnused;
    // True while refresh writes to the widgets, so that the handlers don't take those changes for
    // the user's.
    bool refreshing = false;
    std::function<void()> refresh;
    if (panel.showsCollectMedia && panel.accessory) {
        // Only Qt's own dialog is built from widgets with a layout the accessory can be added to;
        // this must be set before the layout is asked for below.
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        auto* box = new QWidget(&dialog);
        box->setObjectName(QStringLiteral("collectMediaAccessory"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 6, 0, 0);
        auto* method = new QComboBox(box);
        method->setObjectName(QStringLiteral("collectMethod"));
        auto* unused = new QCheckBox(box);
        unused->setObjectName(QStringLiteral("includeUnused"));
        auto* first = new QLabel(box);
        first->setObjectName(QStringLiteral("collectDescription1"));
        auto* second = new QLabel(box);
        second->setObjectName(QStringLiteral("collectDescription2"));
        for (QLabel* line : {first, second})
            line->setWordWrap(true);
        auto* choices = new QHBoxLayout;
        choices->addWidget(method);
        choices->addWidget(unused);
        choices->addStretch(1);
        column->addLayout(choices);
        column->addWidget(first);
        column->addWidget(second);
        // The widget pointers are copied, while the panel and the locals are held by reference and
        // must outlive the dialog's event loop, which they do in this function.
        refresh = [&panel, &refreshing, &collectMethod, &includeUnused, method, unused, first, second] {
            const rt::SavePanel::Accessory shown = panel.accessory();
            refreshing = true;
            // The list is rebuilt only when the number of items changes, so accessory() has to
            // keep the titles the same for a given count.
            if (method->count() != static_cast<int>(shown.collectItems.size())) {
                method->clear();
                for (const std::string& item : shown.collectItems)
                    method->addItem(QString::fromStdString(item));
            }
            method->setCurrentIndex(static_cast<int>(shown.collectMethod));
            unused->setText(QString::fromStdString(shown.includeUnusedTitle));
            unused->setChecked(shown.includeUnused);
            unused->setEnabled(shown.includeUnusedEnabled);
            first->setText(QString::fromStdString(shown.description1));
            second->setText(QString::fromStdString(shown.description2));
            // The result takes what the document reports, not what was clicked, so a choice the
            // document turned down or adjusted is returned as it stands there.
            collectMethod = shown.collectMethod;
            includeUnused = shown.includeUnused;
            refreshing = false;
        };
        refresh();
        // The document is told first and read back second; in the other order refresh would put
        // the old choice back on screen.
        QObject::connect(method, qOverload<int>(&QComboBox::activated), box, [&panel, &refresh, &refreshing](int item) {
            if (refreshing || item < 0)
                return;
            if (panel.didSelectCollectMethod)
                panel.didSelectCollectMethod(static_cast<unsigned>(item));
            refresh();
        });
        // The clicked signal comes from the user only, unlike toggled, which setChecked() in
        // refresh would also raise.
        QObject::connect(unused, &QCheckBox::clicked, box, [&panel, &refresh, &refreshing](bool checked) {
            if (refreshing)
                return;
            if (panel.didSetIncludeUnused)
                panel.didSetIncludeUnused(checked);
            refresh();
        });
        QObject::connect(&dialog, &QFileDialog::directoryEntered, box, [&panel, &refresh](const QString& folder) {
            if (panel.didChangeToDirectory)
                panel.didChangeToDirectory(QDir::cleanPath(folder).toStdString());
            refresh();
        });
        // Adds the accessory as a new last row across all columns of the file dialog's grid.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dialog.layout())
            dialog.layout()->addWidget(box);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return rt::SavePanelResult::cancelled();
    rt::SavePanelResult result;
    result.ok = true;
    result.path = QDir::cleanPath(dialog.selectedFiles().front()).toStdString();
    // Passed through as given, since this dialog has no field for tags.
    result.tagNames = panel.tagNames;
    result.collectMethod = collectMethod;
    result.includeUnused = includeUnused;
    return result;
}

// Prints the picture on one page, to a printer or a PDF file. Answers false if the PNG can't be
// decoded, a size is not positive, the user cancels, there is no room to place it or painting
// can't begin.
bool QtInteraction::runPrintOperation(const rt::PrintPicture& picture)
{
    QImage image;
    // Written as "not greater than zero" so that a NaN size is refused too.
    if (!image.loadFromData(picture.png.data(), static_cast<int>(picture.png.size()), "PNG") ||
        !(picture.width > 0) || !(picture.height > 0))
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(picture.jobName));
    // Puts the painter's origin at the paper's corner, not the printable area's, so the
    // placement's x and y count from the edge of the sheet.
    printer.setFullPage(true);
    printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    if (!picture.outputFile.empty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(picture.outputFile));
    }
    if (picture.showsPrintPanel) {
        QPrintDialog dialog(&printer, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return false;
    }
    // The printable area in points, the picture placed on it, then drawn in
    // the printer's own units.
    const QRectF area = printer.pageLayout().paintRect(QPageLayout::Point);
    const QRectF paper = printer.pageLayout().fullRect(QPageLayout::Point);
    // Falls back to the whole sheet if the printable area is empty.
    const QRectF page = area.width() > 0 && area.height() > 0 ? area : paper;
    const rt::PrintPlacement placed =
        rt::placePrintPicture(picture.width, picture.height, page.x(), page.y(), page.width(), page.height());
    if (!(placed.width > 0))
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // A point is 1/72 inch. At 600 dots per inch a point is about 8.33 units, so a picture 144
    // points wide covers 1200.
    const double unitsPerPoint = printer.resolution() / 72.0;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(placed.x * unitsPerPoint, placed.y * unitsPerPoint, placed.width * unitsPerPoint,
                             placed.height * unitsPerPoint),
                      image);
    return painter.end();
}

rt::OpenPanelResult QtInteraction::runOpenPanel(const rt::OpenPanel& panel)
{
    QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(panel.title));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Folders are picked only when files are not allowed; with both allowed the dialog asks for
    // files. Multiple selection counts for files alone.
    const bool folders = panel.canChooseDirectories && !panel.canChooseFiles;
    dialog.setFileMode(folders ? QFileDialog::Directory
                               : panel.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                               : QFileDialog::ExistingFile);
    if (!panel.message.empty())
        dialog.setLabelText(QFileDialog::LookIn, QString::fromStdString(panel.message));
    if (!panel.directory.empty())
        dialog.setDirectory(QString::fromStdString(panel.directory));
    QStringList filters;
    // Only bare extensions can be name patterns; types with a dot or a slash are left out, and if
    // nothing remains no file is filtered.
    for (const std::string& type : panel.allowedFileTypes)
        if (!type.empty() && type.find('.') == std::string::npos && type.find('/') == std::string::npos)
            filters << QString::fromStdString("*." + type);
    if (!filters.isEmpty())
        dialog.setNameFilter(filters.join(' '));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return rt::OpenPanelResult::cancelled();
    rt::OpenPanelResult result;
    for (const QString& file : dialog.selectedFiles()) {
        const std::string path = QDir::cleanPath(file).toStdString();
        // The filter is a view: a typed name of another kind is not taken.
        if (!filters.isEmpty() && !folders) {
            // A dot counts only in the last part of the path: "/a.b/file" has its last dot before
            // the last slash and so no extension, while "/a/x.tar.gz" gives "gz".
            const std::size_t dot = path.find_last_of('.');
            const std::size_t slash = path.find_last_of('/');
            const std::string extension =
                dot == std::string::npos || (slash != std::string::npos && dot < slash) ? "" : path.substr(dot + 1);
            bool allowed = false;
            for (const std::string& type : panel.allowedFileTypes)
                allowed = allowed || type == extension;
            if (!allowed)
                continue;
        }
        result.paths.push_back(path);
    }
    // If every chosen file was dropped above, the caller gets a result that is not ok, with no
    // paths.
    result.ok = !result.paths.empty();
    return result;
}

void QtInteraction::beep() { QApplication::beep(); }

namespace qtinteraction {

/// Watches the colour dialog's widgets: a press in it opens a continuous
/// change, its release ends it; the dialog's closing ends the panel.
class ColorDialogWatch final : public QObject {
public:
    // As a child of the dialog the watch is deleted along with it.
    ColorDialogWatch(QColorDialog* dialog, rt::Interaction* interaction)
        : QObject(dialog), _dialog(dialog), _interaction(interaction)
    {
    }

    // Sees the events of every object in the application and always returns false, so none is held
    // back from its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // A press also passes through the native QWindow, which is no QWidget and drops out here,
        // as do widgets of other windows.
        if (!widget || !_dialog || widget->window() != _dialog)
            return false;
        // A press that a child widget ignores is offered to its parents and comes through the
        // filter again; the flag makes one begin and one end of it. The filter runs ahead of the
        // widget, so the begin is reported before the press changes any colour.
        if (type == QEvent::MouseButtonPress && !_pressed) {
            _pressed = true;
            _interaction->colorPanelWillBeginChanges();
        } else if (type == QEvent::MouseButtonRelease && _pressed) {
            _pressed = false;
            _interaction->colorPanelDidEndChanges();
        }
        return false;
    }

private:
    QPointer<QColorDialog> _dialog;
    // Not owned; the interaction removes this filter in its destructor, before the pointer could
    // go stale.
    rt::Interaction* _interaction;
    bool _pressed = false;
};

// Clamps each part into the 0 to 1 range that QColor expects: 1.2 becomes 1 and -0.1 becomes 0.
QColor qColorOf(const std::array<double, 4>& c)
{
    return QColor::fromRgbF(static_cast<float>(std::clamp(c[0], 0.0, 1.0)), static_cast<float>(std::clamp(c[1], 0.0, 1.0)),
                            static_cast<float>(std::clamp(c[2], 0.0, 1.0)), static_cast<float>(std::clamp(c[3], 0.0, 1.0)));
}

} // namespace qtinteraction

QtInteraction::~QtInteraction()
{
    // Must come before the dialog is deleted, as that deletes the watch too.
    if (_colorDialogWatch && QApplication::instance())
        QApplication::instance()->removeEventFilter(_colorDialogWatch);
    // Widgets must not be destroyed once the application object is gone, so the dialog is then
    // left alone.
    if (_colorDialog && QApplication::instance())
        delete _colorDialog;
}

void QtInteraction::showColorPanel(rt::ColorPanel panel)
{
    // Read before the panel is moved into the base class call below.
    const bool alpha = panel.showsAlpha;
    const QColor shown = qtinteraction::qColorOf(panel.color);
    rt::Interaction::showColorPanel(std::move(panel));
    if (!_colorDialog) {
        _colorDialog = new QColorDialog();
        _colorDialog->setObjectName(QStringLiteral("plexa-color-panel"));
        _colorDialog->setWindowTitle(QStringLiteral("Colors"));
        _colorDialog->setModal(false);
        _colorDialog->setOption(QColorDialog::DontUseNativeDialog, true);
        // Without OK and Cancel there is nothing to confirm: every change is reported as it
        // happens.
        _colorDialog->setOption(QColorDialog::NoButtons, true);
        // The dialog is also the connection's context, so the handler goes away with it.
        QObject::connect(_colorDialog, &QColorDialog::currentColorChanged, _colorDialog, [this](const QColor& c) {
            if (_settingColor)
                return;
            colorPanelDidChangeColor({c.redF(), c.greenF(), c.blueF(), c.alphaF()});
        });
        QObject::connect(_colorDialog, &QDialog::finished, _colorDialog, [this](int) { colorPanelDidClose(); });
        _colorDialogWatch = new qtinteraction::ColorDialogWatch(_colorDialog, this);
        // Installed on the application because presses go to the dialog's child widgets, which a
        // filter on the dialog itself would not see.
        QApplication::instance()->installEventFilter(_colorDialogWatch);
    }
    // The change signal is raised inside these calls, so the flag has to be up around them and
    // down again before the user can pick a colour.
    _settingColor = true;
    _colorDialog->setOption(QColorDialog::ShowAlphaChannel, alpha);
    _colorDialog->setCurrentColor(shown);
    _settingColor = false;
    _colorDialog->show();
    _colorDialog->raise();
}

void QtInteraction::setColorPanelColor(const void* owner, const std::array<double, 4>& color)
{
    // Only the owner of the panel now open may recolour it; a call from an earlier owner, or with
    // none, is ignored.
    if (!owner || owner != colorPanelOwner())
        return;
    rt::Interaction::setColorPanelColor(owner, color);
    const QColor shown = qtinteraction::qColorOf(colorPanel().color);
    // The colour a drag in the dialog just set comes back from the model:
    // the dialog is left alone under the pointer.
    if (!_colorDialog || _colorDialog->currentColor() == shown)
        return;
    // Set from the program: the dialog's change signal is not a user's.
    _settingColor = true;
    _colorDialog->setCurrentColor(shown);
    _settingColor = false;
}

void QtInteraction::closeColorPanel()
{
    // Hiding the dialog does not finish it: the target is told here.
    if (_colorDialog)
        _colorDialog->hide();
    rt::Interaction::closeColorPanel();
}

// Asks for a number in a small field at a screen position. The value supplies the first text and
// is overwritten only when Return accepts a number; otherwise it keeps its old contents and the
// answer is false.
bool QtInteraction::runNumberEntry(double x, double y, double& value)
{
    // A popup: a click outside it closes it (rejected), like Escape.
    QDialog field(QApplication::activeWindow(), Qt::Popup | Qt::FramelessWindowHint);
    field.setObjectName(QStringLiteral("plexa-value-entry"));
    auto* layout = new QHBoxLayout(&field);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* edit = new QLineEdit(&field);
    char shown[64];
    // Ten significant digits hide rounding noise: 0.1 + 0.2 shows as 0.3. Return reads the number
    // back from this text.
    std::snprintf(shown, sizeof shown, "%.10g", value);
    edit->setText(QString::fromLatin1(shown));
    // With everything selected, the first key typed replaces the old number.
    edit->selectAll();
    edit->setMinimumWidth(80);
    layout->addWidget(edit);
    bool taken = false;
    double typed = value;
    QObject::connect(edit, &QLineEdit::returnPressed, &field, [&] {
        // The whole text must be one finite number (in the C locale's
        // notation); anything else keeps the field open.
        const std::string text = edit->text().trimmed().toStdString();
        char* end = nullptr;
        // Parsing stops at the first character that does not fit: "12px" leaves end at the "p" and
        // is refused, and "1e999" overflows to infinity and fails the finite test. Empty text
        // leaves end at the terminator, hence its own test.
        const double number = std::strtod(text.c_str(), &end);
        if (text.empty() || !end || *end != '\0' || !std::isfinite(number))
            return;
        typed = number;
        taken = true;
        field.accept();
    });
    field.move(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
    edit->setFocus();
    field.exec();
    if (!taken)
        return false;
    value = typed;
    return true;
}

} // namespace ui::qt
