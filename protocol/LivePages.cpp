/*
 * Pushes form changes to each page over its open push channel. Screen's OnFormsChanged posts one
 * Flush onto the core executor, which marks the root pages whose lines changed as due, and PushDue
 * sends them within a time turn. A page is skipped while its last message is still being written
 * (Writing, cleared by OnWritable) and, when an interval is set, while it cools after a send,
 * which Tick ends. FAlive is shared with the posted tasks and timers so that they do nothing once
 * the object is gone.
 */
#include "LivePages.h"

#include <algorithm>
#include <exception>

#include <quibo/Forms.h>
#include <quibo/TextCoding.h>

#include "Event.h"
#include "PropertyBag.h"
#include "Reply.h"
#include "RequestContext.h"
#include "ServerMetrics.h"

TLivePages::TLivePages(TExecutor& core, TServerContext& server, TOptions options)
    : FCore(core), FServer(server), FOptions(options)
{
    Screen->OnFormsChanged = [this] { PostFlush(); };
    if (!options.KeepAlive) return;
    // An open channel keeps its page's session alive, as a heartbeat does.
    const auto every = std::chrono::milliseconds(std::clamp<std::int64_t>(server.SessionTimeout * 1000LL / 3, 1000, 60000));
    FKeepAlive = FCore.SetTimer(every, true, [this] { KeepAlive(); });
}

TLivePages::~TLivePages()
{
    *FAlive = false;
    Screen->OnFormsChanged = nullptr;
    if (FKeepAlive) FCore.KillTimer(FKeepAlive);
    if (FTick) FCore.KillTimer(FTick);
    // The channels may outlive this object, and their callbacks capture this.
    for (auto& [handle, page] : FPages) {
        page.Channel->OnWritable = nullptr;
        page.Channel->OnClosed = nullptr;
    }
}

void TLivePages::Open(THttpConnection& request, THttpGetFlag& flags, const std::shared_ptr<TPushChannel>& channel)
{
    const auto handle = ParseWholeNumber(QueryValue(request.Params, "i"), 1);
    const auto applied = ParseWholeNumber(QueryValue(request.Params, "n"), 0);
    TForm* form = handle ? qbFindForm(*handle) : nullptr;
    // Only a page's own form has a page to push to.
    if (!form || qbSnapshotRoot(form) != form) {
        TRequestContext context(FServer, request, flags);
        return qbAnswerGone(context);
    }
    TPage& page = FPages[*handle];
    // Reopening the same channel keeps it; only a different one is closed, with its callbacks
    // cleared first so its close cannot erase the new entry.
    if (page.Channel && page.Channel != channel) {
        // The page opened another one (it reconnected): the old one goes.
        page.Channel->OnWritable = nullptr;
        page.Channel->OnClosed = nullptr;
        page.Channel->Close();
    }
    page.Channel = channel;
    page.Writing = false;
    if (FOptions.KeepAlive) form->SetSnapBuffer(FServer.SessionDeadline());
    page.Shunt = static_cast<std::int32_t>(ParseWholeNumber(qbGetProp(form, "shuntflag"), INT32_MIN, INT32_MAX).value_or(0));
    const std::int64_t key = *handle;
    channel->OnWritable = [this, key] {
        const auto it = FPages.find(key);
        if (it == FPages.end()) return;
        it->second.Writing = false;
        if (!it->second.Due) return;
        FDue.push_back(key);
        PushDue();
    };
    // The raw pointer lets Closed tell this channel from one that has since replaced it.
    channel->OnClosed = [this, key, raw = channel.get()] { Closed(key, raw); };
    if (FServer.Metrics) FServer.Metrics->ChannelsOpen(FPages.size());
    // With n absent or 0, applied is empty or zero and the page gets the whole form; only a
    // matching update number lets it wait for the next push.
    if (!applied || static_cast<std::uint64_t>(*applied) != qbUpdateNumber(form)) {
        // The page missed an update (or claims one never sent): it starts
        // again from the whole page of its form, which it still has.
        Send(key, page, qbEncodedReply(qbMessageReplyName(TMessageReply::ShowForm), qbWholePage(FServer, form, page.Shunt)));
        return;
    }
    MarkDue(key);
    PushDue();
}

void TLivePages::PostFlush()
{
    // Many changes within one turn of the core cost a single Flush.
    if (FFlushPosted) return;
    FFlushPosted = true;
    FCore.Post([this, alive = FAlive] {
        if (*alive) Flush();
    });
}

void TLivePages::Flush()
{
    FFlushPosted = false;
    for (const std::int64_t changed : Screen->TakeChangedForms()) {
        TForm* form = qbFindForm(changed);
        if (!form) {
            // Its page follows its recovery path when the channel closes.
            if (const auto it = FPages.find(changed); it != FPages.end()) it->second.Channel->Close();
            continue;
        }
        // Changes its page's own reply carried, or that plug-ins made while
        // the lines were taken, are no news to the page.
        auto* root = dynamic_cast<TForm*>(qbSnapshotRoot(form));
        // A change to a child form is news to the page of its snapshot root, and only when that
        // root has an open channel.
        if (root && FPages.contains(root->Handle()) && qbChangedSinceKept(*form, root)) MarkDue(root->Handle());
    }
    PushDue();
}

void TLivePages::MarkDue(std::int64_t handle)
{
    TPage& page = FPages.at(handle);
    // The Due flag keeps each handle in FDue at most once.
    if (page.Due) return;
    page.Due = true;
    FDue.push_back(handle);
}

void TLivePages::PushDue()
{
    const auto turnEnds = std::chrono::steady_clock::now() + PushTurn;
    std::vector<std::int64_t> waiting;
    // Push may queue new handles into FDue (through Send and callbacks), so the list is taken over
    // before the loop.
    auto due = std::move(FDue);
    FDue.clear();
    std::size_t next = 0;
    while (next < due.size() && std::chrono::steady_clock::now() < turnEnds) {
        const std::int64_t handle = due[next++];
        const auto it = FPages.find(handle);
        if (it != FPages.end() && !Push(handle, it->second)) waiting.push_back(handle);
    }
    // The pages this turn did not reach go first in the next one, which
    // comes after the requests that arrived meanwhile.
    std::vector<std::int64_t> later(due.begin() + static_cast<std::ptrdiff_t>(next), due.end());
    later.insert(later.end(), waiting.begin(), waiting.end());
    later.insert(later.end(), FDue.begin(), FDue.end());
    FDue = std::move(later);
    // The turn ran out with pages left, so another pass is posted after the requests waiting on
    // the core.
    if (next < due.size()) PostFlush();
    ArmTick();
}

void TLivePages::ArmTick()
{
    // The timer runs only while something is due or cooling; with nothing left it stays off.
    if (FTick || (FDue.empty() && FCooling.empty() && FCoolingNext.empty())) return;
    FTick = FCore.SetTimer(FOptions.Interval, false, [this, alive = FAlive] {
        if (!*alive) return;
        FTick = 0;
        Tick();
    });
}

void TLivePages::Tick()
{
    // A page sent during one interval joins FCoolingNext, moves to FCooling at the next tick, and
    // stops cooling at the tick after that, so it cools for at least one whole interval.
    for (const std::int64_t handle : FCooling)
        if (const auto it = FPages.find(handle); it != FPages.end()) it->second.Cooling = false;
    FCooling = std::move(FCoolingNext);
    FCoolingNext.clear();
    PushDue();
}

bool TLivePages::Push(std::int64_t handle, TPage& page)
{
    // A page still taking the last push gets the latest state once it has
    // (OnWritable); its own reply may bring it first.
    if (!page.Due || page.Writing) return true;
    if (Screen->Held(handle) || page.Cooling) {
        if (FServer.Metrics) FServer.Metrics->PushHeldBack();
        // False puts the page back in the queue; it stays due.
        return false;
    }
    page.Due = false;
    TForm* form = qbFindForm(handle);
    if (!form) {
        page.Channel->Close();
        return true;
    }
    try {
        const TFormHold hold(form);
        const auto answer = qbPageAnswer(FServer, form, qbUpdateBaseline(form), {}, page.Shunt);
        // An update with nothing in it is not sent, though the page is no longer due.
        if (!answer || (answer->Kind == TMessageReply::Update && answer->Payload.empty())) return true;
        Send(handle, page, qbEncodedReply(qbMessageReplyName(answer->Kind), answer->Payload, answer->Number));
    } catch (const std::exception& e) {
        FServer.ReportFailure("Push", e.what());
    } catch (...) {
        FServer.ReportFailure("Push", "unknown exception");
    }
    return true;
}

void TLivePages::Send(std::int64_t handle, TPage& page, std::string message)
{
    const std::size_t bytes = message.size();
    // A failed send sets neither Writing nor cooling, so the page can be pushed again at once.
    if (!page.Channel->Send(std::move(message))) return;
    page.Writing = true;
    // An interval of zero turns cooling off.
    if (FOptions.Interval.count() > 0) {
        page.Cooling = true;
        FCoolingNext.push_back(handle);
        ArmTick();
    }
    if (FServer.Metrics) FServer.Metrics->Pushed(bytes);
}

void TLivePages::Closed(std::int64_t handle, const TPushChannel* channel)
{
    const auto it = FPages.find(handle);
    // A late close from a replaced channel leaves the current one in place.
    if (it == FPages.end() || it->second.Channel.get() != channel) return;
    it->second.Channel->OnWritable = nullptr;
    it->second.Channel->OnClosed = nullptr;
    FPages.erase(it);
    if (FServer.Metrics) FServer.Metrics->ChannelsOpen(FPages.size());
    if (TForm* form = qbFindForm(handle); form && FOptions.KeepAlive) {
        // The deadline only shrinks to a short reconnect window past now and is never lengthened
        // here.
        const int reconnected = static_cast<int>(FServer.ElapsedSeconds()) + ReconnectSeconds;
        form->SetSnapBuffer(std::min(form->SnapBuffer(), reconnected));
    }
}

void TLivePages::KeepAlive()
{
    for (const auto& [handle, page] : FPages)
        if (TForm* form = qbFindForm(handle)) form->SetSnapBuffer(FServer.SessionDeadline());
}
