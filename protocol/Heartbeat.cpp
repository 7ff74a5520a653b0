#include "Heartbeat.h"

#include <quibo/Forms.h>
#include <quibo/Page.h>
#include <quibo/RunningCode.h>

#include "Event.h"
#include "PropertyBag.h"
#include "Reply.h"

void qbHeart(TRequestContext& request)
{
    TForm* form = qbFindForm(request.Message.Integer("i"));
    if (!form) {
        request.Server.AddTrace(" -> No Form");
        return qbAnswerGone(request);
    }
    form->SetSnapBuffer(request.Server.SessionDeadline());
    qbSendOk(request);
}

void qbInteraction(TRequestContext& request)
{
    TForm* form = qbFindForm(request.Message.Integer("i"));
    if (!form) return qbAnswerGone(request);
    request.Form = form;
    request.FormHandle = form->Handle();
    const TFormHold hold(request.Form);
    const TRunningCode running(form, "interaction");
    const TUpdateBaseline before = qbUpdateBaseline(qbSnapshotRoot(form));
    qbAnswerInteraction(form, qbUnescape(request.Message.Text("t")), qbUnescape(request.Message.Text("v")));
    SendEventReply(request, before, {});
}

void qbAnswerInteraction(TForm* form, std::string_view method, std::string_view value)
{
    qbSetProp(form, "interactionmethod", method);
    qbSetProp(form, "interactionvalue", value);
    if (qb::TakeAnswer(form, method, value)) return;
    if (form->OnStartDock) {
        TDragDockObject* dragObject = nullptr;
        form->OnStartDock(nullptr, dragObject);
    }
}
