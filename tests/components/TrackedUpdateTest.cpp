// Updates built from what changed against updates built from whole
// snapshots, over random changes to forms of every standard class.
#include <functional>
#include <random>

#include "ComponentsFixture.h"
#include "UpdateTracker.h"

namespace {
// A form class whose name does not tell that it is one.
class TNotePane : public TForm {
    // TNotePane adds nothing to TForm, so the walk in Components() reaches its label only because
    // it checks for forms with dynamic_cast rather than by class name.
    QB_CLASS(TNotePane, TForm)
    using TForm::TForm;
};

using TMaker = std::function<TComponent*(TForm& root, TWinControl* parent)>;

// Every component is owned by the root form. Only controls get the chosen parent, so a timer or a
// main menu ignores the parent argument.
template <class T>
TComponent* Make(TForm& root, TWinControl* parent)
{
    auto* component = new T(&root);
    if constexpr (std::is_base_of_v<TControl, T>) component->SetParent(parent);
    return component;
}

// Every standard class, as an app creates it.
const std::vector<TMaker>& Makers()
{
    // Built once and shared by every TRandomForm. The constructor runs these makers in order, so
    // the last maker finds the TPageControl created before it and adds a sheet to it. Later random
    // creations fall back to a label only if every page control owned by the root has been
    // deleted.
    static const std::vector<TMaker> makers = {
        Make<TButton>,      Make<TCheckBox>, Make<TComboBox>, Make<TDateTimePicker>, Make<TEdit>,
        Make<TFileUpload>,  Make<TImage>,    Make<TLabel>,    Make<TListBox>,        Make<TMemo>,
        Make<TPageControl>, Make<TPanel>,    Make<TProgressBar>, Make<TRadioButton>, Make<TSpinEdit>,
        Make<TStringGrid>,  Make<TTimer>,    Make<TTrackBar>, Make<TTreeView>,
        [](TForm& root, TWinControl*) -> TComponent* {
            // A form inside the form: its own snapshot comes with the outer one.
            auto* inner = new TForm(&root);
            // The button is owned by the inner form, not the root, so Components() lists it only
            // by walking into that form.
            new TButton(inner);
            return inner;
        },
        [](TForm& root, TWinControl*) -> TComponent* {
            auto* inner = new TNotePane(&root);
            new TLabel(inner);
            return inner;
        },
        [](TForm& root, TWinControl*) -> TComponent* {
            auto* menu = new TMainMenu(&root);
            auto* item = new TMenuItem(menu);
            item->SetCaption("File");
            menu->Items()->Add(item);
            return menu;
        },
        [](TForm& root, TWinControl*) -> TComponent* {
            // Only page controls owned directly by the root are searched. Without one, a plain
            // label is returned so the maker still yields a named component.
            for (int i = 0; i < root.ComponentCount(); ++i)
                if (auto* pages = dynamic_cast<TPageControl*>(root.Components(i))) {
                    auto* sheet = new TTabSheet(&root);
                    sheet->SetPageControl(pages);
                    return sheet;
                }
            return new TLabel(&root);
        },
    };
    return makers;
}

// Applies seeded random changes to a root form through its public setters. The same seed replays
// the same sequence of changes, which lets a failing seed and step be rerun exactly.
class TRandomForm {
public:
    TRandomForm(TForm& root, unsigned seed) : FRoot(root), FRandom(seed)
    {
        // Creates one component of each of the 23 makers, named C1 to C23, each under a container
        // picked from those that already exist.
        for (std::size_t i = 0; i < Makers().size(); ++i) Create(i);
    }

    // A few random changes, as one event's handlers might make them.
    void Change()
    {
        // Pick(5) gives 0 to 4 changes, so some events change nothing, and the two updates must
        // then agree on an empty result.
        const int count = Pick(5);
        for (int i = 0; i < count; ++i) ChangeOne();
    }

    // A control the user might be typing in, or none.
    std::string Typed()
    {
        const auto all = Components();
        // An empty name half the time stands for no focused control. Otherwise any listed
        // component is named, including ones inside inner forms.
        if (all.empty() || Pick(2) == 0) return {};
        return all[static_cast<std::size_t>(Pick(static_cast<int>(all.size())))]->Name();
    }

private:
    // The result lies in [0, below - 1], so below must be at least 1. Callers check for an empty
    // list first, and AnyContainer's list always holds the root.
    int Pick(int below) { return std::uniform_int_distribution<int>(0, below - 1)(FRandom); }
    bool Coin() { return Pick(2) == 1; }

    // Owned components of the root and of forms inside it.
    std::vector<TComponent*> Components() const
    {
        std::vector<TComponent*> all;
        // std::function allows the lambda to call itself. It descends only into forms, so menu
        // items owned by a menu are never picked as targets.
        const std::function<void(TComponent&)> walk = [&](TComponent& owner) {
            for (int i = 0; i < owner.ComponentCount(); ++i) {
                TComponent* component = owner.Components(i);
                all.push_back(component);
                if (dynamic_cast<TForm*>(component)) walk(*component);
            }
        };
        walk(FRoot);
        return all;
    }

    TWinControl* AnyContainer()
    {
        // The root is always present, so Pick never receives 0. Panels and tab sheets owned by
        // inner forms also count as containers.
        std::vector<TWinControl*> containers{&FRoot};
        for (auto* component : Components())
            if (dynamic_cast<TPanel*>(component) || dynamic_cast<TTabSheet*>(component))
                containers.push_back(static_cast<TWinControl*>(component));
        return containers[static_cast<std::size_t>(Pick(static_cast<int>(containers.size())))];
    }

    void Create(std::size_t maker)
    {
        TComponent* component = Makers()[maker](FRoot, AnyContainer());
        // FNames is incremented before use and never decremented, so names are unique even after
        // deletes and renames. For example, the third call yields C3 with caption "text 3".
        component->SetName("C" + std::to_string(++FNames));
        if (auto* control = dynamic_cast<TControl*>(component)) control->SetCaption("text " + std::to_string(FNames));
    }

    void ChangeOne()
    {
        const auto all = Components();
        // Values 0 to 2 create, delete or rename. Values 3 to 13 are control changes. The rest go
        // to ChangeOwn, as do 0, 1 and 3 to 13 whenever their guard fails: with 60 components,
        // what == 0 falls past the switch into ChangeOwn.
        const int what = Pick(22);
        if (what == 0 && all.size() < 60) return Create(static_cast<std::size_t>(Pick(static_cast<int>(Makers().size()))));
        if (all.empty()) return;
        TComponent* target = all[static_cast<std::size_t>(Pick(static_cast<int>(all.size())))];
        // A delete only happens while more than five components are listed, so the form never
        // empties from deletes alone.
        if (what == 1 && all.size() > 5) {
            delete target;
            return;
        }
        if (what == 2) return target->SetName("C" + std::to_string(++FNames));
        if (auto* control = dynamic_cast<TControl*>(target); control && what < 14) {
            switch (what) {
            // Markup characters in a caption check that both ways of building an update escape
            // them the same way.
            case 3: return control->SetCaption(Coin() ? "caption " + std::to_string(Pick(4)) : "<b>&'\"</b>");
            case 4: return control->SetVisible(Coin());
            case 5: return control->SetEnabled(Coin());
            case 6: return control->SetColor(Coin() ? clRed : clBtnFace);
            case 7: return control->SetBounds(Pick(50), Pick(50), 10 + Pick(100), 10 + Pick(50));
            case 8: return Coin() ? control->Font().SetSize(8 + Pick(10)) : control->Font().SetColor(clBlue);
            // The hint is either a JSON-shaped value or empty, so both the set and the cleared
            // state get compared.
            case 9: return control->SetHint(Coin() ? R"({"placeholder":"p)" + std::to_string(Pick(3)) + "\"}" : "");
            case 10:
                if (Coin()) control->OnClick = [](TObject*) {};
                else control->OnClick = nullptr;
                return;
            case 11:
                // The root, forms and tab sheets keep their parents. A tab sheet's parent is its
                // page control, not a container from AnyContainer.
                if (control != &FRoot && !dynamic_cast<TForm*>(control) && !dynamic_cast<TTabSheet*>(control)) {
                    TWinControl* parent = AnyContainer();
                    // Never into itself or its own subtree.
                    for (TControl* c = parent; c; c = c->Parent())
                        if (c == control) return;
                    // The ancestor walk above has already ruled out moving a panel or sheet into
                    // its own subtree.
                    control->SetParent(parent);
                }
                return;
            // Places that depend on siblings and the parent.
            case 12: return control->SetAlign(static_cast<TAlign>(Pick(7)));
            case 13:
                if (const int n = Pick(4); n == 0) control->SetAnchors(Coin() ? TAnchors{akRight, akBottom} : TAnchors{akLeft, akTop});
                else if (n == 1) control->SetAlignWithMargins(Coin());
                else if (n == 2) control->Margins().SetTop(Pick(9));
                else if (auto* container = dynamic_cast<TWinControl*>(control)) container->Padding().SetLeft(Pick(9));
                return;
            }
        }
        ChangeOwn(target);
    }

    // A change only its own class has.
    void ChangeOwn(TComponent* target)
    {
        // n is drawn once, from 0 to 5, before the class is known. For list controls, n - 1 gives
        // indices from -1 to 4, which can exceed the current item count.
        const int n = Pick(6);
        if (auto* x = dynamic_cast<TCheckBox*>(target)) return x->SetChecked(Coin());
        if (auto* x = dynamic_cast<TRadioButton*>(target)) return x->SetChecked(Coin());
        if (auto* x = dynamic_cast<TComboBox*>(target)) {
            if (Coin()) x->Items().Add("item " + std::to_string(n));
            else x->SetItemIndex(n - 1);
            return;
        }
        if (auto* x = dynamic_cast<TListBox*>(target)) {
            if (Coin()) x->Items().Add("item " + std::to_string(n));
            else x->SetItemIndex(n - 1);
            return;
        }
        if (auto* x = dynamic_cast<TMemo*>(target)) {
            if (n == 0) x->Lines().Clear();
            else if (Coin()) x->Lines().Add("line " + std::to_string(n));
            else x->SetReadOnly(Coin());
            return;
        }
        if (auto* x = dynamic_cast<TSpinEdit*>(target)) return x->SetValue(n);
        if (auto* x = dynamic_cast<TEdit*>(target)) {
            // n of 0 or 1 toggles the password char, 2 or 3 sets a hint, and 4 or 5 sets the max
            // length.
            if (n < 2) return x->SetPasswordChar(Coin() ? '*' : '\0');
            if (n < 4) return x->SetTextHint("hint " + std::to_string(n));
            return x->SetMaxLength(n);
        }
        if (auto* x = dynamic_cast<TProgressBar*>(target)) return x->SetPosition(n * 20);
        if (auto* x = dynamic_cast<TTrackBar*>(target)) return x->SetPosition(n);
        if (auto* x = dynamic_cast<TStringGrid*>(target)) {
            // The % keeps the column and row below the grid's current counts. SetColCount(2 + n)
            // never sets fewer than 2 columns.
            if (Coin()) return x->SetCells(n % x->ColCount(), n % x->RowCount(), "cell " + std::to_string(n));
            return x->SetColCount(2 + n);
        }
        // n % 3 - 1 gives -1, 0 or 1.
        if (auto* x = dynamic_cast<TPageControl*>(target)) return x->SetActivePageIndex(n % 3 - 1);
        if (auto* x = dynamic_cast<TTabSheet*>(target)) return x->SetTabVisible(Coin());
        if (auto* x = dynamic_cast<TTimer*>(target)) {
            if (Coin()) return x->SetEnabled(Coin());
            return x->SetInterval(static_cast<unsigned>(100 * n));
        }
        if (auto* x = dynamic_cast<TMainMenu*>(target)) {
            if (Coin()) {
                auto* item = new TMenuItem(x);
                item->SetCaption("item " + std::to_string(n));
                x->Items()->Add(item);
            } else if (x->Items()->Count() > 0) {
                x->Items()->Items(0)->SetVisible(Coin());
            }
            return;
        }
        if (auto* x = dynamic_cast<TImage*>(target)) return x->SetPicture("/p" + std::to_string(n) + ".png");
        if (auto* x = dynamic_cast<TDateTimePicker*>(target)) return x->SetDate(45000 + n);
        if (auto* x = dynamic_cast<TFileUpload*>(target)) return x->SetUploadCaption("up " + std::to_string(n));
        if (auto* x = dynamic_cast<TPanel*>(target)) return x->SetBevelWidth(n);
        if (auto* x = dynamic_cast<TTreeView*>(target)) {
            TTreeNodes& items = x->Items();
            // A random existing node is picked, or null when the tree is empty. With no node, or
            // when n == 0, a node is added under the picked one.
            TTreeNode* node = items.Count() > 0 ? items.Item(Pick(items.Count())) : nullptr;
            if (!node || n == 0) return void(items.AddChild(node, "node " + std::to_string(n)));
            switch (n) {
            case 1: return node->SetText(Coin() ? "text " + std::to_string(Pick(4)) : "<b>&'\"</b>");
            case 2: return node->SetExpanded(!node->Expanded());
            case 3: return node->SetSelected(Coin());
            case 4: return node->Delete();
            default: return void(items.Insert(node, "before"));
            }
        }
    }

    // A reference: the root must outlive this object, as in the test, where root is declared
    // before form.
    TForm& FRoot;
    std::mt19937 FRandom;
    int FNames = 0;
};
}  // namespace

class TrackedUpdate : public Components {};

// Between two requests nothing else touches the form: the update built from
// what changed is the update built from whole snapshots, byte for byte.
TEST_F(TrackedUpdate, SameAsWholeSnapshotsOverRandomChanges)
{
    // 40 seeds of 30 steps each give 1200 compared updates. Each step takes the baseline and the
    // snapshot before Change, so both methods cover the same changes, and both receive the same
    // typed name.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        TForm root(nullptr);
        root.SetName("Main");
        TRandomForm form(root, seed);
        for (int step = 0; step < 30; ++step) {
            const TUpdateBaseline baseline = qbUpdateBaseline(&root);
            const TSnapshot before = qbFormToSnapshot(&root);
            form.Change();
            const std::string typed = form.Typed();
            const std::string whole = qbSnapshotToUpdate(before, qbFormToSnapshot(&root), typed);
            // ASSERT stops at the first mismatch, and the message gives the seed and step to
            // replay it.
            ASSERT_EQ(qbUpdateSince(baseline, &root, typed), whole) << "seed " << seed << ", step " << step;
        }
    }
}

// Lines added to a memo change what its page shows: they reach the next
// update, and fire OnChange once each as the classic memo does.
TEST_F(TrackedUpdate, MemoLinesReachTheUpdateAndFireOnChange)
{
    auto* memo = Add<TMemo>("Memo1");
    int changes = 0;
    memo->OnChange = [&](TObject*) { ++changes; };
    const TUpdateBaseline baseline = qbUpdateBaseline(FForm.get());
    // Each Add fires OnChange by itself: two adds make 2, and the Clear below makes 3.
    memo->Lines().Add("first");
    memo->Lines().Add("second");
    EXPECT_EQ(changes, 2);
    const std::string update = qbUpdateSince(baseline, FForm.get(), "");
    // The lines appear joined by an escaped newline, a backslash then n, inside a string literal
    // of the update.
    EXPECT_NE(update.find("first\\nsecond"), std::string::npos) << update;
    memo->Lines().Clear();
    EXPECT_EQ(changes, 3);
}

// What changed since the last reply is sent, whoever changed it: a change
// made outside this form's requests (another page's handler) comes with the
// next update, where whole snapshots taken around the event would miss it.
TEST_F(TrackedUpdate, ChangesBetweenRequestsComeWithTheNextUpdate)
{
    auto* label = Add<TLabel>("Label1");
    label->SetCaption("before");
    // Taking an update right away consumes what was pending since the label was added, so only the
    // later caption change remains.
    qbUpdateSince(qbUpdateBaseline(FForm.get()), FForm.get(), "");
    label->SetCaption("changed elsewhere");
    const TUpdateBaseline baseline = qbUpdateBaseline(FForm.get());
    const TSnapshot before = qbFormToSnapshot(FForm.get());
    // Snapshots taken around no event see no difference, while the tracked update still carries
    // the earlier change.
    EXPECT_EQ(qbSnapshotToUpdate(before, qbFormToSnapshot(FForm.get()), ""), "");
    const std::string update = qbUpdateSince(baseline, FForm.get(), "");
    EXPECT_NE(update.find("changed elsewhere"), std::string::npos) << update;
    // And only once.
    EXPECT_EQ(qbUpdateSince(qbUpdateBaseline(FForm.get()), FForm.get(), ""), "");
}
