// The forms the load harness and the soak test drive: one button, one label
// and 20 edits ("small") or 200 edits ("edits200"); a click counts up in the
// label. The soak test's form ("soak") is the small one with a second label
// that shows what was last typed, so typing gets an answer it can check.
#include <string>

#include <quibo/Quibo.h>

class TLoadForm : public TForm {
    QB_CLASS(TLoadForm, TForm)

    TLoadForm(TComponent* AOwner, int edits, bool echo) : TForm(AOwner)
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
        TLabel* typed = nullptr;
        if (echo) {
            typed = new TLabel(this);
            typed->SetName("Typed");
            typed->SetParent(this);
        }
        for (int i = 0; i < edits; ++i) {
            auto* control = new TEdit(this);
            control->SetName("C" + std::to_string(i));
            control->SetCaption("text " + std::to_string(i));
            control->SetBounds(10, 30 + 24 * i, 120, 22);
            control->SetParent(this);
            if (typed) control->OnChange = [control, typed](TObject*) { typed->SetCaption(control->Text()); };
        }
    }
};

QB_EXPORT TForm* qbLoad(const char* AParams, TADOConnection*, TApplication* AApp, TScreen*)
{
    const std::string params(AParams);
    const auto has = [&params](const char* text) { return params.find(text) != std::string::npos; };
    return new TLoadForm(AApp, has("form=edits200") ? 200 : 20, has("form=soak"));
}
