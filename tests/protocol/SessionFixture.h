#pragma once
// Client messages handled in-process: the test component plug-ins loaded,
// an apps folder of the test's own with the test app as "demo", traces
// collected, the clock and the loop driven by the test.
#include <gtest/gtest.h>

#include <filesystem>

#include <quibo/Forms.h>

#include "AppRegistry.h"
#include "ComponentRegistry.h"
#include "Config.h"
#include "Event.h"
#include "Heartbeat.h"
#include "Init.h"
#include "ManualExecutor.h"
#include "Reply.h"
#include "ResourceLocation.h"
#include "TempFolder.h"
#include "TraceLog.h"

namespace fs = std::filesystem;

inline const fs::path TestBase(QUIBO_TEST_BASE_DIR);

// A reply or a push as the page reads it: percent escapes only, a plus sign
// stands for itself.
inline TJson ReadReply(std::string wire)
{
    for (auto pos = wire.find('+'); pos != std::string::npos; pos = wire.find('+', pos)) wire.replace(pos, 1, "%2B");
    return TJson::parse(qbDecodeReply(wire));
}

// The init step in-process: test plug-ins loaded, an apps folder of the
// test's own, traces collected and the clock set by the test.
class TSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directory(FBase.Path() / "apps");
        fs::copy_file(TestBase / "apps/testapp.so", FBase.Path() / "apps/demo.so");
        fs::copy_file(TestBase / "apps/noload.so", FBase.Path() / "apps/noload.so");
        qbLoadVclRegistry(TestBase / "vcls");
        FTrace.Sink = [this](const std::string& line) { Traces.push_back(line); };
        FTrace.SetTracing(true);
        Server.BaseFolder = FBase.Path();
        Server.AppsFolder = FBase.Path() / "apps";
        Server.Config = &FConfig;
        Server.Trace = &FTrace;
        Server.Resources = &FResources;
        Server.SendToMonitor = [](std::string_view) {};
        Server.TickCount = [] { return 0u; };
        Server.ElapsedSeconds = [this] { return Elapsed; };
        Server.FormsParkingWindow = 77;
    }

    void TearDown() override
    {
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (Screen->Forms(i)->ClassName() == "TTestForm") delete Screen->Forms(i);
        qbReleaseVclRegistry();
        VclRegistry.clear();
        AppRegistry.clear();
    }

    static std::string Message(const std::string& url, const std::string& extra = R"(,"os":1,"orientation":"90")")
    {
        return R"({"m":"init","url":")" + url + R"(","params":"a%3D1%26n%3D%E9%26z%3D%u4E2D","clientwidth":1263,"clientheight":700,)"
               R"("bodywidth":1263,"bodyheight":0,"innerwidth":1280,"innerheight":700,"screenwidth":1920,)"
               R"("screenheight":1080,"availwidth":1920,"availheight":1040,"availheight":1040,"devicepixelratio":1.5)" +
               extra + "}";
    }

    // Hands one message to a branch; the reply as the page reads it, or
    // null when nothing was answered or the answer is no reply (see LastStatus).
    TJson Send(void (*branch)(TRequestContext&), const std::string& message, std::int32_t shunt = 42)
    {
        Traces.clear();
        LastStatus = 0;
        THttpConnection connection;
        THttpGetFlag flags = THttpGetFlag::hgSendDoc;
        TRequestContext request(Server, connection, flags);
        request.Message = TClientMessage::Parse(message);
        request.ShuntValue = shunt;
        branch(request);
        if (!connection.Answered()) return nullptr;
        EXPECT_EQ(flags, THttpGetFlag::hgWillSendMySelf);
        LastStatus = connection.AnswerStatus();
        if (LastStatus != 200) return nullptr;
        return ReadReply(connection.AnswerBody());
    }

    // Runs one init; the page of its reply.
    std::string Run(const std::string& message)
    {
        const TJson reply = Send(qbInit, message);
        EXPECT_EQ(reply["m"], "html");
        return reply["o"].get<std::string>();
    }

    static TForm* LastSession()
    {
        for (int i = Screen->FormCount() - 1; i >= 0; --i)
            if (Screen->Forms(i)->ClassName() == "TTestForm") return Screen->Forms(i);
        return nullptr;
    }

    // Of the last Send's answer; 0 when nothing was answered.
    unsigned LastStatus = 0;
    TManualExecutor Loop;
    TServerContext Server;
    double Elapsed = 100.4;
    std::vector<std::string> Traces;

private:
    TTempFolder FBase;
    TConfig FConfig;
    TTraceLog FTrace;
    TResourceLocation FResources;
};
