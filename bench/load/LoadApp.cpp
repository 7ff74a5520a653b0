// The forms the load harness drives: one button, one label and 20 edits
// ("small") or 200 edits ("edits200"); a click counts up in the label.
#include <string>

#include <quibo/Quibo.h>

class TLoadForm : public TForm {
    QB_CLASS(TLoadForm, TForm)

    TLoadForm(TComponent* AOwner, int edits) : TForm(AOwner)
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
        for (int i = 0; i < edits; ++i) {
            auto* control = new TEdit(this);
            control->SetName("C" + std::to_string(i));
            control->SetCaption("text " + std::to_string(i));
            control->SetBounds(10, 30 + 24 * i, 120, 22);
            control->SetParent(this);
        }
    }
};

QB_EXPORT TForm* qbLoad(const char* AParams, TADOConnection*, TApplication* AApp, TScreen*)
{
    return new TLoadForm(AApp, std::string(AParams).find("form=edits200") != std::string::npos ? 200 : 20);
}
