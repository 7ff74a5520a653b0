#include "Heartbeat.h"

#include <quibo/Forms.h>
#include <quibo/RunningCode.h>

#include "Event.h"
#include "PropertyBag.h"
#include "Reply.h"
#include "Status.h"

void qbHeart(TRequestContext& request)
{
    TForm* form = qbFindForm(request.Message.Integer("i"));
    if (!form) {
        request.Server.AddTrace(" -> No Form");
        return qbAnswerGone(request);
    }
    form->SetSnapBuffer(qbRoundHalfEven(request.Server.ElapsedSeconds()) + 600);
    SendReply(request, R"({"m":"ok"})");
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
    qbSetProp(form, "interactionmethod", request.Message.Text("t"));
    qbSetProp(form, "interactionvalue", request.Message.Text("v"));
    if (form->OnStartDock) {
        TDragDockObject* dragObject = nullptr;
        form->OnStartDock(nullptr, dragObject);
    }
    SendEventReply(request, before, {});
}
