// Contacts: a table of names, phones and e-mail addresses with search, add,
// edit and delete, kept on the server's shared database connection.
//
// Pick a row (or type its number into "No.") to load it into the fields;
// "Save" writes the fields back to that contact, "Add" stores them as a new
// one. Every value reaches the database as a bound parameter.
#include <cctype>
#include <string>
#include <vector>

#include <quibo/Quibo.h>

namespace {
const char* const kSelect = "SELECT id, name, phone, email FROM contacts";

// A LIKE pattern that finds the text anywhere, its own % and _ taken
// literally ("!" is the escape character of every LIKE below).
std::string ContainsPattern(const std::string& text)
{
    std::string pattern = "%";
    for (char c : text) {
        if (c == '!' || c == '%' || c == '_') pattern += '!';
        pattern += AsciiLower(c);
    }
    return pattern + "%";
}

bool IsNumber(const std::string& text)
{
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}
}  // namespace

class TContactsForm : public TForm {
    QB_CLASS(TContactsForm, TForm)

    TContactsForm(TComponent* AOwner, TADOConnection* AConnection) : TForm(AOwner), FDb(AConnection)
    {
        SetName("ContactsForm");
        SetCaption("Contacts");
        SetClientWidth(720);
        SetClientHeight(520);
        // The form takes the whole page; its parts take their edges, and
        // the table the room that is left, at any page size.
        SetAlign(alClient);

        auto* search = AddPanel("Panel_Search", this, alTop, 0, 60);
        search->Padding().SetBounds(16, 16, 16, 16);
        Edit_Search = AddEdit("Edit_Search", search, alClient, 0, "Search name, phone or e-mail");
        Edit_Search->SetAlignWithMargins(false);
        Button_Search = AddButton("Button_Search", "Search", search, [this] { Search(); });
        Button_Search->SetAlign(alRight);
        Button_Search->Margins().SetBounds(8, 0, 0, 0);

        Label_Status = new TLabel(this);
        Label_Status->SetName("Label_Status");
        Label_Status->SetParent(this);
        Label_Status->SetBounds(0, 60, 280, 24);
        Label_Status->SetAlign(alTop);
        Label_Status->SetAlignWithMargins(true);
        Label_Status->Margins().SetBounds(16, 0, 16, 0);

        StringGrid_Contacts = new TStringGrid(this);
        StringGrid_Contacts->SetName("StringGrid_Contacts");
        StringGrid_Contacts->SetParent(this);
        StringGrid_Contacts->SetAlign(alClient);
        StringGrid_Contacts->SetAlignWithMargins(true);
        StringGrid_Contacts->Margins().SetBounds(16, 8, 16, 8);
        StringGrid_Contacts->SetFixedCols(0);
        StringGrid_Contacts->SetColWidths(0, 48);  // the id; the others share the rest
        StringGrid_Contacts->SetOptions({goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRowSelect});
        // Every click on a row loads it, also one on the cell already current.
        StringGrid_Contacts->OnClick = [this](TObject*) {
            Edit_Id->SetText(StringGrid_Contacts->Cells(0, StringGrid_Contacts->Row()));
        };

        // The fields two rows high above the buttons, both at the bottom.
        auto* fields = AddPanel("Panel_Fields", this, alBottom, 400, 76);
        fields->Padding().SetBounds(16, 4, 16, 0);
        auto* first = AddPanel("Panel_IdName", fields, alTop, 0, 36);
        Edit_Id = AddEdit("Edit_Id", first, alLeft, 80, "No.");
        Edit_Id->OnChange = [this](TObject*) { LoadContact(); };
        Edit_Name = AddEdit("Edit_Name", first, alClient, 0, "Name");
        auto* second = AddPanel("Panel_PhoneEmail", fields, alTop, 40, 36);
        Edit_Phone = AddEdit("Edit_Phone", second, alLeft, 160, "Phone");
        Edit_Email = AddEdit("Edit_Email", second, alClient, 0, "E-mail");

        auto* actions = AddPanel("Panel_Actions", this, alBottom, 500, 56);
        actions->Padding().SetBounds(16, 8, 16, 16);
        Button_Add = AddButton("Button_Add", "Add", actions, [this] { AddContact(); });
        Button_Save = AddButton("Button_Save", "Save", actions, [this] { SaveContact(); });
        Button_Delete = AddButton("Button_Delete", "Delete", actions, [this] { DeleteContact(); });
        Button_New = AddButton("Button_New", "New", actions, [this] {
            for (TEdit* edit : {Edit_Id, Edit_Name, Edit_Phone, Edit_Email}) edit->Clear();
        });
        int left = 0;
        for (TButton* button : {Button_Add, Button_Save, Button_Delete, Button_New}) {
            button->SetBounds(left++, 0, 74, 28);
            button->SetAlign(alLeft);
        }

        if (Prepare()) Search();
    }

    TEdit *Edit_Search, *Edit_Id, *Edit_Name, *Edit_Phone, *Edit_Email;
    TButton *Button_Search, *Button_Add, *Button_Save, *Button_Delete, *Button_New;
    TLabel* Label_Status;
    TStringGrid* StringGrid_Contacts;

private:
    // A borderless strip that only holds others.
    TPanel* AddPanel(const char* name, TWinControl* parent, TAlign align, int top, int height)
    {
        auto* panel = new TPanel(this);
        panel->SetName(name);
        panel->SetBevelOuter(bvNone);
        panel->SetParent(parent);
        panel->SetBounds(0, top, 720, height);
        panel->SetAlign(align);
        return panel;
    }

    // Fields in a row keep 8 pixels to the next one and to the row below.
    TEdit* AddEdit(const char* name, TWinControl* parent, TAlign align, int width, const char* hint)
    {
        auto* edit = new TEdit(this);
        edit->SetName(name);
        edit->SetParent(parent);
        edit->SetBounds(0, 0, width, 28);
        edit->SetAlign(align);
        edit->SetAlignWithMargins(true);
        edit->Margins().SetBounds(0, 0, align == alLeft ? 8 : 0, 8);
        edit->SetTextHint(hint);
        return edit;
    }

    TButton* AddButton(const char* name, const char* caption, TWinControl* parent, std::function<void()> action)
    {
        auto* button = new TButton(this);
        button->SetName(name);
        button->SetCaption(caption);
        button->SetParent(parent);
        button->SetBounds(0, 0, 80, 28);
        button->SetAlignWithMargins(true);
        button->Margins().SetBounds(0, 0, 8, 0);
        // A failing statement is the user's news, not the server's.
        button->OnClick = [this, action = std::move(action)](TObject*) {
            try {
                if (!FDb) throw EDatabaseError("no connection");
                action();
            } catch (const EDatabaseError&) {
                Label_Status->SetCaption("The database refused that");
            }
        };
        return button;
    }

    // Opens the shared connection when the server left it closed (it then
    // holds the default SQLite file) and creates the table when missing.
    bool Prepare()
    {
        try {
            if (!FDb) throw EDatabaseError("no connection");
            if (!FDb->Connected()) FDb->Open();
            const std::string id = FDb->Backend() == "sqlite3" ? "INTEGER PRIMARY KEY"
                                                               : "INTEGER GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
            FDb->Execute("CREATE TABLE IF NOT EXISTS contacts (id " + id +
                         ", name VARCHAR(200) NOT NULL, phone VARCHAR(100), email VARCHAR(200))");
            return true;
        } catch (const EDatabaseError&) {
            Label_Status->SetCaption("No database connection");
            for (TButton* button : {Button_Search, Button_Add, Button_Save, Button_Delete, Button_New}) button->SetEnabled(false);
            return false;
        }
    }

    void Search()
    {
        const std::string pattern = ContainsPattern(Edit_Search->Text());
        const int found = FDb->QueryIntoGrid(StringGrid_Contacts,
                                             std::string(kSelect) +
                                                 " WHERE LOWER(name) LIKE :p1 ESCAPE '!' OR LOWER(phone) LIKE :p2 ESCAPE '!'"
                                                 " OR LOWER(email) LIKE :p3 ESCAPE '!' ORDER BY name, id",
                                             {pattern, pattern, pattern});
        Label_Status->SetCaption(std::to_string(found) + (found == 1 ? " contact" : " contacts"));
    }

    void LoadContact()
    {
        const std::string id = Edit_Id->Text();
        const TDbRows rows = IsNumber(id) ? FDb->Query(std::string(kSelect) + " WHERE id = :id", {id}) : TDbRows{};
        const bool found = !rows.Rows.empty();
        Edit_Name->SetText(found ? rows.Rows[0][1] : "");
        Edit_Phone->SetText(found ? rows.Rows[0][2] : "");
        Edit_Email->SetText(found ? rows.Rows[0][3] : "");
    }

    bool HasName()
    {
        if (!Edit_Name->Text().empty()) return true;
        Label_Status->SetCaption("A contact needs a name");
        return false;
    }

    bool HasContact()
    {
        if (IsNumber(Edit_Id->Text())) return true;
        Label_Status->SetCaption("Pick a contact first");
        return false;
    }

    void AddContact()
    {
        if (!HasName()) return;
        FDb->Execute("INSERT INTO contacts (name, phone, email) VALUES (:name, :phone, :email)",
                     {Edit_Name->Text(), Edit_Phone->Text(), Edit_Email->Text()});
        const std::string name = Edit_Name->Text();
        Search();
        Label_Status->SetCaption("Added " + name);
    }

    void SaveContact()
    {
        if (!HasContact() || !HasName()) return;
        const long long changed = FDb->Execute("UPDATE contacts SET name = :name, phone = :phone, email = :email WHERE id = :id",
                                               {Edit_Name->Text(), Edit_Phone->Text(), Edit_Email->Text(), Edit_Id->Text()});
        const std::string name = Edit_Name->Text();
        Search();
        Label_Status->SetCaption(changed ? "Saved " + name : "No contact " + Edit_Id->Text());
    }

    // Asks first; the answer comes back as a later request.
    void DeleteContact()
    {
        if (!HasContact()) return;
        const std::string id = Edit_Id->Text();
        const std::string name = Edit_Name->Text().empty() ? "contact " + id : Edit_Name->Text();
        qb::MessageDlg(this, "Delete " + name + "?", mtConfirmation, {mbYes, mbNo}, [this, id](TModalResult answer) {
            if (answer != mrYes) return;
            try {
                RemoveContact(id);
            } catch (const EDatabaseError&) {
                Label_Status->SetCaption("The database refused that");
            }
        });
    }

    void RemoveContact(const std::string& id)
    {
        const long long removed = FDb->Execute("DELETE FROM contacts WHERE id = :id", {id});
        if (Edit_Id->Text() == id) Edit_Id->Clear();
        Search();
        Label_Status->SetCaption(removed ? "Deleted contact " + id : "No contact " + id);
    }

    TADOConnection* FDb;
};

QB_EXPORT TForm* qbLoad(const char*, TADOConnection* AConnection, TApplication* AApp, TScreen*)
{
    return new TContactsForm(AApp, AConnection);
}
