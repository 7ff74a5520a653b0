/*
 * Counts what the server does and writes it out as Prometheus exposition text. Session forms map
 * by handle to an index into a per-app list, so creations, events and live sessions are counted
 * per app. Forget drops the entries of forms that are no longer found or whose ScreenSnap() is
 * false: Swept calls it only once enough entries are stale, and Text calls it every time. Event
 * times fill a histogram that is summed into cumulative buckets on output. Process memory and CPU
 * time are read from /proc.
 */
#include "ServerMetrics.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>


#include <quibo/Forms.h>
#include <quibo/TextCoding.h>
#include <quibo/Threads.h>

std::string_view qbMessageReplyName(TMessageReply kind)
{
    // The array is indexed by the enum's value, so the names must stay in enum order and number
    // kReplyKinds.
    static constexpr std::array<std::string_view, kReplyKinds> Names{"none", "ok", "update", "showform", "html", "gone"};
    return Names[static_cast<std::size_t>(kind)];
}

std::string_view qbEventKindName(TEventKind kind)
{
    static constexpr std::array<std::string_view, kEventKinds> Names{"control", "screen", "scroll", "cookie"};
    return Names[static_cast<std::size_t>(kind)];
}

TEventKind qbEventKindOf(std::string_view control)
{
    // Any other control name, an empty one included, counts as a plain control event.
    if (control == "_screen") return TEventKind::Screen;
    if (control == "_scroll") return TEventKind::Scroll;
    if (control == "_cookie") return TEventKind::Cookie;
    return TEventKind::Control;
}

void TServerMetrics::SessionCreated(std::int64_t handle, std::string_view app)
{
    // The first session of an unseen app appends that app; FApps only grows, so the indexes stored
    // in FAppOfForm stay valid.
    std::size_t index = 0;
    while (index < FApps.size() && FApps[index].Name != app) ++index;
    if (index == FApps.size()) FApps.push_back({std::string(app)});
    ++FApps[index].Created;
    // A handle that is seen again is remapped to the new app.
    FAppOfForm[handle] = index;
}

void TServerMetrics::EventHandled(std::int64_t handle, TEventKind kind, std::chrono::steady_clock::duration took)
{
    // An event of a form that SessionCreated never recorded still reaches the histogram but no
    // app's count.
    if (const auto it = FAppOfForm.find(handle); it != FAppOfForm.end())
        ++FApps[it->second].Events[static_cast<std::size_t>(kind)];
    const double seconds = std::chrono::duration<double>(took).count();
    // The first bound at or above the time picks the bucket, and a time past the last bound lands
    // in the extra +Inf slot. For example, 0.003 s passes 0.0005, 0.001 and 0.0025 and is counted
    // in the 0.005 bucket.
    std::size_t bucket = 0;
    while (bucket < kEventBuckets.size() && seconds > kEventBuckets[bucket]) ++bucket;
    ++FEventBuckets[bucket];
    FEventSeconds += seconds;
}

void TServerMetrics::Swept(int freed, std::chrono::steady_clock::duration took)
{
    FSwept += static_cast<std::uint64_t>(freed);
    ++FSweepTicks;
    FLastSweepSeconds = std::chrono::duration<double>(took).count();
    FSweepSeconds += FLastSweepSeconds;
    // Forgetting walks every page it knows: only once enough of them went
    // that the walk costs each gone page a constant share.
    const auto live = static_cast<std::size_t>(Screen->SessionCount());
    // Forget runs once the entries exceed the live sessions by max(64, entries/8). With 1000
    // entries the slack is max(64, 125) = 125, so Forget runs when fewer than 875 sessions are
    // live.
    if (FAppOfForm.size() > live + std::max<std::size_t>(64, FAppOfForm.size() / 8)) Forget();
}

void TServerMetrics::LongHandler(std::chrono::steady_clock::duration took)
{
    ++FLongHandlers;
    FLongHandlerSeconds += std::chrono::duration<double>(took).count();
}

std::string_view TServerMetrics::AppOf(std::int64_t handle) const
{
    const auto it = FAppOfForm.find(handle);
    // An unknown handle gives an empty view; a known one gives a view of the app's stored name.
    return it == FAppOfForm.end() ? std::string_view() : std::string_view(FApps[it->second].Name);
}

void TServerMetrics::Forget()
{
    std::erase_if(FAppOfForm, [](const auto& entry) {
        const TForm* form = Screen->FindForm(entry.first);
        // An entry is dropped when its form is not found or its ScreenSnap() is false.
        return !form || !form->ScreenSnap();
    });
}

void TServerMetrics::Answered(std::string_view method, std::string_view path, unsigned status, std::uint64_t bytesSent,
                              std::int64_t bodyBytes)
{
    // Statuses of 600 and above are all counted in slot 0, which appears as status "0" in the
    // text.
    ++FStatus[status < FStatus.size() ? status : 0];
    FBytesSent += bytesSent;
    if (method != "POST") return;
    static constexpr std::string_view formHandler = "/cgi-bin/formhandler";
    // Only POSTs to the form handler path count as posts, and every other POST counts as an
    // upload. A refused one (status 400 and up) adds no bytes.
    const bool form = SameText(path, formHandler);
    TPosts& posts = form ? FPosts : FUploads;
    ++posts.Count;
    if (status >= 400) ++posts.Refused;
    else posts.Bytes += static_cast<std::uint64_t>(bodyBytes);
}

namespace {
// Label values are app names: backslash, quote and line feed escaped.
std::string LabelValue(std::string_view text)
{
    std::string out;
    for (char c : text) {
        // A backslash or a quote gets a backslash before it, and a line feed becomes the two
        // characters \n.
        if (c == '\\' || c == '"') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

class TWriter {
public:
    void Head(std::string_view name, std::string_view type, std::string_view help)
    {
        F << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n';
    }
    template <class T>
    void Sample(std::string_view name, std::string_view labels, T value)
    {
        F << name;
        if (!labels.empty()) F << '{' << labels << '}';
        F << ' ' << value << '\n';
    }
    std::string Text() const { return F.str(); }

private:
    std::ostringstream F;
};
}  // namespace

std::string TServerMetrics::Text(std::size_t openConnections)
{
    // Forgetting first means the live gauge counts only sessions whose forms are still found.
    Forget();
    TWriter w;
    std::vector<std::uint64_t> live(FApps.size());
    // Live sessions per app are counted from the handle map, because FApps keeps only totals.
    for (const auto& [handle, index] : FAppOfForm) ++live[index];

    w.Head("quibo_sessions", "gauge", "Live sessions by app.");
    for (std::size_t i = 0; i < FApps.size(); ++i)
        w.Sample("quibo_sessions", "app=\"" + LabelValue(FApps[i].Name) + "\"", live[i]);
    w.Head("quibo_sessions_created_total", "counter", "Sessions created by app.");
    for (const TApp& app : FApps) w.Sample("quibo_sessions_created_total", "app=\"" + LabelValue(app.Name) + "\"", app.Created);
    w.Head("quibo_sessions_swept_total", "counter", "Sessions the sweep freed after their deadline.");
    w.Sample("quibo_sessions_swept_total", "", FSwept);

    w.Head("quibo_events_total", "counter", "Events handled by app and kind.");
    for (const TApp& app : FApps)
        for (std::size_t k = 0; k < kEventKinds; ++k)
            w.Sample("quibo_events_total",
                     "app=\"" + LabelValue(app.Name) + "\",kind=\"" +
                         std::string(qbEventKindName(static_cast<TEventKind>(k))) + "\"",
                     app.Events[k]);
    w.Head("quibo_event_seconds", "histogram", "Time to handle one event.");
    std::uint64_t cumulative = 0;
    for (std::size_t b = 0; b < FEventBuckets.size(); ++b) {
        // The running sum makes each bucket count every event at or below its bound, so the +Inf
        // bucket equals the total, which is reused as _count.
        cumulative += FEventBuckets[b];
        char bound[32];
        if (b < kEventBuckets.size()) std::snprintf(bound, sizeof bound, "le=\"%g\"", kEventBuckets[b]);
        else std::snprintf(bound, sizeof bound, "le=\"+Inf\"");
        w.Sample("quibo_event_seconds_bucket", bound, cumulative);
    }
    w.Sample("quibo_event_seconds_sum", "", FEventSeconds);
    w.Sample("quibo_event_seconds_count", "", cumulative);

    w.Head("quibo_replies_total", "counter", "Replies to client messages by kind.");
    for (std::size_t k = 0; k < kReplyKinds; ++k)
        w.Sample("quibo_replies_total", "kind=\"" + std::string(qbMessageReplyName(static_cast<TMessageReply>(k))) + "\"",
                 FReplies[k]);

    w.Head("quibo_http_responses_total", "counter", "HTTP answers by status.");
    // Only statuses seen at least once are written.
    for (std::size_t s = 0; s < FStatus.size(); ++s)
        if (const auto n = FStatus[s].load(std::memory_order_relaxed))
            w.Sample("quibo_http_responses_total", "status=\"" + std::to_string(s) + "\"", n);
    w.Head("quibo_http_sent_bytes_total", "counter", "Bytes written to clients, headers included.");
    w.Sample("quibo_http_sent_bytes_total", "", FBytesSent.load());
    w.Head("quibo_http_open_connections", "gauge", "Client connections open now.");
    w.Sample("quibo_http_open_connections", "", openConnections);

    // One loop writes the same three counters for posts and for uploads, named quibo_posts_* and
    // quibo_uploads_*.
    for (const auto& [what, posts] : {std::pair<std::string_view, const TPosts*>{"posts", &FPosts}, {"uploads", &FUploads}}) {
        const std::string name = "quibo_" + std::string(what);
        w.Head(name + "_total", "counter", std::string(what) + " received.");
        w.Sample(name + "_total", "", posts->Count.load());
        w.Head(name + "_bytes_total", "counter", std::string(what) + " bytes accepted.");
        w.Sample(name + "_bytes_total", "", posts->Bytes.load());
        w.Head(name + "_refused_total", "counter", std::string(what) + " refused.");
        w.Sample(name + "_refused_total", "", posts->Refused.load());
    }

    w.Head("quibo_sweep_seconds", "summary", "Time the session sweep takes per tick.");
    w.Sample("quibo_sweep_seconds_sum", "", FSweepSeconds);
    w.Sample("quibo_sweep_seconds_count", "", FSweepTicks);
    w.Head("quibo_sweep_last_seconds", "gauge", "Time the last sweep tick took.");
    w.Sample("quibo_sweep_last_seconds", "", FLastSweepSeconds);

    w.Head("quibo_live_channels", "gauge", "Pages with a channel open now.");
    w.Sample("quibo_live_channels", "", FChannelsOpen);
    w.Head("quibo_pushes_total", "counter", "Updates pushed to pages.");
    w.Sample("quibo_pushes_total", "", FPushes);
    w.Head("quibo_push_bytes_total", "counter", "Bytes of the updates pushed to pages.");
    w.Sample("quibo_push_bytes_total", "", FPushBytes);
    w.Head("quibo_pushes_held_back_total", "counter",
           "Pushes held back by the interval or their page's own request, sent later with the latest state.");
    w.Sample("quibo_pushes_held_back_total", "", FPushesHeldBack);

    w.Head("quibo_long_handlers_total", "counter", "App code that held the core thread past the longhandler threshold.");
    w.Sample("quibo_long_handlers_total", "", FLongHandlers);
    w.Head("quibo_long_handler_seconds_total", "counter", "Time those long handlers held the core thread.");
    w.Sample("quibo_long_handler_seconds_total", "", FLongHandlerSeconds);

    // The four background counts come from one call.
    const TBackgroundCounts background = qbBackgroundCounts();
    w.Head("quibo_background_queued", "gauge", "Background works waiting for a worker.");
    w.Sample("quibo_background_queued", "", background.Queued);
    w.Head("quibo_background_running", "gauge", "Background works running on a worker.");
    w.Sample("quibo_background_running", "", background.Running);
    w.Head("quibo_background_finished_total", "counter", "Background works that returned.");
    w.Sample("quibo_background_finished_total", "", background.Finished);
    w.Head("quibo_background_failed_total", "counter", "Background works that ended with an exception.");
    w.Sample("quibo_background_failed_total", "", background.Failed);

    w.Head("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.");
    w.Sample("process_resident_memory_bytes", "", qbResidentBytes());
    w.Head("process_cpu_seconds_total", "counter", "User and system CPU time in seconds.");
    w.Sample("process_cpu_seconds_total", "", qbCpuSeconds());
    return w.Text();
}

std::uint64_t qbResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    // The second field of statm is the resident size in pages, so it is multiplied by the page
    // size; an unreadable file gives 0.
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

double qbCpuSeconds()
{
    std::ifstream file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold blanks; fields count from after it.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    // close + 2 skips the parenthesis and the blank after it, so reading starts at field 3.
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // The loop skips fields 3 through 13, so the next two values read are utime and stime, fields
    // 14 and 15, in clock ticks.
    for (int i = 3; i <= 13 && fields >> field; ++i) {
    }
    if (!(fields >> utime >> stime)) return 0;
    // Ticks are divided by the clock rate, so for example 250 ticks at 100 per second gives 2.5
    // seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

