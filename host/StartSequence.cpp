/*
 * Copies the start's options onto the form, wraps its view handler with the port announcement, and
 * then creates it.
 */
#include "StartSequence.h"

#include <cstdint>
#include <memory>

#include "LogLine.h"
#include "MainForm.h"

void qbCreateMainForm(TMainForm& form, const TServerStart& start)
{
    form.NodeOption = start.Node;
    form.DevOption = start.Dev;
    form.Trace().SetTracing(start.Debug);
    // The counter is shared by every copy of the handler, so each new port is logged once.
    auto announced = std::make_shared<std::uint16_t>(0);
    // Keeps the runner's own handler, so the runner must set it before this call.
    form.OnViewChanged = [&form, announced, shown = form.OnViewChanged] {
        if (shown) shown();
        THttpServer* listener = form.Listener();
        const std::uint16_t port = listener && listener->Listening() ? listener->LocalPort() : 0;
        if (port && port != *announced) qbLog(ELogLevel::Info, "Quibo Server listening on port " + std::to_string(port));
        *announced = port;
    };
    // Comes last because FormCreate reads NodeOption and DevOption.
    form.FormCreate();
}
