// demo: every standard control with live events, a clock driven by a timer,
// an input query, a message box, an embedded form, a main menu with
// shortcuts, Enter in the name field, and an import that runs in the
// background with a progress bar and a Cancel button (Esc).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <quibo/Quibo.h>

// A small form shown inside the demo's own page (any form class is drawn
// by the form plug-in).
class TFormGreeter : public TForm {
    QB_CLASS(TFormGreeter, TForm)

    explicit TFormGreeter(TComponent* AOwner) : TForm(AOwner)
    {
        SetName("GreeterForm");
        SetBorderStyle(bsNone);
        SetBounds(0, 0, 320, 72);
        SetColor(clWhite);
        Greeting = new TLabel(this);
        Greeting->SetName("Greeting");
        Greeting->SetCaption("An embedded form: its controls live in the same page.");
        Greeting->SetBounds(12, 10, 300, 20);
        Greeting->SetParent(this);
        // Once aligned to the top, the label's place comes from the margins, so the bounds set
        // above only give it a starting size.
        Greeting->SetAlign(alTop);
        Greeting->SetAlignWithMargins(true);
        Greeting->Margins().SetBounds(12, 10, 12, 6);
        auto* wave = new TButton(this);
        wave->SetName("WaveButton");
        wave->SetCaption("Wave");
        wave->SetBounds(12, 36, 90, 28);
        wave->SetParent(this);
        // Captures this, so each greeter changes only its own label, even if several are embedded.
        wave->OnClick = [this](TObject*) { Greeting->SetCaption("Hello from the embedded form!"); };
    }

    // Kept as a member because the Wave handler changes it long after construction.
    TLabel* Greeting;
};

class TDemoForm : public TForm {
    QB_CLASS(TDemoForm, TForm)

    explicit TDemoForm(TComponent* AOwner) : TForm(AOwner)
    {
        SetName("DemoForm");
        SetCaption("Quibo demo");
        SetBorderStyle(bsNone);
        SetColor(clWhite);

        // The menu handlers read Name only when clicked, so building the menu before Name is
        // assigned is fine.
        BuildMenu();
        // Make records every control parented to the form in FFlow, in creation order, and Layout
        // stacks them in that order.
        Title = Make<TLabel>("Title", this, 320, 32);
        Title->SetCaption("Every control, live");
        Title->Font().SetSize(16);
        Title->Font().SetStyle(TFontStyle::fsBold, true);
        Clock = Make<TLabel>("Clock", this, 320, 24);
        auto* tick = new TTimer(this);
        tick->SetName("ClockTimer");
        tick->SetInterval(1000);
        // Refreshes the caption every second; the next line fills it at once so the page does not
        // show an empty clock before the first tick.
        tick->OnTimer = [this](TObject*) { Clock->SetCaption("Server time " + FormatDateTime("hh:nn:ss", Now())); };
        Clock->SetCaption("Server time " + FormatDateTime("hh:nn:ss", Now()));

        // Text
        Name = Make<TEdit>("NameEdit", this, 320, 32);
        Name->SetTextHint("Type your name");
        Echo = Make<TLabel>("EchoLabel", this, 320, 24);
        Echo->SetCaption("You typed nothing yet.");
        // Runs on every change of the text, so the echo follows each keystroke.
        Name->OnChange = [this](TObject*) { Echo->SetCaption("You typed: " + Name->Text()); };
        // Only this field's keys go to the server: it is the one with a key handler.
        Name->OnKeyDown = [this](TObject*, std::uint16_t& key, TShiftState) {
            // Enter greets with the current text, or asks for a name first when the field is
            // empty.
            if (key == VK_RETURN) Echo->SetCaption(Name->Text().empty() ? "Type a name first." : "Hello, " + Name->Text() + "!");
        };
        auto* notes = Make<TMemo>("NotesMemo", this, 320, 72);
        notes->Lines().Add("A memo keeps several lines.");

        // Choices
        auto* agree = Make<TCheckBox>("AgreeBox", this, 320, 24);
        agree->SetCaption("Send me news");
        auto* small = Make<TRadioButton>("SmallRadio", this, 150, 24);
        small->SetCaption("Small");
        small->SetChecked(true);
        auto* large = Make<TRadioButton>("LargeRadio", this, 150, 24);
        large->SetCaption("Large");
        auto* fruit = Make<TComboBox>("FruitCombo", this, 320, 36);
        for (const char* item : {"Apple", "Banana", "Cherry"}) fruit->Items().Add(item);
        fruit->SetStyle(csDropDownList);
        fruit->SetItemIndex(0);
        auto* city = Make<TListBox>("CityList", this, 320, 96);
        for (const char* item : {"Berlin", "Lisbon", "Osaka", "Toronto"}) city->Items().Add(item);
        Choice = Make<TLabel>("ChoiceLabel", this, 320, 24);
        // One handler shared by all choice controls. It rebuilds the summary from their current
        // state, so it does not matter which control fired. At start it reads "No news, small, "
        // plus the combo's text, and a city is added only when the list has a selected index.
        const auto summarize = [=, this](TObject*) {
            Choice->SetCaption(std::string(agree->Checked() ? "News, " : "No news, ") + (large->Checked() ? "large, " : "small, ") +
                               fruit->Text() + (city->ItemIndex() >= 0 ? ", " + city->Items()[city->ItemIndex()] : ""));
        };
        // Chained assignment gives all four controls the same handler.
        agree->OnClick = small->OnClick = large->OnClick = city->OnClick = summarize;
        fruit->OnChange = summarize;
        // Called once with no sender so the label is correct before any event.
        summarize(nullptr);

        // Numbers and dates
        auto* volume = Make<TTrackBar>("VolumeBar", this, 320, 32);
        volume->SetMax(100);
        volume->SetPosition(30);
        auto* level = Make<TProgressBar>("LevelBar", this, 320, 20);
        level->SetPosition(30);
        // The progress bar mirrors the track bar; both start at 30, so they agree before the first
        // move.
        volume->OnChange = [=](TObject*) { level->SetPosition(volume->Position()); };
        auto* count = Make<TSpinEdit>("CountSpin", this, 150, 36);
        count->SetMinValue(0);
        count->SetMaxValue(10);
        count->SetValue(3);
        auto* day = Make<TDateTimePicker>("DayPicker", this, 160, 36);
        auto* numbers = Make<TLabel>("NumbersLabel", this, 320, 24);
        const auto showNumbers = [=](TObject*) {
            // Shows the spin value and the picked date as year-month-day.
            numbers->SetCaption(std::to_string(count->Value()) + " on " + FormatDateTime("yyyy-mm-dd", day->Date()));
        };
        count->OnChange = day->OnChange = showNumbers;
        showNumbers(nullptr);

        // A grid and tabs
        auto* grid = Make<TStringGrid>("PlanetGrid", this, 320, 170);
        grid->SetColCount(3);
        grid->SetRowCount(4);
        // No fixed columns, so all three columns are data; row 0 holds the headings.
        grid->SetFixedCols(0);
        grid->SetDefaultColWidth(104);
        const std::vector<std::vector<std::string>> planets{{"Planet", "Moons", "Day"}, {"Earth", "1", "24 h"},
                                                            {"Mars", "2", "25 h"}, {"Jupiter", "95", "10 h"}};
        // Four rows by three columns match the table; SetCells takes the column first, then the
        // row.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) grid->SetCells(c, r, planets[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
        // Picking a planet in the tree marks its row in the grid.
        auto* tree = Make<TTreeView>("PlanetTree", this, 320, 120);
        for (const auto& [group, names] : std::vector<std::pair<const char*, std::vector<const char*>>>{
                 {"Inner planets", {"Mercury", "Venus", "Earth", "Mars"}}, {"Outer planets", {"Jupiter", "Saturn"}}}) {
            TTreeNode* node = tree->Items().Add(nullptr, group);
            for (const char* name : names) tree->Items().AddChild(node, name);
        }
        // Opens the first group, the inner planets.
        tree->Items().GetFirstNode()->Expand(false);
        tree->OnChange = [=](TObject*, TTreeNode* node) {
            // Searches the rows below the fixed rows. A null node skips the loop. Only Earth, Mars
            // and Jupiter have grid rows, so other planets and the group nodes leave the grid as
            // it is.
            for (int r = grid->FixedRows(); node && r < grid->RowCount(); ++r)
                if (grid->Cells(0, r) == node->Text()) grid->FocusCell(0, r);
        };
        auto* tabs = Make<TPageControl>("InfoTabs", this, 320, 120);
        for (const char* caption : {"About", "Ask", "Import"}) {
            // Owned by the form but placed in the tabs; Pages(0) to Pages(2) are these sheets in
            // loop order, which the code below relies on.
            auto* sheet = new TTabSheet(this);
            sheet->SetName(std::string("Tab") + caption);
            sheet->SetCaption(caption);
            sheet->SetPageControl(tabs);
        }
        auto* about = Make<TLabel>("AboutLabel", tabs->Pages(0), 290, 48);
        about->SetCaption("Each control is drawn by its own component plug-in.");
        about->SetWordWrap(true);
        // Fills its tab, whatever size the tabs have.
        about->SetAlign(alClient);
        about->SetAlignWithMargins(true);
        about->Margins().SetAll(12);
        auto* ask = Make<TButton>("AskButton", tabs->Pages(1), 140, 32);
        ask->SetCaption("Ask my name");
        // The last argument tags the query; the answer is read in the OnStartDock handler, which
        // checks for the same tag.
        ask->OnClick = [this](TObject*) { qb::InputQuery(this, "Who are you?", "Your name", Name->Text(), "askname"); };
        auto* forget = Make<TButton>("ForgetButton", tabs->Pages(1), 140, 32);
        forget->SetLeft(150);
        forget->SetCaption("Forget my name");
        forget->OnClick = [this](TObject*) {
            // The answer arrives in the callback; anything but Yes keeps the name.
            qb::MessageDlg(this, "Forget the name you gave?", mtConfirmation, {mbYes, mbNo}, [this](TModalResult answer) {
                if (answer != mrYes) return;
                Name->SetText("");
                qb::ShowMessage(this, "Name forgotten.");
            });
        };
        BuildImport(tabs->Pages(2));
        // Reads the result of the name query. Only when the interaction tag is "askname" does it
        // copy the value into the field and greet with it.
        OnStartDock = [this](TObject*, TDragDockObject*&) {
            if (qb::InteractionMethod(this) == "askname") {
                Name->SetText(qb::InteractionValue(this));
                qb::ShowMessage(this, "Hello, " + qb::InteractionValue(this) + "!", qb::TMessageKind::Success);
            }
        };

        auto* picture = Make<TImage>("Logo", this, 64, 64);
        picture->SetPicture("media/quibo.png");
        picture->SetStretch(true);
        auto* host = Make<TPanel>("GreeterPanel", this, 320, 72);
        host->SetBevelOuter(bvNone);
        // The embedded form is parented to the panel and aligned to fill it; Show makes it part of
        // the page.
        auto* greeter = new TFormGreeter(this);
        greeter->SetParent(host);
        greeter->SetAlign(alClient);
        greeter->Show();

        // Knows the page's width at init and on every resize; OnResize would
        // do the same.
        OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { Layout(); };
        // First layout, run after every flowed control exists; a control made later would stay
        // unplaced until the next Layout.
        Layout();
    }

    // Each step moves the bar by 100 / 20 = 5 percent.
    static constexpr int ImportSteps = 20;

private:
    // The import runs on a worker: it never touches the form, it queues each
    // step's progress back to the core thread. Other pages stay quick.
    void BuildImport(TWinControl* sheet)
    {
        // These controls sit on the tab sheet, not the form, so Make keeps them out of FFlow and
        // Layout leaves them where they are.
        ImportButton = Make<TButton>("ImportButton", sheet, 100, 32);
        ImportButton->SetCaption("Import");
        ImportButton->OnClick = [this](TObject*) { StartImport(); };
        CancelButton = Make<TButton>("CancelButton", sheet, 100, 32);
        CancelButton->SetLeft(110);
        CancelButton->SetCaption("Cancel");
        CancelButton->SetEnabled(false);
        // Esc anywhere on the page cancels a running import.
        CancelButton->SetCancel(true);
        CancelButton->OnClick = [this](TObject*) {
            // Terminate only sets a flag that the worker checks before each step, so cancelling
            // takes effect after the current sleep. A null FImport means nothing is running.
            if (FImport) FImport->Terminate();
        };
        ImportBar = Make<TProgressBar>("ImportBar", sheet, 290, 20);
        ImportBar->SetTop(42);
        ImportLabel = Make<TLabel>("ImportLabel", sheet, 290, 24);
        ImportLabel->SetTop(68);
        ImportLabel->SetCaption("Nothing imported yet.");
    }

    void StartImport()
    {
        // One import at a time; FImport stays set until the finish callback clears it.
        if (FImport) return;
        // The worker and its queued steps hold this reference, not the raw pointer; a step whose
        // Get returns null does nothing.
        const TFormRef<TDemoForm> self(this);
        try {
            FImport = qb::RunInBackground(
                this,
                [self] {
                    // Stops after 20 steps, or earlier when cancelled; the check runs before each
                    // step.
                    for (int step = 1; step <= ImportSteps && !TThread::CheckTerminated(); ++step) {
                        TThread::Sleep(150);  // a batch of rows
                        // The update runs later on the core thread with step copied in. For
                        // example, step 7 sets 7 * 100 / 20 = 35 percent.
                        TThread::Queue(nullptr, [self, step] {
                            if (TDemoForm* form = self.Get()) form->ImportBar->SetPosition(step * 100 / ImportSteps);
                        });
                    }
                },
                [this](TThread* work) {
                    FImport = nullptr;
                    ImportButton->SetEnabled(true);
                    CancelButton->SetEnabled(false);
                    ImportLabel->SetCaption(work->Terminated()
                                                ? "Import cancelled at " + std::to_string(ImportBar->Position()) + "%."
                                                : "Import done.");
                });
        } catch (const EThreadQueueFull& e) {
            // Nothing was started, so the buttons stay as they were and only the reason is shown.
            ImportLabel->SetCaption(e.what());
            return;
        }
        // The page switches to its running state only after a successful start.
        ImportBar->SetPosition(0);
        ImportLabel->SetCaption("Importing...");
        ImportButton->SetEnabled(false);
        CancelButton->SetEnabled(true);
    }

    template <typename T>
    T* Make(const char* name, TWinControl* parent, int width, int height)
    {
        // Owned by the form whatever its parent, so it is freed with the form.
        auto* control = new T(this);
        control->SetName(name);
        control->SetBounds(0, 0, width, height);
        control->SetParent(parent);
        // Only direct children of the form take part in Layout; controls on tabs or panels keep
        // their own positions.
        if (parent == this) FFlow.push_back(control);
        return control;
    }

    void BuildMenu()
    {
        auto* menu = new TMainMenu(this);
        menu->SetName("MainMenu");
        // Creates a menu item owned by the form. A null action leaves OnClick unset, which the
        // File and Help entries use.
        const auto item = [this](TMenuItem* parent, const char* name, const char* caption, std::function<void()> action) {
            auto* entry = new TMenuItem(this);
            entry->SetName(name);
            entry->SetCaption(caption);
            if (action) entry->OnClick = [action](TObject*) { action(); };
            parent->Add(entry);
            return entry;
        };
        auto* file = item(menu->Items(), "FileMenu", "File", nullptr);
        // The item is returned so a shortcut can be set; Alt+R clears the name just as the menu
        // entry does.
        item(file, "ResetItem", "Reset name", [this] { Name->SetText(""); })->SetShortCut(TextToShortCut("Alt+R"));
        auto* help = item(menu->Items(), "HelpMenu", "Help", nullptr);
        item(help, "AboutItem", "About", [this] { qb::Notify(this, "Quibo demo", "A form of the server, drawn by Vue and Element."); })
            ->SetShortCut(TextToShortCut("F1"));
    }

    // Two columns on a wide page, one on a phone.
    void Layout()
    {
        const bool narrow = qb::IsPhone(this);
        const int column = 336, margin = 16, gap = 10;
        const int columns = narrow ? 1 : 2;
        // Both columns start 40 px below the top margin, leaving room for the title and the clock.
        int y[2] = {margin + 40, margin + 40};
        // Splits FFlow by index, with the first half in the left column. FFlow holds 21 controls,
        // so half is 11 and indices 0 to 10 go left; Title and Clock count in that split even
        // though they are placed apart.
        const std::size_t half = (FFlow.size() + 1) / 2;
        for (std::size_t i = 0; i < FFlow.size(); ++i) {
            TControl* control = FFlow[i];
            if (control == Title || control == Clock) continue;
            const int c = columns == 1 ? 0 : (i < half ? 0 : 1);
            int x = margin + c * column;
            // Radio buttons and the spin/date pair share a row.
            const std::string& name = control->Name();
            // The second of a pair moves 160 px right and back up to the row of the control before
            // it. This depends on FFlow[i - 1] being its partner in the same column: SmallRadio
            // and LargeRadio are 6 and 7 (left), CountSpin and DayPicker are 13 and 14 (right).
            const bool second = name == "LargeRadio" || name == "DayPicker";
            if (second) {
                x += 160;
                // For example, after SmallRadio y has grown by 24 + 10; LargeRadio takes those 34
                // back and lands on SmallRadio's row.
                y[c] -= gap + FFlow[i - 1]->Height();
            }
            control->SetBounds(x, y[c], control->Width(), control->Height());
            y[c] += control->Height() + gap;
        }
        Title->SetBounds(margin, margin, 320, 32);
        // The clock sits right of the title on a wide page and under it on a phone.
        Clock->SetBounds(narrow ? margin : margin + column, narrow ? margin + 30 : margin + 6, 320, 24);
        // On a phone every flowed control moves down 24 px to clear the clock under the title; the
        // height adds the same 24 below.
        if (narrow) {
            for (auto* control : FFlow)
                if (control != Title && control != Clock) control->SetTop(control->Top() + 24);
        }
        // Two columns give 16 * 2 + 2 * 336 - 10 = 694 px; one column gives 358 px.
        SetClientWidth(margin * 2 + columns * column - gap);
        SetClientHeight(std::max(y[0], y[1]) + margin + (narrow ? 24 : 0));
    }

    TLabel *Title, *Clock, *Echo, *Choice, *ImportLabel;
    TEdit* Name;
    TButton *ImportButton, *CancelButton;
    TProgressBar* ImportBar;
    TThread* FImport = nullptr;  // the import running, until its OnTerminate
    // Controls made with the form as parent, in creation order, for Layout to place.
    std::vector<TControl*> FFlow;
};

QB_EXPORT TForm* qbLoad(const char*, TADOConnection*, TApplication* AApp, TScreen*)
{
    return new TDemoForm(AApp);
}
