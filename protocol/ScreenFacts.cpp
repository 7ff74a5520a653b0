#include "ScreenFacts.h"
#include <quibo/Forms.h>
#include "ClientMessage.h"
#include "PropertyBag.h"

void qbStoreScreenFacts(TForm* form, const TClientMessage& message)
{
    for (const std::string_view name : qbScreenFacts)
        if (message.Exists(name)) qbSetProp(form, name, message.Text(name));
}
