#pragma once
// A control is named on the page by its Name, so a control without one, or
// with one that is no identifier, has no place there.
#include <functional>
#include <string>

#include <quibo/Forms.h>

using TNameReport = std::function<void(const std::string& text)>;

// Gives each unnamed component of the form (its own components and the
// controls placed on it) a name as a form designer would: the class name
// without its leading T and the first number that makes it unique in the
// form, ignoring case (Button1, Button2, Label1). Names already given are
// kept whatever they are; each one that is no identifier is reported with
// the component's class and owner, as the page leaves that component out.
void qbNameControls(TForm& form, const TNameReport& report);
