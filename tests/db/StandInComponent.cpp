// A stand-in for the standard components, enough to drive an app over HTTP:
// every control shows its caption in the page data and the update lines,
// an edit also its text; an "onchange" event types the value into the
// control, as the page's escape() sent it, and any other event clicks it.
#include <nlohmann/json.hpp>

#include <quibo/Quibo.h>

namespace {
char* Fragment(const std::vector<std::string>& lines)
{
    return qbNewText(nlohmann::json(lines).dump());
}

std::string Caption(TComponent* component)
{
    auto* control = dynamic_cast<TControl*>(component);
    return nlohmann::json(control ? control->Caption() : std::string()).dump();
}

// The inverse of the browser's escape(): %XX and %uXXXX.
std::string Unescape(const std::string& text)
{
    return PercentDecode(text, {.WideEscapes = true}).value_or(std::string());
}
}  // namespace

QB_EXPORT char* qbGetHead(TComponent* ACtrl)
{
    return Fragment({"<div id=\"" + ACtrl->Name() + "\"></div>"});
}

QB_EXPORT char* qbGetData(TComponent* ACtrl)
{
    return Fragment({ACtrl->Name() + "__caption: " + Caption(ACtrl) + ","});
}

QB_EXPORT char* qbGetMethod(TComponent* ACtrl)
{
    std::vector<std::string> lines{"this." + ACtrl->Name() + "__caption=" + Caption(ACtrl) + ";"};
    if (ACtrl->InheritsFrom("TCustomEdit")) lines.push_back("this." + ACtrl->Name() + "__txt=" + Caption(ACtrl) + ";");
    return Fragment(lines);
}

QB_EXPORT char* qbGetEvent(TComponent* ACtrl, const char* AData)
{
    const auto message = nlohmann::json::parse(AData);
    auto* control = dynamic_cast<TControl*>(ACtrl);
    if (control && message.value("e", "") == "onchange") control->SetText(Unescape(message.value("v", "")));
    else if (control) control->Click();
    return qbNewText("");
}
