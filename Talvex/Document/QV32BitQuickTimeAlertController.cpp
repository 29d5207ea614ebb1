// The 32-bit media alert: OK ends it, learn-more opens the article and shows
// it again, the check box suppresses it from then on.

#include <Talvex/Document/QV32BitQuickTimeAlertController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVPreferenceManager.h>
#include <Talvex/Document/QVDocument.h>

#include <runtime/Interaction.h>
#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <mutex>

namespace quickTimeAlert {
namespace {
std::mutex gLearnMoreMutex;
std::string gLearnMoreURL = "https://support.plexa.org/media/32-bit";
void (*gOpenURLHook)(const std::string&) = nullptr;

// Null when there is no preference manager; runModal then shows the alert each time and has
// nowhere to store the suppression.
rt::UserDefaults* suppressionDefaults()
{
    QVPreferenceManager* preferences = QVPreferenceManager::Instance();
    return preferences ? &preferences->userDefaults() : nullptr;
}
} // namespace
} // namespace quickTimeAlert

using namespace quickTimeAlert;

void QV32BitQuickTimeAlertController::setLearnMoreURL(const std::string& url)
{
    std::lock_guard<std::mutex> lock(gLearnMoreMutex);
    gLearnMoreURL = url;
}

std::string QV32BitQuickTimeAlertController::getLearnMoreURL()
{
    // The return value is copied while the lock is held, so a later setLearnMoreURL cannot change
    // the text a caller is using.
    std::lock_guard<std::mutex> lock(gLearnMoreMutex);
    return gLearnMoreURL;
}

void QV32BitQuickTimeAlertController::setOpenURLHook(void (*hook)(const std::string&))
{
    gOpenURLHook = hook;
}

void QV32BitQuickTimeAlertController::learnMore()
{
    // Counted before the article is opened, so a call that ends in the log counts too.
    ++_learnMoreCount;
    // A copy, taken so that the mutex is free again when the hook runs; the hook may itself set or
    // read the address.
    const std::string url = getLearnMoreURL();
    if (gOpenURLHook)
        gOpenURLHook(url);
    else
        rt::Log::info("32-bit media support article: " + url);
}

void QV32BitQuickTimeAlertController::runModal()
{
    rt::UserDefaults* defaults = suppressionDefaults();
    // A stored suppression returns before the alert is built, so no button is handled and the
    // learn-more count stays as it was.
    if (defaults && defaults->boolForKey(QVDocument::k32BitMediaAlertSuppressionKey))
        return;

    rt::Alert alert;
    alert.style = rt::Alert::Style::critical;
    alert.buttons = {QVLocalizedUTF8("32-bit QuickTime Alert Okay"), QVLocalizedUTF8("32-bit QuickTime Alert Learn More")};
    alert.message = QVLocalizedUTF8("32-bit QuickTime Alert Message");
    if (!_projectName.empty()) {
        // Must outlive the ssprintf call below, which is handed its address.
        const KWString name(_projectName);
        alert.informativeText =
            KWString::ssprintf(QVLocalizedUTF8("32-bit QuickTime Alert Document Information").c_str(), &name).toUTF8();
    } else {
        alert.informativeText = QVLocalizedUTF8("32-bit QuickTime Alert Information");
    }
    // The accessory: the file table.
    for (const std::string& name : _fileNames)
        alert.informativeText += "\n" + name;
    alert.checkBoxTitle = QVLocalizedUTF8("32-bit QuickTime Alert Suppress");

    // Declared outside the loop so that the box keeps its state: ticked before a press of
    // learn-more, it is still ticked when the alert comes up again.
    bool suppress = false;
    for (;;) {
        alert.checkBoxChecked = suppress;
        const int answer = rt::Interaction::current().runAlertWithCheckBox(alert, suppress);
        if (answer != rt::kAlertSecondButton)
            break;
        // The learn-more button does not end the alert.
        learnMore();
    }
    // Written whichever answer ended the loop, and only for a ticked box; an unticked one leaves
    // the stored value alone.
    if (suppress && defaults)
        defaults->setBool(QVDocument::k32BitMediaAlertSuppressionKey, true);
}
