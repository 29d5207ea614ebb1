#include <runtime/Interaction.h>

#include <runtime/Log.h>
#include <runtime/MainLoop.h>

#include <utility>

namespace rt {

namespace {

LogInteraction gDefaultInteraction;
Interaction* gInteraction = nullptr;

} // namespace

Interaction::~Interaction() = default;

Interaction& Interaction::current()
{
    return gInteraction ? *gInteraction : gDefaultInteraction;
}

void Interaction::install(Interaction* interaction)
{
    gInteraction = interaction;
}

int Interaction::runAlertOnMainThread(const Alert& alert)
{
    MainLoop* loop = MainLoop::main();
    if (!loop || MainLoop::isMainThread())
        return current().runAlert(alert);
    int answer = kAlertFirstButton;
    loop->postAndWait([&] { answer = current().runAlert(alert); });
    return answer;
}

void Interaction::postAlert(Alert alert)
{
    MainLoop* loop = MainLoop::main();
    if (!loop) {
        current().runAlert(alert);
        return;
    }
    loop->post([alert = std::move(alert)] { current().runAlert(alert); });
}

int LogInteraction::runAlert(const Alert& alert)
{
    std::string text = alert.title;
    if (!alert.message.empty())
        text += ": " + alert.message;
    if (!alert.informativeText.empty())
        text += " (" + alert.informativeText + ")";
    Log::warning(text);
    return kAlertFirstButton;
}

int ScriptedInteraction::runAlert(const Alert& alert)
{
    _alerts.push_back(alert);
    if (_answers.empty())
        return kAlertFirstButton;
    int answer = _answers.front();
    _answers.pop_front();
    return answer;
}

} // namespace rt
