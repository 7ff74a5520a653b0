// Where the server takes plug-ins and browser resources from, and what it
// warns of when an author's folder would leave pages broken.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "BaseFolders.h"
#include "TempFolder.h"

namespace fs = std::filesystem;

TEST(BaseFolders, AnAuthorsDistWithoutThePageRuntimeIsToldOfAtStart)
{
    const struct {
        const char* name;
        std::vector<const char*> distFiles;
        bool distFolder;
        const char* warning;  // part of it; empty: none
    } cases[] = {
        {"whole dist", {"vue.js", "quibo.js", "quibo.css"}, true, ""},
        {"older dist", {"vue.js"}, true, "no page runtime: "},
        {"half the runtime", {"quibo.js"}, true, "quibo.css is missing"},
        {"no dist", {}, false, "no browser resources: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTempFolder server, author;
        fs::create_directories(server.Path() / "vcls");
        if (c.distFolder) fs::create_directories(author.Path() / "dist");
        for (const char* file : c.distFiles) std::ofstream(author.Path() / "dist" / file) << "x";
        // The server's own folder has no dist/ either, so the author's is the one in use.
        const TBaseFolders folders = qbBaseFolders(server.Path(), author.Path().string());
        EXPECT_EQ(qbBaseFoldersProblem(folders), "");
        const std::string warning = qbBaseFoldersWarning(folders);
        if (*c.warning)
            EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        else
            EXPECT_EQ(warning, "");
    }
}

// An author's data folder apart from the build: the apps come from the
// folder --apps names, the favicon from the install unless the author has one.
TEST(BaseFolders, AppsAndFaviconCanComeFromElsewhere)
{
    TTempFolder server, author, build;
    fs::create_directories(server.Path() / "vcls");
    fs::create_directories(build.Path() / "apps");
    std::ofstream(server.Path() / "favicon.ico") << "install";

    const TBaseFolders installed = qbBaseFolders(server.Path(), std::nullopt);
    EXPECT_EQ(installed.Apps, server.Path() / "apps");
    EXPECT_EQ(installed.Favicon, server.Path() / "favicon.ico");

    const TBaseFolders data = qbBaseFolders(server.Path(), author.Path().string(), (build.Path() / "apps").string());
    EXPECT_EQ(data.Base, author.Path());
    EXPECT_EQ(data.Apps, build.Path() / "apps");
    EXPECT_EQ(data.Favicon, server.Path() / "favicon.ico");
    EXPECT_EQ(qbBaseFoldersProblem(data), "");

    std::ofstream(author.Path() / "favicon.ico") << "own";
    EXPECT_EQ(qbBaseFolders(server.Path(), author.Path().string()).Favicon, author.Path() / "favicon.ico");
    EXPECT_EQ(qbBaseFolders(server.Path(), author.Path().string()).Apps, author.Path() / "apps");

    // An apps folder that is not there yet is a mistake worth stopping for;
    // the base folder's own apps/ is made when missing.
    const std::string problem =
        qbBaseFoldersProblem(qbBaseFolders(server.Path(), author.Path().string(), (build.Path() / "nothing").string()));
    EXPECT_NE(problem.find("the apps folder " + (build.Path() / "nothing").string() + " is no folder"), std::string::npos)
        << problem;
}
