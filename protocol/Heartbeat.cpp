/*
 * Answers the two messages that serve a page's life rather than a control: the heartbeat and a
 * dialog's answer. Both find the form by the message's "i" and answer gone when it no longer
 * exists. An interaction holds the form and takes an update baseline before the answer reaches app
 * code, so its event reply carries only what that answer changed.
 */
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
    // Taken before the dialog's callback runs; taken later, the reply would miss the changes the
    // callback made.
    const TUpdateBaseline before = qbUpdateBaseline(qbSnapshotRoot(form));
    if (!qbAnswerInteraction(form, qbUnescape(request.Message.Text("t")), qbUnescape(request.Message.Text("v")))) {
        // Like any event the server cannot act on: no answer, the session goes on.
        request.Server.AddTrace(" -> No dialog waits for this answer");
        return;
    }
    SendEventReply(request, before, {});
}

bool qbAnswerInteraction(TForm* form, std::string_view method, std::string_view value)
{
    const qb::TDialogKind dialog = qb::WaitingDialog(form, method, value);
    if (dialog == qb::TDialogKind::None) return false;
    qbSetProp(form, "interactionmethod", method);
    qbSetProp(form, "interactionvalue", value);
    qb::TakeAnswer(form, method, value);
    // An input query has no callback of its own, so the form's OnStartDock stands in, called with
    // no sender and no drag object.
    if (dialog == qb::TDialogKind::InputQuery && form->OnStartDock) {
        TDragDockObject* dragObject = nullptr;
        form->OnStartDock(nullptr, dragObject);
    }
    return true;
}
