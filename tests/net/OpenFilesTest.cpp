// The listener's open files: bounded in entries and descriptors, a
// descriptor outlives its entry while an answer still sends from it, and a
// copy that comes beside an unchanged file is taken up within a second.
#include "net/OpenFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder, and Add looks up a file under it and enters it at the
// fixed time Now.
class OpenFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = fs::temp_directory_path() / ("quibo-open-files-" + std::to_string(::getpid()) + "-" +
                                            std::to_string(std::random_device{}()));
        fs::create_directories(Root);
        // Made canonical only after creation, since canonical needs an existing path.
        Root = fs::canonical(Root);
    }
    void TearDown() override { fs::remove_all(Root); }

    void Write(const std::string& name, const std::string& content)
    {
        std::ofstream(Root / name, std::ios::binary) << content;
    }
    std::shared_ptr<const TOpenDocument> Add(TOpenFiles& files, const std::string& name)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions
        // returning void.
        auto lookup = std::make_shared<const TDocLookup>(LookupDocument(Root, "/" + name, "index.htm"));
        EXPECT_EQ(lookup->Verdict, TDocVerdict::Found) << name;
        return files.Add("/" + name, std::move(lookup), "", false, Now);
    }
    // fcntl with F_GETFD returns -1 for a closed descriptor, so this tells whether fd is still
    // open.
    static bool Open(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

    fs::path Root;
    std::chrono::steady_clock::time_point Now = std::chrono::steady_clock::now();
    // Larger than what is kept in memory, so that it holds a descriptor.
    const std::string Large = std::string(kOpenFileInMemory + 1, 'l');
};

TEST_F(OpenFilesTest, TheLeastRecentlyUsedGoFirstBeyondEitherBound)
{
    for (const char* name : {"a.css", "b.css", "c.css", "d.css"})
        Write(name, Large);
    Write("c.css.gz", Large);
    Write("c.css.br", Large);
    struct TCase {
        const char* What;
        TOpenFiles::TBounds Bounds;
        std::vector<const char*> Kept; // after a, b, a used again, c (three descriptors), d
        std::size_t Descriptors;
    };
    // Worked through: a, b, a used again, c (plain, .gz and .br: three descriptors), d make four
    // entries and six descriptors. Two entries keep c and d (3+1=4). Three keep a, c and d (5). A
    // bound of five drops only b (5). A bound of four drops b and then a (4).
    const TCase cases[] = {
        {"two entries", {2, 100}, {"c.css", "d.css"}, 4},
        {"three entries", {3, 100}, {"a.css", "c.css", "d.css"}, 5},
        {"five descriptors", {100, 5}, {"a.css", "c.css", "d.css"}, 5},
        {"four descriptors", {100, 4}, {"c.css", "d.css"}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TOpenFiles files(c.Bounds);
        Add(files, "a.css");
        Add(files, "b.css");
        // This use of a makes b the least recently used.
        EXPECT_TRUE(files.Find("/a.css", Now));
        const auto copies = Add(files, "c.css");
        ASSERT_TRUE(copies);
        // The two copies written beside c.css are each entered.
        EXPECT_TRUE(copies->Files[1] && copies->Files[2]);
        Add(files, "d.css");
        EXPECT_EQ(files.Entries(), c.Kept.size());
        EXPECT_EQ(files.Descriptors(), c.Descriptors);
        for (const char* name : {"a.css", "b.css", "c.css", "d.css"}) {
            const bool kept = std::find_if(c.Kept.begin(), c.Kept.end(),
                                           [&](const char* k) { return std::string_view(k) == name; }) != c.Kept.end();
            EXPECT_EQ(bool(files.Find(std::string("/") + name, Now)), kept) << name;
        }
    }
}

TEST_F(OpenFilesTest, ADescriptorClosesWhenNeitherTheEntryNorAnAnswerHoldsIt)
{
    Write("a.css", Large);
    Write("b.css", Large);
    // One entry only, so adding b evicts a.
    TOpenFiles files({1, 10});
    auto held = Add(files, "a.css");
    ASSERT_TRUE(held);
    const int fd = held->Files[0]->Fd;
    Add(files, "b.css"); // a's entry goes
    EXPECT_FALSE(files.Find("/a.css", Now));
    ASSERT_TRUE(Open(fd));
    char byte = 0;
    // The descriptor still reads, because held keeps the document alive after its entry went.
    EXPECT_EQ(::pread(fd, &byte, 1, 0), 1);
    EXPECT_EQ(byte, 'l');
    // Releasing the last holder closes the descriptor.
    held.reset();
    EXPECT_FALSE(Open(fd));
}

TEST_F(OpenFilesTest, SmallFilesHoldNoDescriptor)
{
    // Exactly kOpenFileInMemory bytes is kept in memory with Fd -1, while Large, one byte more,
    // holds a descriptor.
    Write("small.css", std::string(kOpenFileInMemory, 's'));
    TOpenFiles files;
    const auto small = Add(files, "small.css");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->Files[0]->Fd, -1);
    EXPECT_EQ(small->Files[0]->Bytes, std::string(kOpenFileInMemory, 's'));
    EXPECT_EQ(files.Descriptors(), 0u);
}

// A copy in use is looked at on every request; a name that held none, once
// a second.
TEST_F(OpenFilesTest, ACopyThatComesBesideAnUnchangedFileIsTakenUpWithinASecond)
{
    using namespace std::chrono_literals;
    Write("a.css", "plain");
    Write("b.css", "plain");
    Write("b.css.gz", "gz");
    TOpenFiles files;
    ASSERT_TRUE(Add(files, "a.css"));
    ASSERT_TRUE(Add(files, "b.css"));
    // a.css had no copy when it was entered; b.css had one, which now changes.
    Write("a.css.gz", "new gz");
    Write("b.css.gz", "changed gz");
    // b's copy in use is rechecked at once, so its entry is already gone at Now.
    EXPECT_FALSE(files.Find("/b.css", Now));
    // a's new copy is noticed only after a full second: still found at 999 ms, gone at 1 s.
    EXPECT_TRUE(files.Find("/a.css", Now + 999ms));
    EXPECT_FALSE(files.Find("/a.css", Now + 1s));
    const auto remade = Add(files, "a.css");
    ASSERT_TRUE(remade && remade->Files[1]);
    EXPECT_EQ(remade->Files[1]->Bytes, "new gz");
}

} // namespace
