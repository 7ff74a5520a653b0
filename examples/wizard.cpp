// wizard: sign-up in three steps, each its own form, with a way back.
//
// Every step is a fresh form built from the answers so far; the one the
// visitor leaves is freed by the server once its page is gone.
#include <functional>
#include <memory>
#include <string>

#include <quibo/Quibo.h>

// The answers all steps share. Plan starts as Basic, so step 2 shows a checked plan before any
// pick.
struct TAnswers {
    std::string Name;
    std::string Plan = "Basic";
};
using TAnswersPtr = std::shared_ptr<TAnswers>;

class TStepForm : public TForm {
    QB_CLASS(TStepForm, TForm)

    TStepForm(int step, TAnswersPtr answers) : TForm(Application), FStep(step), FAnswers(std::move(answers))
    {
        SetName("Step" + std::to_string(step));
        SetCaption("Sign-up, step " + std::to_string(step) + " of 3");
        SetBorderStyle(bsNone);
        SetColor(clWhite);
        SetClientWidth(360);
        SetClientHeight(260);
        // Everything stacks from the top in order of Top, the buttons sit
        // in a strip along the bottom: no position is reckoned by hand.
        Padding().SetBounds(16, 16, 16, 24);

        // Reuses the caption as the title, for example "Sign-up, step 2 of 3".
        auto* title = AddLabel("Title", Caption(), 20);
        title->Font().SetSize(15);
        title->Font().SetStyle(TFontStyle::fsBold, true);
        auto* progress = new TProgressBar(this);
        progress->SetName("Progress");
        // With Max 3 and the position equal to the step, step 2 fills two thirds of the bar.
        progress->SetMax(3);
        progress->SetPosition(step);
        progress->SetBounds(16, 60, 328, 12);
        progress->SetParent(this);
        Stack(progress, 8, 16);
        FButtons = new TPanel(this);
        FButtons->SetName("Buttons");
        FButtons->SetBevelOuter(bvNone);
        FButtons->SetColor(clWhite);
        FButtons->SetHeight(36);
        FButtons->SetParent(this);
        FButtons->SetAlign(alBottom);
        // Back builds a fresh form for the previous step from the shared answers, so what was
        // entered there reappears.
        if (step > 1) AddButton("BackButton", "Back", alLeft, [this] { Go(FStep - 1); });
    }

protected:
    // Aligned to the top below the earlier ones, keeping space above and below.
    static void Stack(TControl* control, int above, int below)
    {
        control->SetAlign(alTop);
        control->SetAlignWithMargins(true);
        control->Margins().SetBounds(0, above, 0, below);
    }

    TLabel* AddLabel(const std::string& name, const std::string& caption, int top)
    {
        auto* label = new TLabel(this);
        label->SetName(name);
        label->SetCaption(caption);
        label->SetBounds(16, top, 328, 28);
        label->SetParent(this);
        // The top argument is only a starting value; once aligned to the top, controls stack in
        // order of Top.
        Stack(label, 0, 4);
        return label;
    }

    // Back at the left of the strip, the way on at its right.
    TButton* AddButton(const std::string& name, const std::string& caption, TAlign side, std::function<void()> action)
    {
        auto* button = new TButton(this);
        button->SetName(name);
        button->SetCaption(caption);
        button->SetBounds(0, 0, 100, 36);
        button->SetParent(FButtons);
        button->SetAlign(side);
        // The action is moved into the handler, so the button keeps its own copy.
        button->OnClick = [action = std::move(action)](TObject*) { action(); };
        return button;
    }

    void Go(int step);

    int FStep;
    TAnswersPtr FAnswers;
    TPanel* FButtons;
};

class TNameStep : public TStepForm {
    QB_CLASS(TNameStep, TStepForm)

    explicit TNameStep(TAnswersPtr answers) : TStepForm(1, std::move(answers))
    {
        AddLabel("Prompt", "What is your name?", 88);
        auto* edit = new TEdit(this);
        edit->SetName("NameEdit");
        edit->SetText(FAnswers->Name);
        edit->SetTextHint("Your name");
        edit->SetBounds(16, 120, 328, 32);
        edit->SetParent(this);
        Stack(edit, 4, 0);
        // Every edit writes into the shared answers, so Back and Next both keep what was typed.
        edit->OnChange = [this, edit](TObject*) { FAnswers->Name = edit->Text(); };
        AddButton("NextButton", "Next", alRight, [this] {
            // An empty name keeps the visitor on step 1 with a warning.
            if (FAnswers->Name.empty()) qb::ShowMessage(this, "Please tell us your name first.", qb::TMessageKind::Warning);
            else Go(2);
        });
    }
};

class TPlanStep : public TStepForm {
    QB_CLASS(TPlanStep, TStepForm)

    explicit TPlanStep(TAnswersPtr answers) : TStepForm(2, std::move(answers))
    {
        AddLabel("Prompt", "Choose a plan, " + FAnswers->Name, 88);
        // The choices side by side in a row of their own.
        auto* row = new TPanel(this);
        row->SetName("Plans");
        row->SetBevelOuter(bvNone);
        row->SetColor(clWhite);
        row->SetBounds(16, 124, 328, 28);
        row->SetParent(this);
        Stack(row, 4, 0);
        int left = 0;
        for (const char* plan : {"Basic", "Plus", "Team"}) {
            auto* radio = new TRadioButton(this);
            radio->SetName(std::string("Plan") + plan);
            radio->SetCaption(plan);
            // left++ gives the radios the Left values 0, 1 and 2, so left alignment keeps them in
            // list order.
            radio->SetBounds(left++, 0, 100, 28);
            radio->SetParent(row);
            radio->SetAlign(alLeft);
            // Comparing a string with the pointer compares the text, so the saved plan is checked.
            radio->SetChecked(plan == FAnswers->Plan);
            // plan points at a string literal, so keeping the pointer in the handler stays valid.
            radio->OnClick = [this, plan](TObject*) { FAnswers->Plan = plan; };
        }
        AddButton("NextButton", "Next", alRight, [this] { Go(3); });
    }
};

class TDoneStep : public TStepForm {
    QB_CLASS(TDoneStep, TStepForm)

    explicit TDoneStep(TAnswersPtr answers) : TStepForm(3, std::move(answers))
    {
        AddLabel("Summary", FAnswers->Name + ", plan " + FAnswers->Plan, 96);
        AddButton("ConfirmButton", "Confirm", alRight, [this] {
            qb::ShowMessage(this, "Welcome aboard, " + FAnswers->Name + "!", qb::TMessageKind::Success);
        });
    }
};

void TStepForm::Go(int step)
{
    // Any step other than 1 or 2 builds the done step.
    TStepForm* next = step == 1 ? static_cast<TStepForm*>(new TNameStep(FAnswers))
                    : step == 2 ? static_cast<TStepForm*>(new TPlanStep(FAnswers))
                                : static_cast<TStepForm*>(new TDoneStep(FAnswers));
    qb::ShowForm(this, next);
}

QB_EXPORT TForm* qbLoad(const char*, TADOConnection*, TApplication*, TScreen*)
{
    // Starts at step 1 with fresh answers: an empty name and the Basic plan.
    return new TNameStep(std::make_shared<TAnswers>());
}
