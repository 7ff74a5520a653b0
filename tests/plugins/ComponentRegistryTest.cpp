/*
 * Checks the component registry that qbLoadVclRegistry fills from a folder of plug-in libraries:
 * each file whose name ends in .so, in any letter case, becomes one entry in the global
 * VclRegistry, in name order, with one progress call per file. Each entry holds the library's
 * instance and one function slot per optional export, null when the export or the whole library is
 * missing. qbFindVclExact looks a class up by its name in any case, and qbFindVclForRender also
 * serves form classes from the TForm library. TearDown releases the libraries and then clears the
 * global list, so no test sees another's entries.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <quibo/Forms.h>
#include <quibo/StdCtrls.h>

#include "ComponentRegistry.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {
const fs::path BuiltVcls = fs::path(QUIBO_TEST_BASE_DIR) / "vcls";
const fs::path BuiltApps = fs::path(QUIBO_TEST_BASE_DIR) / "apps";

// A form class whose name does not tell that it is one.
class TNotePane : public TForm {
    QB_CLASS(TNotePane, TForm)
    using TForm::TForm;
};

// One progress call: 1-based position, total file count and the lowercased file name; the
// defaulted == lets whole sequences be compared at once.
struct Progress {
    int position, count;
    std::string fileName;
    bool operator==(const Progress&) const = default;
};

// A vcls folder laid out by each test from the built test plug-ins.
class ComponentRegistry : public ::testing::Test {
protected:
    void Put(const fs::path& built, const std::string& as) { fs::copy_file(built, Vcls() / as); }
    fs::path Vcls() const { return FBase.Path(); }

    // Runs the load and returns every progress call in order.
    std::vector<Progress> Load()
    {
        std::vector<Progress> seen;
        qbLoadVclRegistry(Vcls(), [&](int position, int count, const std::string& name) {
            seen.push_back({position, count, name});
        });
        return seen;
    }

    void TearDown() override
    {
        // Release alone keeps the entries, so clear follows it.
        qbReleaseVclRegistry();
        VclRegistry.clear();
    }

    TTempFolder FBase;
};
}  // namespace

TEST_F(ComponentRegistry, ListsLibrariesIgnoringCaseAndLoadsEachInOrder)
{
    Put(BuiltVcls / "qbtedit.so", "qbtedit.so");
    Put(BuiltVcls / "qbtbutton.so", "qbtbutton.so");
    Put(BuiltVcls / "qbtlabel.so", "QBTLabel.SO");
    Put(BuiltVcls / "qbtjunk.so", "qbtjunk.so");
    std::ofstream(Vcls() / "readme.txt") << "not a plug-in";
    // A folder whose name ends in .so and a text file are both skipped, so four of the six entries
    // count.
    fs::create_directory(Vcls() / "folder.so");

    const auto progress = Load();

    // Positions are 1-based, names come sorted and lowercased, and qbtjunk.so is listed though it
    // does not load.
    EXPECT_EQ(progress, (std::vector<Progress>{{1, 4, "qbtbutton.so"},
                                               {2, 4, "qbtedit.so"},
                                               {3, 4, "qbtjunk.so"},
                                               {4, 4, "qbtlabel.so"}}));
    ASSERT_EQ(VclRegistry.size(), 4u);
    EXPECT_NE(VclRegistry[0].Inst, 0u);
    // Index 3 is qbtlabel.so in the sorted order.
    EXPECT_EQ(qbFindVclExact("TLabel"), &VclRegistry[3]);
    EXPECT_EQ(qbFindVclExact("tlabel"), &VclRegistry[3]);
}

TEST_F(ComponentRegistry, SlotsFollowTheExports)
{
    Put(BuiltVcls / "qbtbutton.so", "qbtbutton.so");
    Put(BuiltVcls / "qbtlabel.so", "qbtlabel.so");
    Put(BuiltVcls / "qbtjunk.so", "qbtjunk.so");
    // An app library exporting none of the plug-in functions, placed under a plug-in name.
    Put(BuiltApps / "noload.so", "qbtnothing.so");
    Load();

    const auto& full = *qbFindVclExact("TButton");
    for (auto slot : {(void*)full.GetExtra, (void*)full.GetEvent, (void*)full.GetHead, (void*)full.GetTail,
                      (void*)full.GetData, (void*)full.GetMount, (void*)full.GetMethod})
        EXPECT_NE(slot, nullptr);

    const auto& partial = *qbFindVclExact("TLabel");
    EXPECT_NE(partial.GetHead, nullptr);
    EXPECT_NE(partial.GetData, nullptr);
    EXPECT_NE(partial.GetEvent, nullptr);
    EXPECT_EQ(partial.GetTail, nullptr);
    EXPECT_EQ(partial.GetMount, nullptr);
    EXPECT_EQ(partial.GetExtra, nullptr);
    EXPECT_EQ(partial.GetMethod, nullptr);

    // TJunk and TNothing are found though neither library supplies anything, so the class name
    // follows the file name: qbtjunk.so gives TJunk.
    const auto& junk = *qbFindVclExact("TJunk");
    EXPECT_EQ(junk.FileName, "qbtjunk.so");
    // A library that fails to load keeps its entry with Inst 0 and every slot null.
    EXPECT_EQ(junk.Inst, 0u);
    EXPECT_EQ(junk.GetHead, nullptr);

    const auto& nothing = *qbFindVclExact("TNothing");
    EXPECT_NE(nothing.Inst, 0u);
    EXPECT_EQ(nothing.GetHead, nullptr);
    EXPECT_EQ(nothing.GetEvent, nullptr);
}

TEST_F(ComponentRegistry, MountedExportFillsMountSlotAndItWorks)
{
    Put(BuiltVcls / "qbtbutton.so", "qbtbutton.so");
    Load();
    TControl control(nullptr);
    control.SetName("Button1");
    // The returned text comes from the plug-in and goes back through qbFreeText.
    char* text = qbFindVclExact("TButton")->GetMount(&control);
    EXPECT_STREQ(text, "[\"// mounted Button1\"]");
    qbFreeText(text);
}

TEST_F(ComponentRegistry, FormRuleServesFormClassesOnlyWhenRendering)
{
    Put(BuiltVcls / "qbtform.so", "qbtform.so");
    Put(BuiltVcls / "qbtform.so", "qbtform1.so");
    Put(BuiltVcls / "qbtbutton.so", "qbtbutton.so");
    Load();
    const auto* form = qbFindVclExact("TForm");
    const auto* form1 = qbFindVclExact("TForm1");
    ASSERT_TRUE(form && form1);

    struct Case {
        const char* className;
        const TQBVclLibrary* render;
        const TQBVclLibrary* exact;
    } cases[] = {
        {"TForm1", form, form1},  // qbtform.so comes first in the listing
        {"TForm2", form, nullptr},
        {"tformX", form, nullptr},
        {"TFor", nullptr, nullptr},
        {"TButton", qbFindVclExact("TButton"), qbFindVclExact("TButton")},
        {"TEdit", nullptr, nullptr},
    };
    // The render lookup sends any name starting with TForm, in any case, to the TForm library,
    // even TForm1 which has its own; the exact lookup matches only loaded names, and TFor is too
    // short for the form rule.
    for (const auto& c : cases) {
        EXPECT_EQ(qbFindVclForRender(c.className), c.render) << c.className;
        EXPECT_EQ(qbFindVclExact(c.className), c.exact) << c.className;
    }
}

TEST_F(ComponentRegistry, FormRuleFollowsTheClassOfALiveObject)
{
    Put(BuiltVcls / "qbtform.so", "qbtform.so");
    Put(BuiltVcls / "qbtbutton.so", "qbtbutton.so");
    Load();
    const auto* form = qbFindVclExact("TForm");
    ASSERT_TRUE(form);
    TNotePane pane(nullptr);
    TButton button(nullptr);
    TControl control(nullptr);
    // qbIsFormClass follows inheritance, so TNotePane is served by the TForm library; a plain
    // TControl has no library and gets null.
    EXPECT_TRUE(qbIsFormClass(pane));
    EXPECT_EQ(qbFindVclForRender(pane), form);
    EXPECT_FALSE(qbIsFormClass(button));
    EXPECT_EQ(qbFindVclForRender(button), qbFindVclExact("TButton"));
    EXPECT_EQ(qbFindVclForRender(control), nullptr);
}

TEST_F(ComponentRegistry, EmptyFolderGivesEmptyRegistryAndNoProgress)
{
    // With no files the callback is never called.
    EXPECT_TRUE(Load().empty());
    EXPECT_TRUE(VclRegistry.empty());
    EXPECT_EQ(qbFindVclForRender("TForm1"), nullptr);
}

TEST_F(ComponentRegistry, MissingFolderThrowsAndLoadsNothing)
{
    // The listing throws before any entry is made.
    EXPECT_THROW(qbLoadVclRegistry(Vcls() / "missing"), fs::filesystem_error);
    EXPECT_TRUE(VclRegistry.empty());
}

TEST_F(ComponentRegistry, ReleaseEmptiesSlotsButKeepsNames)
{
    Put(BuiltVcls / "qbtbutton.so", "qbtbutton.so");
    Put(BuiltVcls / "qbtjunk.so", "qbtjunk.so");
    Load();
    // Release unloads every library but keeps each entry and file name, with Inst 0 and empty
    // slots.
    qbReleaseVclRegistry();
    ASSERT_EQ(VclRegistry.size(), 2u);
    EXPECT_EQ(VclRegistry[0].FileName, "qbtbutton.so");
    EXPECT_EQ(VclRegistry[0].Inst, 0u);
    EXPECT_EQ(VclRegistry[0].GetHead, nullptr);
}
