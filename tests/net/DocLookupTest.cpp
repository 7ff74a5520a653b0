// Which file a request path names in the document folder, through plain
// names, dots, folders and symbolic links in and out of the folder.
#include "net/DocFiles.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

TEST(DocLookup, PathsNameTheCanonicalFileInsideTheFolderOrNothing)
{
    // mkdtemp rewrites the Xs in place, so after the call pattern names the new folder; a null
    // result means no folder was made.
    std::string pattern = (fs::temp_directory_path() / "quibo-doclookup-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // The canonical base makes the expected paths built from root compare equal to the canonical
    // file the lookup returns, even when the temporary folder is reached through a link.
    const fs::path base = fs::canonical(pattern), root = base / "root";
    fs::create_directories(root / "dist" / "sub");
    fs::create_directories(root / "nodefault");
    // secret.txt sits next to root, not inside it, so a link that reaches it has left the document
    // folder.
    for (const auto& file : {root / "index.htm", root / "dist" / "app.js", root / "dist" / "index.htm",
                             root / "dist" / "sub" / "a b.txt", base / "secret.txt"})
        std::ofstream(file) << "x";
    // Link targets are relative to the link's own folder. to-app and to-dist stay inside root,
    // to-secret climbs to base/secret.txt, and dangling names nothing.
    fs::create_symlink("dist/app.js", root / "to-app");
    fs::create_symlink("dist", root / "to-dist");
    fs::create_symlink("../secret.txt", root / "to-secret");
    fs::create_symlink("missing", root / "dangling");

    using V = TDocVerdict;
    struct TCase {
        const char* Path;
        V Verdict;
        const char* Relative; // when found
        // Folder is set when the path ends in a slash or names a folder, as in /dist/app.js/ and
        // /nodefault, whatever the verdict.
        bool Folder;
    };
    // A ".." segment is Forbidden even when it would land inside root, as in /dist/../index.htm.
    // So is an encoded slash, and so is a path without a leading slash. %20 is decoded to a blank.
    // A folder without index.htm is NotFound, and so is a dangling link.
    const TCase cases[] = {
        {"/dist/app.js", V::Found, "dist/app.js", false},
        {"//dist///./app.js", V::Found, "dist/app.js", false},
        {"/dist/sub/a%20b.txt", V::Found, "dist/sub/a b.txt", false},
        {"/", V::Found, "index.htm", true},
        {"/dist", V::Found, "dist/index.htm", true},
        {"/dist/", V::Found, "dist/index.htm", true},
        {"/dist/sub/", V::NotFound, "", true},
        {"/nodefault", V::NotFound, "", true},
        {"/dist/app.js/", V::NotFound, "", true},
        {"/dist/app.js/more", V::NotFound, "", false},
        {"/missing/app.js", V::NotFound, "", false},
        {"/missing", V::NotFound, "", false},
        {"/to-app", V::Found, "dist/app.js", false},
        {"/to-dist/app.js", V::Found, "dist/app.js", false},
        {"/to-dist/", V::Found, "dist/index.htm", true},
        {"/to-secret", V::Forbidden, "", false},
        {"/dangling", V::NotFound, "", false},
        {"/dist/../index.htm", V::Forbidden, "", false},
        {"/dist%2fapp.js", V::Forbidden, "", false},
        {"relative", V::Forbidden, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        const TDocLookup lookup = LookupDocument(root, c.Path, "index.htm");
        EXPECT_EQ(lookup.Verdict, c.Verdict);
        // Forbidden rows check only the verdict. NotFound rows still check Folder. File and
        // Relative mean something only when Found.
        if (c.Verdict == V::Forbidden) continue;
        EXPECT_EQ(lookup.Folder, c.Folder);
        if (c.Verdict != V::Found) continue;
        EXPECT_EQ(lookup.Relative, c.Relative);
        EXPECT_EQ(lookup.File, root / c.Relative);
    }
    // The error_code overload keeps a failed cleanup from throwing out of the test.
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

// A mounted folder serves its segment in place of the root's folder of that
// name, and nothing outside the mount is reached through it.
TEST(DocLookup, MountsServeTheirSegmentAndKeepTheirBounds)
{
    std::string pattern = (fs::temp_directory_path() / "quibo-docmount-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // base/install/secret.txt lies outside both the author root and the mounted dist folder.
    const fs::path base = fs::canonical(pattern), root = base / "author", shared = base / "install" / "dist";
    fs::create_directories(root / "dist");
    fs::create_directories(root / "media");
    fs::create_directories(shared / "theme");
    for (const auto& file : {root / "dist" / "stale.js", root / "media" / "a.png", root / "distant.txt",
                             shared / "vue.js", shared / "index.htm", shared / "theme" / "index.css",
                             base / "install" / "secret.txt", base / "install" / "favicon.ico"})
        std::ofstream(file) << "x";
    // This link stays within base but leaves the mount, so following it must be refused.
    fs::create_symlink("../secret.txt", shared / "to-secret");
    // "dist" takes the place of root/dist, so root/dist/stale.js can no longer be reached.
    // "favicon.ico" mounts a single file under that one name.
    const std::vector<TDocMount> mounts{{"dist", shared}, {"favicon.ico", base / "install" / "favicon.ico"}};

    using V = TDocVerdict;
    struct TCase {
        const char* Path;
        V Verdict;
        const char* Relative; // when found
        fs::path File;
    };
    // /distant.txt is served from root, which shows a mount matches a whole segment and not a
    // prefix of one. Relative keeps the request's form, dist/vue.js, while File points into the
    // mount.
    const TCase cases[] = {
        {"/dist/vue.js", V::Found, "dist/vue.js", shared / "vue.js"},
        {"//./dist//theme/index.css", V::Found, "dist/theme/index.css", shared / "theme" / "index.css"},
        {"/dist", V::Found, "dist/index.htm", shared / "index.htm"},
        {"/dist/", V::Found, "dist/index.htm", shared / "index.htm"},
        {"/dist/stale.js", V::NotFound, "", {}},
        {"/dist/to-secret", V::Forbidden, "", {}},
        {"/dist/../secret.txt", V::Forbidden, "", {}},
        {"/media/a.png", V::Found, "media/a.png", root / "media" / "a.png"},
        {"/distant.txt", V::Found, "distant.txt", root / "distant.txt"},
        // A mounted file answers for its own name only.
        {"/favicon.ico", V::Found, "favicon.ico", base / "install" / "favicon.ico"},
        {"//./favicon.ico", V::Found, "favicon.ico", base / "install" / "favicon.ico"},
        {"/favicon.ico/", V::NotFound, "", {}},
        {"/favicon.ico/secret.txt", V::NotFound, "", {}},
        {"/favicon.ico/../install/secret.txt", V::Forbidden, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        const TDocLookup lookup = LookupDocument(root, c.Path, "index.htm", mounts);
        EXPECT_EQ(lookup.Verdict, c.Verdict);
        // Only Found rows carry a file to compare.
        if (c.Verdict != V::Found) continue;
        EXPECT_EQ(lookup.Relative, c.Relative);
        EXPECT_EQ(lookup.File, c.File);
    }
    // No root serves no documents, mounted or not.
    EXPECT_EQ(LookupDocument({}, "/dist/vue.js", "index.htm", mounts).Verdict, V::NotFound);
    // Cleanup errors are ignored so a leftover file does not fail the test.
    std::error_code ignored;
    fs::remove_all(base, ignored);
}

} // namespace
