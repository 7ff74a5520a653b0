/*
 * Tests the file writes of SafeFile.h: replacing a whole file, staging a file and claiming a name
 * for it, sweeping stale staged leftovers and appending records to a log. Each test works in its
 * own TTempFolder and compares sorted folder listings, so any temporary file left beside shows up
 * as an extra name. Failures are forced by a folder in the file's place or by TFullDisk, which
 * must live only across the call under test.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <system_error>

#include "SafeFile.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteRaw(const fs::path& file, const std::string& content)
{
    std::ofstream(file, std::ios::binary) << content;
}

std::vector<std::string> Names(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A full disk: writes past `bytes` in any file fail (EFBIG) for as long as
// this lives.
class TFullDisk {
public:
    // Only the soft limit is lowered. SIGXFSZ is ignored first because going past RLIMIT_FSIZE
    // would otherwise kill the test process; ignored, the write fails with EFBIG instead.
    explicit TFullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &FOld);
        FOldHandler = signal(SIGXFSZ, SIG_IGN);
        rlimit limit = FOld;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Runs on exceptions too, so a throwing call never leaves later tests under the lowered limit.
    ~TFullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &FOld);
        signal(SIGXFSZ, FOldHandler);
    }

private:
    rlimit FOld{};
    sighandler_t FOldHandler;
};

}  // namespace

TEST(WholeFile, ReplacesWithExactModeAndLeavesNothingBeside)
{
    TTempFolder folder;
    const auto file = folder.Path() / "config.json";
    WriteRaw(file, "old content that is longer");
    chmod(file.c_str(), 0644);
    // A umask of 0077 would strip the group bit from 0640; the mode check below shows the
    // requested mode is set exactly, not left to the umask.
    const mode_t oldMask = umask(0077);
    qbWriteWholeFile(file, "new", 0640);
    umask(oldMask);
    EXPECT_EQ(ReadAll(file), "new");
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // A single name shows that no temporary file was left beside the target.
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"config.json"});

    // A missing file is created.
    qbWriteWholeFile(folder.Path() / "fresh", "x", 0600);
    EXPECT_EQ(ReadAll(folder.Path() / "fresh"), "x");
}

TEST(WholeFile, SymbolicLinkStaysAndItsTargetIsReplaced)
{
    TTempFolder folder;
    fs::create_directory(folder.Path() / "etc");
    WriteRaw(folder.Path() / "etc" / "real.json", "old");
    fs::create_symlink("etc/real.json", folder.Path() / "config.json");
    // Writing through a relative link replaces its target, keeps the link itself and leaves no
    // extra file in the target's folder.
    qbWriteWholeFile(folder.Path() / "config.json", "new", 0600);
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "config.json"));
    EXPECT_EQ(ReadAll(folder.Path() / "etc" / "real.json"), "new");
    EXPECT_EQ(Names(folder.Path() / "etc"), std::vector<std::string>{"real.json"});
}

TEST(WholeFile, FailureKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const std::string old = "{\n  \"port\": 8080\n}\n";
    const std::string content(4096, 'n');
    struct Case {
        const char* what;
        std::function<void(const fs::path& file)> breakIt;  // runs with the old file in place
        bool fullDisk;
    } cases[] = {
        {"full disk", [](const fs::path&) {}, true},
        {"name taken by a folder", [](const fs::path& file) {
             // A folder with content now holds the name, so no file can be put in its place.
             fs::remove(file);
             fs::create_directories(file / "inside");
         }, false},
    };
    for (const auto& c : cases) {
        TTempFolder folder;
        const auto file = folder.Path() / "config.json";
        WriteRaw(file, old);
        c.breakIt(file);
        const auto before = Names(folder.Path());
        try {
            std::optional<TFullDisk> full;
            // A 100-byte limit against 4096 bytes of content forces the failure; the optional ends
            // with the try block, so the limit is lifted before the catch and the checks.
            if (c.fullDisk) full.emplace(100);
            qbWriteWholeFile(file, content, 0600);
            ADD_FAILURE() << c.what << ": no failure reported";
        } catch (const std::system_error& error) {
            EXPECT_NE(std::string(error.what()).find(file.string() + " not written, the old file is kept"),
                      std::string::npos)
                << error.what();
        }
        EXPECT_EQ(Names(folder.Path()), before) << c.what;
        // In the folder case the name holds a folder, so the content is checked only for a regular
        // file.
        if (fs::is_regular_file(file)) {
            EXPECT_EQ(ReadAll(file), old) << c.what;
        }
    }
    EXPECT_THROW(qbWriteWholeFile("/nonexistent-folder/config.json", "x", 0600), std::system_error);
}

TEST(StagedFile, ClaimTakesOnlyAFreeNameAndAnUnnamedFileVanishes)
{
    TTempFolder folder;
    WriteRaw(folder.Path() / "a.txt", "taken");
    {
        TStagedFile staged(folder.Path(), 0644);
        staged.Write("mine");
        staged.Close(false);
        // A taken name is refused with false, a.txt keeps its content, and the staged file stays
        // for another try.
        EXPECT_FALSE(staged.Claim(folder.Path() / "a.txt"));
        EXPECT_TRUE(fs::exists(staged.Path()));
        EXPECT_TRUE(staged.Claim(folder.Path() / "b.txt"));
    }
    EXPECT_EQ(ReadAll(folder.Path() / "a.txt"), "taken");
    EXPECT_EQ(ReadAll(folder.Path() / "b.txt"), "mine");
    {
        // Never claimed, this staged file is gone once it leaves scope, as the listing below
        // shows.
        TStagedFile staged(folder.Path(), 0644);
        staged.Write("dropped");
    }
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_THROW(TStagedFile(folder.Path() / "missing", 0644), std::system_error);
}

TEST(StagedFile, LeftoversOfAKilledWriterGoOnceStale)
{
    TTempFolder folder;
    // Only the .qbtmp- file older than the one-hour age goes: the fresh one may still be in use,
    // and keep.txt is old but not staged. A missing folder counts zero rather than raising.
    WriteRaw(folder.Path() / ".qbtmp-old", "killed mid-write");
    WriteRaw(folder.Path() / ".qbtmp-new", "being written");
    WriteRaw(folder.Path() / "keep.txt", "an upload");
    fs::last_write_time(folder.Path() / ".qbtmp-old", fs::file_time_type::clock::now() - std::chrono::hours(2));
    fs::last_write_time(folder.Path() / "keep.txt", fs::file_time_type::clock::now() - std::chrono::hours(2));
    EXPECT_EQ(qbRemoveStaleStagedFiles(folder.Path(), std::chrono::hours(1)), 1);
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{".qbtmp-new", "keep.txt"}));
    EXPECT_EQ(qbRemoveStaleStagedFiles(folder.Path() / "missing", std::chrono::hours(1)), 0);
}

TEST(AppendRecord, CutsATornLastLineKeepingTheHeader)
{
    const std::string h = "\xEF\xBB\xBF";
    const std::string record = "20260101 000000 A.B@1.2.3.4\r\n";
    struct Case {
        const char* what;
        std::optional<std::string> before;  // nullopt: no file
        std::string after;
    } cases[] = {
        {"absent", std::nullopt, h + record},
        {"empty", "", record},
        {"whole lines", h + "one\r\n", h + "one\r\n" + record},
        {"torn line", h + "one\r\ntw", h + "one\r\n" + record},
        {"torn at the carriage return", h + "one\r\ntwo\r", h + "one\r\n" + record},
        {"torn first line", h + "tw", h + record},
        {"no header, torn", "tw", record},
        {"torn header", "\xEF\xBB", record},
        {"fragment longer than a block", "one\n" + std::string(200000, 'x'), "one\n" + record},
    };
    // An absent file gains the header then the record, an empty one gains no header, and a torn
    // tail, even a partial header or one longer than a block, is cut back to the last line end.
    for (const auto& c : cases) {
        TTempFolder folder;
        const auto file = folder.Path() / "FormHandler.txt";
        if (c.before) WriteRaw(file, *c.before);
        qbAppendRecord(file, record, h);
        EXPECT_EQ(ReadAll(file), c.after) << c.what;
    }
}

TEST(AppendRecord, ShortWriteIsCutBackToTheOldSize)
{
    TTempFolder folder;
    const auto file = folder.Path() / "FormHandler.txt";
    const std::string old = "\xEF\xBB\xBF" "first\r\n";
    WriteRaw(file, old);
    {
        // Room for five bytes of the record: the write stops short and raises, the file is cut
        // back to its old size, and the next append lands right after first.
        TFullDisk full(old.size() + 5);  // room for a few bytes of the record
        EXPECT_THROW(qbAppendRecord(file, "second record\r\n", "\xEF\xBB\xBF"), std::system_error);
    }
    EXPECT_EQ(ReadAll(file), old);
    qbAppendRecord(file, "third\r\n", "\xEF\xBB\xBF");
    EXPECT_EQ(ReadAll(file), old + "third\r\n");

    // A file this append created, and could not fill, does not stay.
    const auto fresh = folder.Path() / "fresh.txt";
    {
        // Five bytes cannot hold header and record; since this append created the file, it is
        // removed rather than cut back.
        TFullDisk full(5);
        EXPECT_THROW(qbAppendRecord(fresh, "a record\r\n", "\xEF\xBB\xBF"), std::system_error);
    }
    EXPECT_FALSE(fs::exists(fresh));
}
