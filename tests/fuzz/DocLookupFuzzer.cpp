// A request path as received, mapped onto a scratch document folder that
// holds files, folders and symbolic links pointing in and out of it.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "DocFiles.h"
#include "FuzzCheck.h"
#include "StaticFiles.h"

namespace fs = std::filesystem;

namespace {

struct TScratch {
    fs::path Base;    // holds the root and what lies beside it
    fs::path Root;    // canonical
    fs::path Secret;  // outside the root, reachable only through links
};

void WriteFile(const fs::path& file, std::string_view text)
{
    std::ofstream(file, std::ios::binary) << text;
}

const TScratch& Scratch()
{
    static const TScratch scratch = [] {
        std::string pattern = (fs::temp_directory_path() / "qbfuzz-docs-XXXXXX").string();
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        TScratch s;
        s.Base = fs::canonical(pattern);
        s.Root = s.Base / "root";
        s.Secret = s.Base / "secret.txt";
        WriteFile(s.Secret, "outside");
        fs::create_directories(s.Root / "dist" / "sub");
        fs::create_directories(s.Root / "upload");
        fs::create_directories(s.Root / "empty");
        WriteFile(s.Root / "index.htm", "<p>home</p>");
        WriteFile(s.Root / "config.json", "{}");
        WriteFile(s.Root / "quibo.db", "");
        WriteFile(s.Root / "favicon.ico", "");
        WriteFile(s.Root / "dist" / "app.js", "1");
        WriteFile(s.Root / "dist" / "index.htm", "<p>dist</p>");
        WriteFile(s.Root / "dist" / "sub" / "a b%.txt", "odd name");
        WriteFile(s.Root / "upload" / "index.htm", "<script></script>");
        fs::create_symlink("dist/app.js", s.Root / "to-app");
        fs::create_symlink("dist", s.Root / "to-dist");
        fs::create_symlink("../secret.txt", s.Root / "to-secret");
        fs::create_symlink("..", s.Root / "to-base");
        fs::create_symlink(s.Base, s.Root / "dist" / "to-base-absolute");
        fs::create_symlink("loop", s.Root / "loop");
        fs::create_symlink("missing", s.Root / "dangling");
        std::atexit([] {
            std::error_code error;
            fs::remove_all(Scratch().Base, error);
        });
        return s;
    }();
    return scratch;
}

bool StrictlyInside(const fs::path& root, const fs::path& file)
{
    const std::string r = root.string() + "/", f = file.string();
    return f.size() > r.size() && f.compare(0, r.size(), r) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TScratch& scratch = Scratch();
    const std::string_view rawPath = qbFuzzText(data, size);
    const TDocLookup lookup = LookupDocument(scratch.Root, rawPath, "index.htm");
    if (lookup.Verdict != TDocVerdict::Found) return 0;

    // A file that is sent is a regular file of the root, named canonically,
    // whatever links or dots the path went through.
    std::error_code error;
    FUZZ_CHECK(StrictlyInside(scratch.Root, lookup.File));
    FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(lookup.File, error)));
    FUZZ_CHECK(fs::canonical(lookup.File, error) == lookup.File);
    FUZZ_CHECK(lookup.File != scratch.Secret);

    // The static guard decides on the same lookup: what it lets out is the
    // file the lookup names, under a static prefix, and never a private one.
    FUZZ_CHECK(scratch.Root / lookup.Relative == lookup.File);
    if (qbStaticFileAllowed(lookup.Relative)) {
        FUZZ_CHECK(StrictlyInside(scratch.Root / "dist", lookup.File) || lookup.File == scratch.Root / "favicon.ico");
        FUZZ_CHECK(lookup.File != scratch.Root / "upload" / "index.htm");
    }
    return 0;
}
