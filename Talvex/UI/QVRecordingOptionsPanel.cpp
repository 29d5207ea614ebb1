#include <Talvex/UI/QVRecordingOptionsPanel.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>

#include <runtime/Interaction.h>

#include <atomic>
#include <optional>

namespace {
std::atomic<int> gRecordingPanelOpenCount{0};
std::string recordingText(const char* key) { return QVLocalizedString(KWString(key)).toUTF8(); }
} // namespace

QVRecordingOptionsPanel::QVRecordingOptionsPanel() = default;
QVRecordingOptionsPanel::~QVRecordingOptionsPanel() = default;

int QVRecordingOptionsPanel::openCount() { return gRecordingPanelOpenCount.load(); }

bool QVRecordingOptionsPanel::openDialog()
{
    gRecordingPanelOpenCount.fetch_add(1);
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    rt::Interaction& interaction = rt::Interaction::current();

    // First the thinning of recorded keyframes, then the playback switch.
    rt::Choice thinning;
    thinning.title = recordingText("Recording Options Title");
    thinning.message = recordingText("Recording Options Thinning");
    thinning.items = {recordingText("Recording Options Thinning Off"), recordingText("Recording Options Thinning Peaks"),
                      recordingText("Recording Options Thinning Reduced")};
    const int current = preferences->getRecordingOptions();
    thinning.selectedIndex = current >= 0 && current <= 2 ? static_cast<std::size_t>(current) : 0;
    const std::optional<std::size_t> chosen = interaction.runChoice(thinning);
    if (!chosen)
        return false;

    rt::Alert alert;
    alert.style = rt::Alert::Style::informational;
    alert.title = recordingText("Recording Options Title");
    alert.checkBoxTitle = recordingText("Recording Options Record While Playing");
    alert.checkBoxChecked = preferences->getRecordWhilePlayback();
    alert.buttons = {recordingText("Recording Options OK"), recordingText("Recording Options Cancel")};
    bool record = alert.checkBoxChecked;
    if (interaction.runAlertWithCheckBox(alert, record) != rt::kAlertFirstButton)
        return false;
    preferences->setRecordingOptions(static_cast<int>(*chosen));
    preferences->setRecordWhilePlayback(record);
    return true;
}
