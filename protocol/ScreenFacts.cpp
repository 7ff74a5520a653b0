/*
 * Carries what a page reports about its screen into its form's bag and tells the form of it.
 * qbTellScreen raises OnMouseUp, then OnResize, and checks through a handle taken beforehand
 * whether app code freed the form. qbTakeOverPage copies one form's reported facts to another,
 * skipping empty ones, and then repeats that telling.
 */
#include "ScreenFacts.h"

#include <climits>
#include <string>

#include <quibo/Forms.h>
#include <quibo/TextCoding.h>

#include "ClientMessage.h"
#include "Init.h"
#include "PropertyBag.h"
#include "ShiftState.h"

std::vector<std::pair<std::string_view, std::string>> qbScreenFactValues(const TClientMessage& message)
{
    TPropValues values;
    for (const std::string_view name : qbScreenFacts)
        if (message.Exists(name)) values.emplace_back(name, message.Text(name));
    return values;
}

void qbStoreScreenFacts(TForm* form, const TClientMessage& message)
{
    qbSetProps(form, qbScreenFactValues(message));
}

bool qbTellScreen(TForm* form, int os, int angle, int width, int height)
{
    const auto handle = form->Handle();
    if (form->OnMouseUp) {
        const bool landscape = angle != 0 && angle != 180;
        form->OnMouseUp(form, landscape ? mbRight : mbLeft, qbOsToShift(os), width, height);
        // FindForm no longer returns this pointer once the handler has freed the form, so OnResize
        // is skipped and false is returned.
        if (Screen->FindForm(handle) != form) return false;
    }
    if (form->OnResize) form->OnResize(form);
    return Screen->FindForm(handle) == form;
}

bool qbTakeOverPage(const TForm* from, TForm* to)
{
    static constexpr std::string_view PageFacts[] = {"params", "ip", "shuntflag", "truewidth", "trueheight"};
    const auto copy = [from, to](std::string_view name) {
        if (const std::string value = qbGetProp(from, name); !value.empty()) qbSetProp(to, name, value);
    };
    for (const std::string_view name : qbScreenFacts) copy(name);
    for (const std::string_view name : PageFacts) copy(name);
    const auto number = [to](std::string_view name, long long none) {
        // A value that is missing or unparseable falls back to the given default, for example os 1
        // and sizes 0.
        return static_cast<int>(ParseWholeNumber(qbGetProp(to, name), INT_MIN, INT_MAX).value_or(none));
    };
    return qbTellScreen(to, number("os", 1), qbOrientationAngle(qbGetProp(to, "orientation")), number("screenwidth", 0),
                        number("screenheight", 0));
}
