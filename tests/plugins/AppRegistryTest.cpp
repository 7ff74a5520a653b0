/*
 * Checks the app registry: apps are named without ".so" in any letter case, loaded from a folder
 * into the global AppRegistry once and found again by later lookups. Files that do not load, or do
 * not exist, are recorded as unusable with a Problem text that says why and what to do. Each test
 * copies built test libraries into its own folder through Put. TearDown empties the registry and
 * turns development mode off, since both are global and would otherwise reach the next test.
 * Further tests cover names that leave the folder or can never be file names, the cap on failed
 * records, file times, and reloading rebuilt files in development mode.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>

#include <cmath>
#include <ctime>
#include <fstream>

#include <quibo/Forms.h>

#include "AppRegistry.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {
// Only a source of built libraries: tests copy from here into their own folder and never load from
// it directly.
const fs::path BuiltApps = fs::path(QUIBO_TEST_BASE_DIR) / "apps";

class AppRegistryTest : public ::testing::Test {
protected:
    fs::path Apps() const { return FBase.Path(); }
    // copy_file with default options throws if the target exists, so each name can be put only
    // once per test; the later Put of nothere.so works because nothing is at that name yet.
    void Put(const std::string& built, const std::string& as) { fs::copy_file(BuiltApps / built, Apps() / as); }
    void TearDown() override
    {
        // Without this, entries and the development flag left by one test would change what the
        // next one finds.
        AppRegistry.clear();
        AppRegistry.SetDevelopment(false);
    }

    TTempFolder FBase;
};

// Sets a file's modification time to a local wall-clock time.
void SetLocalMTime(const fs::path& file, int year, int month, int day, int hour, int minute, int second)
{
    // Broken-down time counts years from 1900 and months from 0, so 2024-03-05 becomes tm_year 124
    // and tm_mon 2.
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // -1 lets mktime decide whether daylight saving applies on that date, so the given wall-clock
    // time is kept as local time.
    local.tm_isdst = -1;
    // Access and modification times are both set to the same whole second, with zero nanoseconds.
    const timespec times[2] = {{mktime(&local), 0}, {mktime(&local), 0}};
    // Flags 0 follow a symbolic link; a failing ASSERT here ends only this helper, and the calling
    // test goes on marked failed.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}
}  // namespace

TEST_F(AppRegistryTest, StartUpAppsAreFoundWithoutLoadingAgain)
{
    Put("testapp.so", "Demo.so");
    // The startup list names the file in mixed case; the entry stores it lowercased.
    qbLoadAppRegistry(Apps(), {"Demo.so"});
    ASSERT_EQ(AppRegistry.size(), 1u);
    EXPECT_EQ(AppRegistry[0].FileName, "demo.so");
    // DEMO finds the startup entry though spelt in another case, and the size stays 1, so no
    // second load happens.
    const auto entry = qbFindOrRegisterApp(Apps(), "DEMO");
    EXPECT_TRUE(entry.Usable());
    EXPECT_EQ(entry.Inst, AppRegistry[0].Inst);
    EXPECT_EQ(AppRegistry.size(), 1u);
}

TEST_F(AppRegistryTest, NewAppIsAppendedOnceAndItsFormJoinsTheScreen)
{
    Put("testapp.so", "shop.so");
    // Two letter cases of one name give a single entry and the same instance handle.
    const auto first = qbFindOrRegisterApp(Apps(), "shop");
    const auto second = qbFindOrRegisterApp(Apps(), "Shop");
    ASSERT_EQ(AppRegistry.size(), 1u);
    EXPECT_EQ(AppRegistry[0].FileName, "shop.so");
    // DateTime is the file's time, so a file that was there gives a value above zero; a missing
    // app gives 0.
    EXPECT_GT(AppRegistry[0].DateTime, 0);
    ASSERT_TRUE(first.Usable());
    EXPECT_EQ(first.Inst, second.Inst);

    // Load runs the app with an init message and returns a form already known to Screen; it is
    // deleted at the end so it does not outlive the test.
    TForm* form = first.Load(R"({"m":"init"})", nullptr, Application, Screen);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Screen->FindForm(form->Handle()), form);
    EXPECT_EQ(form->Caption(), "Test app");
    EXPECT_EQ(form->FindComponent("button1")->ClassName(), "TButton");
    delete form;
}

TEST_F(AppRegistryTest, UnusableAppsStayRecordedAndUnusable)
{
    Put("noload.so", "noload.so");
    // noload.so is a library that loads, so Inst is set, yet it lacks qbLoad and stays unusable.
    const auto noLoad = qbFindOrRegisterApp(Apps(), "noload");
    EXPECT_NE(noLoad.Inst, 0u);
    EXPECT_FALSE(noLoad.Usable());

    // A missing file still gets a record, with Inst 0 and DateTime 0.
    const auto missing = qbFindOrRegisterApp(Apps(), "nothere");
    EXPECT_EQ(missing.Inst, 0u);
    EXPECT_FALSE(missing.Usable());
    ASSERT_EQ(AppRegistry.size(), 2u);
    EXPECT_EQ(AppRegistry[1].DateTime, 0);

    // The file arriving later changes nothing until a restart.
    Put("testapp.so", "nothere.so");
    EXPECT_FALSE(qbFindOrRegisterApp(Apps(), "nothere").Usable());
    // The second lookup is answered from the existing record, so nothing is added.
    EXPECT_EQ(AppRegistry.size(), 2u);

    // Each says why, and what to do: the loader's own reason for a file
    // that is no library.
    std::ofstream(Apps() / "broken.so") << "not a library";
    // Each entry pairs a lookup result with fragments its Problem text must contain; every
    // fragment is checked, in no particular order.
    const struct {
        TAppEntry Entry;
        std::vector<std::string> Says;
    } told[] = {
        {noLoad, {"app \"noload\": ", "noload.so exports no qbLoad; define QB_EXPORT TForm* qbLoad("}},
        {missing, {"app \"nothere\": there is no " + (Apps() / "nothere.so").string(), "build the app into that folder"}},
        {qbFindOrRegisterApp(Apps(), "broken"), {"broken.so does not load: ", "file too short", "rebuild it against"}},
    };
    for (const auto& t : told)
        for (const std::string& part : t.Says) EXPECT_NE(t.Entry.Problem.find(part), std::string::npos) << t.Entry.Problem;
}

TEST_F(AppRegistryTest, NamesReachingOutsideTheFolderAreNeverLoaded)
{
    // Lookups use Apps()/apps, holding inside.so, while outside.so and sub/inner.so sit above it,
    // so every name in the loop points outside it or is malformed.
    fs::create_directory(Apps() / "apps");
    fs::create_directory(Apps() / "sub");
    Put("testapp.so", "outside.so");
    Put("testapp.so", "sub/inner.so");
    const auto apps = Apps() / "apps";
    fs::copy_file(BuiltApps / "testapp.so", apps / "inside.so");

    // Parent steps, absolute paths, backslashes, the empty name and a leading ./ are all refused,
    // the last even though inside.so exists.
    for (const char* name : {"../outside", "/tmp/outside", "sub/../../outside", "a\\b", "", "./inside"})
        EXPECT_FALSE(qbFindOrRegisterApp(apps, name).Usable()) << name;
    // Refused names leave no record at all, unlike a missing file.
    EXPECT_TRUE(AppRegistry.empty());
    EXPECT_TRUE(qbFindOrRegisterApp(apps, "inside").Usable());
    // Subfolders below the registry folder are allowed.
    EXPECT_TRUE(qbFindOrRegisterApp(Apps(), "sub/inner").Usable());
}

TEST_F(AppRegistryTest, NamesThatCanNeverBeAFileAreNotRecorded)
{
    // The file name gets ".so": NAME_MAX - 3 is the longest name a file can have.
    const std::string longest(NAME_MAX - 3, 'n');
    // Only the last part gets ".so", so a folder part may use the full NAME_MAX.
    const std::string longestFolder(NAME_MAX, 'f');
    // A path of parts short enough, size bytes long.
    const auto pathName = [](std::size_t size) {
        std::string name;
        while (size - name.size() > 101) name += std::string(100, 'd') + "/";
        return name + std::string(size - name.size(), 'x');
    };
    // What PATH_MAX leaves beside the folder, the "/", ".so" and the NUL.
    const std::size_t room = PATH_MAX - Apps().native().size() - 1 - 3 - 1;
    struct Case {
        std::string name;
        bool recorded;
    } cases[] = {
        {longest, true},
        {longest + "n", false},
        {longestFolder + "/x", true},
        {longestFolder + "f/x", false},
        {pathName(room), true},
        {pathName(room + 1), false},
        {std::string("a\0b", 3), false},
        {"sub/", false},
    };
    // recorded true means the name got a failed entry like any missing file; false means it was
    // refused before any record was made.
    for (const auto& c : cases) {
        const std::size_t before = AppRegistry.size();
        EXPECT_FALSE(qbFindOrRegisterApp(Apps(), c.name).Usable());
        EXPECT_EQ(AppRegistry.size(), before + (c.recorded ? 1 : 0)) << c.name.size();
    }
    // A one-megabyte name is refused by the name check alone.
    EXPECT_FALSE(qbUsableAppName(Apps(), std::string(1024 * 1024, 'a')));
}

TEST_F(AppRegistryTest, FailedRecordsAreCappedAndUsableAppsStillJoin)
{
    // Every name is distinct and missing, so each would add a failed record.
    for (std::size_t i = 0; i < qbMaxFailedApps + 20; ++i)
        EXPECT_FALSE(qbFindOrRegisterApp(Apps(), "missing" + std::to_string(i)).Usable());
    // The last 20 are dropped: size and FailedCount both stop at qbMaxFailedApps.
    EXPECT_EQ(AppRegistry.size(), qbMaxFailedApps);
    EXPECT_EQ(AppRegistry.FailedCount(), qbMaxFailedApps);
    // One past the cap is neither kept nor logged, but still says why.
    EXPECT_NE(qbFindOrRegisterApp(Apps(), "missing" + std::to_string(qbMaxFailedApps + 5)).Problem.find("there is no "),
              std::string::npos);

    // A name recorded before the cap keeps failing; one past it is tried
    // afresh and so is served once its file arrives.
    Put("testapp.so", "missing0.so");
    Put("testapp.so", "missing" + std::to_string(qbMaxFailedApps + 1) + ".so");
    // Outside development mode a failed record is final, so missing0 stays unusable though its
    // file now exists.
    EXPECT_FALSE(qbFindOrRegisterApp(Apps(), "missing0").Usable());
    EXPECT_TRUE(qbFindOrRegisterApp(Apps(), "missing" + std::to_string(qbMaxFailedApps + 1)).Usable());
    Put("testapp.so", "late.so");
    EXPECT_TRUE(qbFindOrRegisterApp(Apps(), "late").Usable());
    // Served apps are appended past the cap, which counts failed records only: the cap plus the
    // two served apps.
    EXPECT_EQ(AppRegistry.size(), qbMaxFailedApps + 2);
    EXPECT_EQ(AppRegistry[AppRegistry.size() - 1].FileName, "late.so");
}

TEST_F(AppRegistryTest, FileTimeIsLocalToTwoSeconds)
{
    const auto file = Apps() / "x.so";
    std::ofstream(file) << "x";
    struct Case {
        int second;
        double expectedSecond;
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {59, 58}};
    for (const auto& c : cases) {
        SetLocalMTime(file, 2024, 3, 5, 14, 30, c.second);
        // 2024-03-05 is day 45356 counted from 1899-12-30.
        const double expected = 45356 + (14 * 3600 + 30 * 60 + c.expectedSecond) / 86400.0;
        EXPECT_NEAR(qbFileTime(file), expected, 1e-9) << c.second;
    }
    // A missing file and a folder both read as 0.
    EXPECT_EQ(qbFileTime(Apps() / "missing.so"), 0);
    EXPECT_EQ(qbFileTime(Apps()), 0);
}

// Development mode loads each rebuilt file as the next build, refuses a file
// cut short, and stops at the bound with a word for the author.
TEST_F(AppRegistryTest, DevelopmentModeLoadsEachRebuildUpToTheBound)
{
    AppRegistry.SetDevelopment(true);
    Put("testapp.so", "shop.so");
    int written = 0;
    // As a linker writes: a new file renamed into place, each with a time of its own.
    const auto rebuild = [&](std::size_t cut) {
        const fs::path next = Apps() / "shop.so.new";
        fs::copy_file(BuiltApps / "testapp.so", next);
        // A nonzero cut truncates the copy to that many bytes, as a half-written library; 0 leaves
        // it whole.
        if (cut) fs::resize_file(next, cut);
        // Adds ++written seconds to the built file's time: 1 s on the first rebuild, 2 s on the
        // next, so no two rebuilds share a time.
        fs::last_write_time(next, fs::last_write_time(BuiltApps / "testapp.so") + std::chrono::seconds(++written));
        // The rename leaves no .new file behind, which the folder check at the end relies on.
        fs::rename(next, Apps() / "shop.so");
    };
    const TAppEntry first = qbFindOrRegisterApp(Apps(), "shop");
    ASSERT_TRUE(first.Usable());
    // The first load in development mode is build 1.
    EXPECT_EQ(first.Build, 1);
    EXPECT_EQ(qbFindOrRegisterApp(Apps(), "shop").Inst, first.Inst);

    // Half the file: the loaded instance keeps serving and Note says so.
    rebuild(fs::file_size(BuiltApps / "testapp.so") / 2);
    TAppEntry entry = qbFindOrRegisterApp(Apps(), "shop");
    EXPECT_EQ(entry.Inst, first.Inst);
    EXPECT_NE(entry.Note.find("cut short"), std::string::npos) << entry.Note;
    EXPECT_NE(entry.Note.find("new pages keep build 1"), std::string::npos) << entry.Note;
    EXPECT_EQ(qbFindOrRegisterApp(Apps(), "shop").Note, "") << "a file that failed is tried once per change";

    std::uintptr_t last = first.Inst;
    // Each whole rebuild up to qbMaxAppBuilds loads as a new instance with the next build number.
    for (int build = 2; build <= qbMaxAppBuilds; ++build) {
        rebuild(0);
        entry = qbFindOrRegisterApp(Apps(), "shop");
        ASSERT_TRUE(entry.Usable()) << entry.Note;
        EXPECT_EQ(entry.Build, build);
        EXPECT_NE(entry.Inst, last);
        EXPECT_EQ(entry.Note, (Apps().filename() / "shop.so").string() + " was rebuilt: build " + std::to_string(build) +
                                  " serves new pages");
        last = entry.Inst;
    }
    // One rebuild past the bound keeps the last instance and build number, and Note tells the
    // author why.
    rebuild(0);
    entry = qbFindOrRegisterApp(Apps(), "shop");
    EXPECT_EQ(entry.Inst, last);
    EXPECT_EQ(entry.Build, qbMaxAppBuilds);
    EXPECT_NE(entry.Note.find("builds of it are loaded already"), std::string::npos) << entry.Note;
    EXPECT_EQ(AppRegistry.size(), 1u);
    // Nothing but the app itself is left in its folder.
    for (const auto& file : fs::directory_iterator(Apps())) EXPECT_EQ(file.path().filename(), "shop.so");
}

// An app asked for before it was ever built gets its first build once its
// file is there, in development mode only.
TEST_F(AppRegistryTest, DevelopmentModeLoadsAnAppBuiltAfterItWasAskedFor)
{
    // Both modes share one folder, so each pass clears the registry and removes late.so to start
    // with the app unknown and unbuilt.
    for (const bool development : {true, false}) {
        SCOPED_TRACE(development);
        AppRegistry.clear();
        AppRegistry.SetDevelopment(development);
        fs::remove(Apps() / "late.so");
        EXPECT_FALSE(qbFindOrRegisterApp(Apps(), "late").Usable());
        Put("testapp.so", "late.so");
        const TAppEntry entry = qbFindOrRegisterApp(Apps(), "late");
        // Only development mode retries the failed record once the file arrives; otherwise it
        // stays unusable.
        EXPECT_EQ(entry.Usable(), development) << entry.Note;
        if (development) {
            EXPECT_EQ(entry.Build, 1);
            EXPECT_NE(entry.Note.find("late.so was built: build 1 serves new pages"), std::string::npos) << entry.Note;
            // Once served, the app no longer counts as failed.
            EXPECT_EQ(AppRegistry.FailedCount(), 0u);
        }
    }
}
