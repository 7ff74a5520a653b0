#pragma once
// Events from a live page: control events through the control's plug-in,
// and the page's own screen, cookie, scroll and form key reports. The
// answer is the changed update lines, or the whole page of another form.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RequestContext.h"
#include "UpdateTracker.h"

// The live form with this handle, or nullptr (negative handles included).
TForm* qbFindForm(std::int64_t handle);

// The form, or its parent when that is a form too: an embedded form is
// updated together with the form around it.
TComponent* qbSnapshotRoot(TForm* form);

void qbEvent(TRequestContext& request);

// Answers an event or interaction on request.Form after its handlers ran:
// an update of what changed since before, the page of the form in Tag when
// the app asked for "create", or nothing for any other answer mode.
void SendEventReply(TRequestContext& request, const TUpdateBaseline& before, std::string_view controlName);

// What the page of form is answered, by a reply or a push, after app code
// ran: the update since before (numbered when not empty) with the script the
// app asked for, the whole page of the form the app showed in its place, or
// nothing. shunt is the page's number.
struct TPageAnswer {
    TMessageReply Kind = TMessageReply::None;
    std::string Payload;
    std::uint64_t Number = 0;
};
std::optional<TPageAnswer> qbPageAnswer(TServerContext& server, TForm* form, const TUpdateBaseline& before,
                                        std::string_view controlName, std::int32_t shunt);

// The whole page of form for the page numbered shunt; the updates after it
// are numbered from 1.
std::string qbWholePage(TServerContext& server, TForm* form, std::int32_t shunt);
