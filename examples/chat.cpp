// chat: one room shared by every open page. What one page sends appears on
// every other open page at once, without a click there, and the list of
// who is here follows the pages as they come and go.
//
// The room lives on the core thread like every form, so its handlers need
// no locks: a message changes the other forms, and the server pushes each
// form's changes to its page.
#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include <quibo/Quibo.h>

class TChatForm;

namespace {
// Who is here and what was said; the last lines only.
struct TRoom {
    static constexpr std::size_t Kept = 100;
    std::vector<TChatForm*> Members;
    std::deque<std::string> Lines;
    int Guests = 0;

    void Say(const std::string& line);
    void Roll();
};
TRoom Room;
}  // namespace

class TChatForm : public TForm {
    QB_CLASS(TChatForm, TForm)

    TChatForm() : TForm(Application), FName("Guest " + std::to_string(++Room.Guests))
    {
        SetName("ChatForm");
        SetCaption("Chat");
        SetBorderStyle(bsNone);
        SetColor(clWhite);
        SetClientWidth(640);
        SetClientHeight(420);
        Padding().SetBounds(12, 12, 12, 12);

        auto* bottom = new TPanel(this);
        bottom->SetName("Bottom");
        bottom->SetBevelOuter(bvNone);
        bottom->SetColor(clWhite);
        bottom->SetHeight(36);
        bottom->SetParent(this);
        bottom->SetAlign(alBottom);
        FSend = new TButton(this);
        FSend->SetName("SendButton");
        FSend->SetCaption("Send");
        FSend->SetDefault(true);
        FSend->SetBounds(0, 0, 90, 36);
        FSend->SetParent(bottom);
        FSend->SetAlign(alRight);
        FSend->OnClick = [this](TObject*) { Send(); };
        FText = new TEdit(this);
        FText->SetName("MessageEdit");
        FText->SetTextHint("Say something as " + FName);
        FText->SetParent(bottom);
        FText->SetAlign(alClient);

        FPeople = new TListBox(this);
        FPeople->SetName("People");
        FPeople->SetWidth(150);
        FPeople->SetParent(this);
        FPeople->SetAlign(alRight);
        FLines = new TMemo(this);
        FLines->SetName("Lines");
        FLines->SetReadOnly(true);
        FLines->SetParent(this);
        FLines->SetAlign(alClient);
        for (const auto& line : Room.Lines) FLines->Lines().Add(line);

        Room.Members.push_back(this);
        Room.Say(FName + " joined");
        Room.Roll();
    }

    ~TChatForm() override
    {
        std::erase(Room.Members, this);
        Room.Say(FName + " left");
        Room.Roll();
    }

    const std::string& Who() const { return FName; }

    void Hear(const std::string& line)
    {
        FLines->Lines().Add(line);
        while (FLines->Lines().Count() > static_cast<int>(TRoom::Kept)) FLines->Lines().Delete(0);
    }

    void ShowPeople(const std::vector<std::string>& names)
    {
        FPeople->Items().Clear();
        for (const auto& name : names) FPeople->Items().Add(name == FName ? name + " (you)" : name);
    }

private:
    void Send()
    {
        const std::string text = FText->Text();
        if (text.find_first_not_of(" \t") == std::string::npos) return;
        FText->SetText("");
        Room.Say(FName + ": " + text);
    }

    std::string FName;
    TEdit* FText = nullptr;
    TButton* FSend = nullptr;
    TMemo* FLines = nullptr;
    TListBox* FPeople = nullptr;
};

void TRoom::Say(const std::string& line)
{
    Lines.push_back(line);
    if (Lines.size() > Kept) Lines.pop_front();
    for (TChatForm* member : Members) member->Hear(line);
}

void TRoom::Roll()
{
    std::vector<std::string> names;
    for (const TChatForm* member : Members) names.push_back(member->Who());
    for (TChatForm* member : Members) member->ShowPeople(names);
}

QB_EXPORT TForm* qbLoad(const char*, TADOConnection*, TApplication*, TScreen*)
{
    return new TChatForm;
}
