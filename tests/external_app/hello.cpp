/*
 * Builds a one-form app library: a form holding a label, a button and a gauge of the app's own
 * class, handed out through qbLoad. Clicking the button renames it and moves the gauge from 25 to
 * 75.
 */
#include <quibo/Quibo.h>

// The app's own control, drawn by its own plug-in (vcls/qbtgauge.so).
class TGauge : public TProgressBar {
    // Registers TGauge under its own class name, so its own plug-in draws it rather than the
    // progress bar's.
    QB_CLASS(TGauge, TProgressBar)
    using TProgressBar::TProgressBar;
};

class THelloForm : public TForm {
    QB_CLASS(THelloForm, TForm)

    explicit THelloForm(TComponent* AOwner) : TForm(AOwner)
    {
        SetCaption("Hello");
        auto* label = new TControl(this);
        label->SetName("Label1");
        label->SetParent(this);
        auto* button = new TButton(this);
        button->SetName("Button1");
        button->SetCaption("Press");
        button->SetParent(this);
        auto* gauge = new TGauge(this);
        gauge->SetName("Gauge1");
        gauge->SetParent(this);
        gauge->SetPosition(25);
        button->OnClick = [button, gauge](TObject*) {
            button->SetCaption("Pressed");
            gauge->SetPosition(75);
        };
    }
};

// The app object becomes the form's owner; the other arguments go unused.
QB_EXPORT TForm* qbLoad(const char*, TADOConnection*, TApplication* AApp, TScreen*)
{
    return new THelloForm(AApp);
}
