// The forms the live-page benchmark drives. Each shows a label; a click can
// change it on this form ("Mine"), on the next other form in turn ("Say"),
// or on every form ("Everyone"), or change nothing ("Nothing"). "Job" runs
// three seconds of work on a worker, reporting its progress to the form.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <quibo/Quibo.h>

class TLiveForm;

namespace {
std::vector<TLiveForm*> Forms;
std::size_t NextToTell = 0;
unsigned Said = 0;

// Every text the same length, so a push and a reply carry the same bytes.
std::string NextText()
{
    char text[16];
    std::snprintf(text, sizeof text, "said %08u", ++Said);
    return text;
}
}  // namespace

class TLiveForm : public TForm {
    QB_CLASS(TLiveForm, TForm)

    explicit TLiveForm(TComponent* AOwner) : TForm(AOwner)
    {
        SetName("LiveForm");
        SetCaption("Live");
        Shown = new TLabel(this);
        Shown->SetName("Shown");
        Shown->SetCaption("said 00000000");
        Shown->SetParent(this);
        Progress = new TLabel(this);
        Progress->SetName("Progress");
        Progress->SetParent(this);
        AddButton("Mine", [this] { Shown->SetCaption(NextText()); });
        AddButton("Say", [this] {
            if (Forms.size() < 2) return;
            TLiveForm* other = Forms[NextToTell++ % Forms.size()];
            if (other == this) other = Forms[NextToTell++ % Forms.size()];
            other->Shown->SetCaption(NextText());
        });
        AddButton("Everyone", [] {
            const std::string text = NextText();
            for (TLiveForm* form : Forms) form->Shown->SetCaption(text);
        });
        AddButton("Nothing", [] {});
        AddButton("Job", [this] { StartJob(); });
        Forms.push_back(this);
    }

    ~TLiveForm() override { std::erase(Forms, this); }

private:
    void AddButton(const char* name, std::function<void()> action)
    {
        auto* button = new TButton(this);
        button->SetName(name);
        button->SetCaption(name);
        button->SetParent(this);
        button->OnClick = [action = std::move(action)](TObject*) { action(); };
    }

    // Three seconds of computing, as a report or an import would, with its
    // progress handed to the form ten times a second.
    void StartJob()
    {
        qb::RunInBackground(this, [self = TFormRef<TLiveForm>(this)] {
            using Clock = std::chrono::steady_clock;
            const auto start = Clock::now();
            volatile unsigned long long sum = 0;
            for (int tenth = 1; tenth <= 30 && !TThread::CheckTerminated(); ++tenth) {
                while (Clock::now() - start < std::chrono::milliseconds(100 * tenth))
                    for (int i = 0; i < 10000; ++i) sum = sum + static_cast<unsigned long long>(i) * i;
                TThread::Queue(nullptr, [self, tenth] {
                    if (TLiveForm* form = self.Get()) form->Progress->SetCaption(std::to_string(tenth * 10 / 3) + "%");
                });
            }
        });
    }

    TLabel* Shown;
    TLabel* Progress;
};

QB_EXPORT TForm* qbLoad(const char*, TADOConnection*, TApplication* AApp, TScreen*)
{
    return new TLiveForm(AApp);
}
