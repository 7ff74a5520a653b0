// Where the plug-ins place a control: Align, Anchors, margins, padding and
// auto-size turned into the edges and sizes of its style, read back from
// the page's data lines.
#include <functional>
#include <map>
#include <regex>

#include "ComponentsFixture.h"

namespace {

class Layout : public Components {
public:
    // A fresh 400 x 300 form.
    void SetUp() override
    {
        // Replacing FForm destroys the previous form, so each call starts from a new form. The
        // cases below call SetUp again for each entry.
        FForm = std::make_unique<TForm>(nullptr);
        FForm->SetName("Form1");
        FForm->SetBorderStyle(bsNone);
        // The right and bottom edges are measured from this 400 x 300 client area. For example, a
        // button at left 10 with width 80 has right = 400 - 10 - 80 = 310.
        FForm->SetClientWidth(400);
        FForm->SetClientHeight(300);
    }

    using Components::Add;
    using Components::FForm;

    // A button at (left, top) of width x height.
    TButton* Button(const std::string& name, int left, int top, int width, int height, TAlign align = alNone,
                    TWinControl* parent = nullptr)
    {
        auto* button = Add<TButton>(name, parent);
        button->SetBounds(left, top, width, height);
        // Align is set after the bounds, so the Left and Top given here are in place when the
        // control joins its aligned siblings.
        button->SetAlign(align);
        return button;
    }
    // The same button with these anchors.
    TButton* Anchored(int left, int top, int width, int height, TAnchors anchors)
    {
        auto* button = Button("B", left, top, width, height);
        button->SetAnchors(anchors);
        return button;
    }

    // The edges and sizes of the control's style as "name=value" words in
    // a fixed order; other members are left out.
    static std::string Placement(TControl* control)
    {
        std::string sty;
        // Of the data lines that start with "<Name>__sty:", the last one wins. With none, sty
        // stays empty and so does the result.
        for (const std::string& line : Lines(Plugin(control).GetData, control))
            if (line.rfind(control->Name() + "__sty:", 0) == 0) sty = line;
        std::map<std::string, std::string> members;
        // Captures each key:"value" member of the style line; a value cannot hold a double quote.
        const std::regex member(R"~(([A-Za-z]+):"([^"]*)")~");
        for (std::sregex_iterator it(sty.begin(), sty.end(), member), end; it != end; ++it)
            members[(*it)[1]] = (*it)[2];
        std::string words;
        for (const char* key : {"left", "right", "top", "bottom", "width", "height"})
            if (members.count(key)) words += (words.empty() ? "" : " ") + std::string(key) + "=" + members[key];
        return words;
    }
};

TEST_F(Layout, AlignAndAnchorsGiveTheEdgesTheControlKeeps)
{
    using TSetUp = std::function<TControl*(Layout&)>;
    const struct {
        const char* Name;
        TSetUp Make;
        const char* Placement;
    } cases[] = {
        {"at its place, as ever", [](Layout& t) { return t.Button("B", 10, 20, 80, 30); },
         "left=10px top=20px width=80px height=30px"},
        {"anchored right", [](Layout& t) { return t.Anchored(10, 20, 80, 30, {akTop, akRight}); },
         "right=310px top=20px width=80px height=30px"},
        {"anchored left and right", [](Layout& t) { return t.Anchored(10, 20, 80, 30, {akLeft, akTop, akRight}); },
         "left=10px right=310px top=20px width=auto height=30px"},
        {"anchored to all four edges", [](Layout& t) { return t.Anchored(10, 20, 80, 30, {akLeft, akTop, akRight, akBottom}); },
         "left=10px right=310px top=20px bottom=250px width=auto height=auto"},
        {"anchored bottom only", [](Layout& t) { return t.Anchored(10, 260, 80, 30, {akLeft, akBottom}); },
         "left=10px bottom=10px width=80px height=30px"},
        {"no anchors keep the centre's share", [](Layout& t) { return t.Anchored(160, 135, 80, 30, {}); },
         "left=calc(50% - 40px) top=calc(50% - 15px) width=80px height=30px"},
        {"alTop", [](Layout& t) { return t.Button("B", 10, 20, 80, 30, alTop); },
         "left=0px right=0px top=0px width=auto height=30px"},
        {"alTop below an earlier one", [](Layout& t) {
             // A has height 40 and B is below it, so B's top is 40.
             t.Button("A", 0, 0, 10, 40, alTop);
             return t.Button("B", 0, 50, 80, 30, alTop);
         },
         "left=0px right=0px top=40px width=auto height=30px"},
        {"alTop ordered by Top before creation", [](Layout& t) {
             auto* b = t.Button("B", 0, 0, 80, 30, alTop);
             t.Button("A", 0, 50, 10, 40, alTop);
             return b;
         },
         "left=0px right=0px top=0px width=auto height=30px"},
        {"alBottom above a later one", [](Layout& t) {
             // A lies lower (Top 250, height 20), so A takes the bottom edge and B sits above it
             // at bottom=20.
             auto* b = t.Button("B", 0, 200, 80, 30, alBottom);
             t.Button("A", 0, 250, 10, 20, alBottom);
             return b;
         },
         "left=0px right=0px bottom=20px width=auto height=30px"},
        {"alLeft between top and bottom", [](Layout& t) {
             t.Button("T", 0, 0, 10, 40, alTop);
             t.Button("D", 0, 0, 10, 20, alBottom);
             t.Button("L", 0, 0, 50, 10, alLeft);
             // T takes 40 at the top, D takes 20 at the bottom and L takes 50 at the left. B, at
             // Left 60, comes after L, which gives left=50, top=40 and bottom=20.
             return t.Button("B", 60, 0, 80, 30, alLeft);
         },
         "left=50px top=40px bottom=20px width=80px height=auto"},
        {"alRight right of nothing", [](Layout& t) {
             t.Button("R", 0, 0, 50, 10, alRight);  // further left, so B is nearest the edge
             // B, at Left 300, is nearer the right edge than R, so B gets right=0.
             return t.Button("B", 300, 0, 80, 30, alRight);
         },
         "right=0px top=0px bottom=0px width=80px height=auto"},
        {"alClient takes what is left", [](Layout& t) {
             t.Button("T", 0, 0, 10, 40, alTop);
             t.Button("D", 0, 0, 10, 20, alBottom);
             t.Button("L", 0, 0, 50, 10, alLeft);
             t.Button("R", 0, 0, 70, 10, alRight);
             // Taken together, the edges are what the four aligned siblings leave: left 50, right
             // 70, top 40, bottom 20.
             return t.Button("B", 5, 5, 80, 30, alClient);
         },
         "left=50px right=70px top=40px bottom=20px width=auto height=auto"},
        {"hidden siblings take no room", [](Layout& t) {
             t.Button("T", 0, 0, 10, 40, alTop)->SetVisible(false);
             return t.Button("B", 5, 5, 80, 30, alClient);
         },
         "left=0px right=0px top=0px bottom=0px width=auto height=auto"},
        {"margins count with AlignWithMargins", [](Layout& t) {
             auto* a = t.Button("A", 0, 0, 10, 40, alTop);
             a->SetAlignWithMargins(true);  // 3 px each
             // A takes 3 + 40 + 3 = 46, and B's own top margin of 2 brings B to top 48. B's left
             // margin of 1 and right margin of 4 give its side edges. C lies below B, and its
             // margins are not applied without AlignWithMargins.
             auto* b = t.Button("B", 0, 50, 80, 30, alTop);
             b->SetAlignWithMargins(true);
             b->Margins().SetBounds(1, 2, 4, 8);
             t.Button("C", 0, 100, 10, 40, alTop)->Margins().SetAll(50);  // below B; not applied
             return b;
         },
         "left=1px right=4px top=48px width=auto height=30px"},
        {"padding of the parent", [](Layout& t) {
             auto* panel = t.Add<TPanel>("P");
             panel->SetBounds(0, 0, 200, 100);
             panel->Padding().SetBounds(5, 6, 7, 8);
             return t.Button("B", 0, 0, 80, 30, alClient, panel);
         },
         "left=5px right=7px top=6px bottom=8px width=auto height=auto"},
        {"anchors inside a panel use its size", [](Layout& t) {
             auto* panel = t.Add<TPanel>("P");
             panel->SetBounds(0, 0, 200, 100);
             // Inside the 200-wide panel, right = 200 - 100 - 80 = 20.
             auto* b = t.Button("B", 100, 10, 80, 30, alNone, panel);
             b->SetAnchors({akTop, akRight});
             return b;
         },
         "right=20px top=10px width=80px height=30px"},
        {"a stretched image is given its share", [](Layout& t) {
             t.Button("T", 0, 0, 10, 40, alTop);
             auto* image = t.Add<TImage>("I");
             image->SetAlign(alClient);
             image->SetAlignWithMargins(true);
             // Top = 40 + 5 = 45. The image also gets sizes: width 100% minus 5 + 5, and height
             // 100% minus 45 + 5 = 50.
             image->Margins().SetAll(5);
             return image;
         },
         "left=5px right=5px top=45px bottom=5px width=calc(100% - 10px) height=calc(100% - 50px)"},
        {"an image anchored on both sides", [](Layout& t) {
             auto* image = t.Add<TImage>("I");
             image->SetBounds(10, 20, 80, 30);
             image->SetAnchors({akLeft, akTop, akRight});
             // Width is 100% minus left 10 plus right 310, which is 320.
             return image;
         },
         "left=10px right=310px top=20px width=calc(100% - 320px) height=30px"},
        {"anchors where the parent has no size keep the start edge", [](Layout& t) {
             auto* pages = t.Add<TPageControl>("Pages");
             auto* sheet = new TTabSheet(t.FForm.get());
             sheet->SetName("Sheet");
             sheet->SetPageControl(pages);
             auto* b = t.Button("B", 10, 20, 80, 30, alNone, sheet);
             // The sheet has no size to measure from, so the right and bottom anchors fall back to
             // left and top.
             b->SetAnchors({akRight, akBottom});
             return b;
         },
         "left=10px top=20px width=80px height=30px"},
        {"auto-sized button", [](Layout& t) {
             auto* b = t.Button("B", 10, 20, 80, 30);
             b->SetAutoSize(true);
             return b;
         },
         "left=10px top=20px width=auto height=30px"},
        {"auto-sized button aligned left keeps its width", [](Layout& t) {
             // With alLeft and AutoSize together, width stays 80 while height becomes auto.
             auto* b = t.Button("B", 10, 20, 80, 30, alLeft);
             b->SetAutoSize(true);
             return b;
         },
         "left=0px top=0px bottom=0px width=80px height=auto"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // TEST_F has already run SetUp once; calling it again here gives each case its own form.
        SetUp();
        EXPECT_EQ(Placement(c.Make(*this)), c.Placement);
    }
}

TEST_F(Layout, LabelsAndEmbeddedFormsFollowTheSameRules)
{
    auto* label = Add<TLabel>("L");
    label->SetBounds(10, 20, 80, 30);
    // A label has AutoSize on by default, so both of its sizes are auto.
    EXPECT_EQ(Placement(label), "left=10px top=20px width=auto height=auto");  // AutoSize by default
    label->SetAlign(alTop);
    EXPECT_EQ(Placement(label), "left=0px right=0px top=0px width=auto height=30px");

    // An embedded form at its place leaves top and size to the server's
    // geometry members; laid out, its style places it.
    auto* inner = Add<TForm>("Inner");
    inner->SetBorderStyle(bsNone);
    inner->SetBounds(10, 20, 80, 30);
    // Only left is given for an embedded form at its place; top and size come from other members.
    EXPECT_EQ(Placement(inner), "left=10px");
    inner->SetAlign(alBottom);
    EXPECT_EQ(Placement(inner), "left=0px right=0px bottom=0px width=auto height=30px");
}

// The update lines of a control follow changes of its siblings and parent,
// which its place depends on.
TEST_F(Layout, SiblingAndParentChangesRestampTheControlsTheyMove)
{
    struct TTrio {
        TButton *Top, *Client, *Anchored;
    };
    const struct {
        const char* Name;
        std::function<void(Layout&, TTrio&)> Change;
        bool MovesAnchored;
    } cases[] = {
        {"a sibling's height", [](Layout&, TTrio& x) { x.Top->SetHeight(50); }, false},
        {"a sibling's visibility", [](Layout&, TTrio& x) { x.Top->SetVisible(false); }, false},
        {"a sibling leaving its Align", [](Layout&, TTrio& x) { x.Top->SetAlign(alNone); }, false},
        {"a sibling's margins", [](Layout&, TTrio& x) { x.Top->Margins().SetTop(9); }, false},
        {"a new aligned sibling", [](Layout& t, TTrio&) { t.Button("N", 0, 0, 10, 10, alLeft); }, false},
        {"a sibling moved to another parent", [](Layout& t, TTrio& x) { x.Top->SetParent(t.Add<TPanel>("P")); }, false},
        {"the parent's padding", [](Layout& t, TTrio&) { t.FForm->Padding().SetLeft(4); }, false},
        {"the parent's size", [](Layout& t, TTrio&) { t.FForm->SetClientWidth(500); }, true},
    };
    // A control's stamp is the newest of its own ChangeStamp and the ContextStamp of each ancestor
    // up to the top. Each change must raise this stamp and alter the placement.
    const auto stamp = [](const TControl* c) {
        std::uint64_t newest = c->ChangeStamp();
        for (const TControl* p = c->Parent(); p; p = p->Parent()) newest = std::max(newest, p->ContextStamp());
        return newest;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        SetUp();
        TTrio x{Button("T", 0, 0, 10, 40, alTop), Button("C", 0, 0, 10, 10, alClient), Button("A", 300, 0, 80, 30)};
        // With margins counted, a change to Top's margins moves the alClient button.
        x.Top->SetAlignWithMargins(true);
        x.Anchored->SetAnchors({akTop, akRight});
        // Only a change in the parent's size is checked on the right-anchored button; every other
        // change is checked on the alClient one.
        TControl* moved = c.MovesAnchored ? x.Anchored : x.Client;
        const std::string before = Placement(moved);
        const std::uint64_t seen = stamp(moved);
        c.Change(*this, x);
        EXPECT_GT(stamp(moved), seen);
        EXPECT_NE(Placement(moved), before);
    }
}

}  // namespace
