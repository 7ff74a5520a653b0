// The forms the load harness drives. "small": one button, one label and 20
// edits; a click counts up in the label. "fifty": 50 components, buttons,
// labels and edits in turn.
#include <string>

#include <quibo/Quibo.h>

class TLoadForm : public TForm {
    QB_CLASS(TLoadForm, TForm)

    TLoadForm(TComponent* AOwner, bool fifty) : TForm(AOwner)
    {
        SetName("LoadForm");
        SetCaption("Load");
        auto* button = new TButton(this);
        button->SetName("Button1");
        button->SetCaption("Count");
        button->SetParent(this);
        auto* label = new TLabel(this);
        label->SetName("Label1");
        label->SetCaption("0");
        label->SetParent(this);
        button->OnClick = [label](TObject*) { label->SetCaption(std::to_string(std::stoi(label->Caption()) + 1)); };
        const int others = fifty ? 48 : 20;
        for (int i = 0; i < others; ++i) {
            TControl* control = nullptr;
            const int kind = fifty ? i % 3 : 2;
            if (kind == 0) control = new TButton(this);
            else if (kind == 1) control = new TLabel(this);
            else control = new TEdit(this);
            control->SetName("C" + std::to_string(i));
            control->SetCaption("text " + std::to_string(i));
            control->SetBounds(10, 30 + 24 * i, 120, 22);
            control->SetParent(this);
        }
    }
};

QB_EXPORT TForm* qbLoad(const char* AParams, TADOConnection*, TApplication* AApp, TScreen*)
{
    return new TLoadForm(AApp, std::string(AParams).find("form=fifty") != std::string::npos);
}
