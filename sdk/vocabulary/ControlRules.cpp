/*
 * Applies the shared control rules by walking owner and parent chains up to the nearest form, and
 * by reading and setting a timer's DesignInfo mark.
 */
#include "ControlRules.h"

#include <quibo/ExtCtrls.h>
#include <quibo/Forms.h>

const TForm* qbOwnerForm(const TComponent& component)
{
    for (const TComponent* owner = component.Owner(); owner; owner = owner->Owner())
        if (const auto* form = dynamic_cast<const TForm*>(owner)) return form;
    return nullptr;
}

std::int64_t qbOwnerHandle(const TComponent& component)
{
    const TForm* form = qbOwnerForm(component);
    return form ? form->Handle() : 0;
}

bool qbTakesInput(const TControl& control)
{
    // The walk stops at the first form without checking that form, so only the control and its
    // parents below the form decide.
    for (const TControl* c = &control; c && !dynamic_cast<const TForm*>(c); c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

bool qbHearsScreen(const TForm& form)
{
    return form.OnMouseUp || form.OnResize;
}

void qbMoveTimerToPage(TTimer& timer)
{
    // A timer that is already disabled returns here, so a second call changes nothing.
    if (!timer.Enabled() || timer.DesignInfo() == qbTimerShown) return;
    timer.SetEnabled(false);
    timer.SetDesignInfo(qbTimerInPage);
}

bool qbRunsInPage(const TTimer& timer)
{
    return timer.Enabled() || timer.DesignInfo() == qbTimerInPage;
}
