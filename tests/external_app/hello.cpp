#include <quibo/Quibo.h>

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
        button->OnClick = [button](TObject*) { button->SetCaption("Pressed"); };
    }
};

QB_EXPORT TForm* qbLoad(const char*, TADOConnection*, TApplication* AApp, TScreen*)
{
    return new THelloForm(AApp);
}
