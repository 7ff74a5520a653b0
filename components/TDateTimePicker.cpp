// TDateTimePicker: an Element date picker ("yyyy-mm-dd") or, for dtkTime, a
// time picker ("hh:mm:ss"); the value picked goes to the app as "onchange".
#include <array>
#include <optional>

#include "common/QbWeb.h"

namespace {
std::string PageValue(const TDateTimePicker& picker)
{
    return FormatDateTime(picker.Kind() == dtkTime ? "hh:nn:ss" : "yyyy-mm-dd", picker.DateTime());
}

// A date bound as the page compares days, yyyymmdd; 0 for no bound.
long long DayNumber(TDateTime bound)
{
    if (bound == 0) return 0;
    std::uint16_t year = 0, month = 0, day = 0;
    DecodeDate(bound, year, month, day);
    return year * 10000LL + month * 100 + day;
}

// "yyyy-mm-dd" or "hh:mm:ss", all digits, nothing else.
std::optional<std::array<long long, 3>> Parts(std::string_view text, char separator)
{
    std::array<long long, 3> parts{};
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? text.find(separator) : text.size();
        if (end == std::string_view::npos) return std::nullopt;
        const auto value = qbw::ParseInt(text.substr(0, end));
        if (!value || *value < 0 || text.substr(0, end).find(' ') != std::string_view::npos) return std::nullopt;
        parts[static_cast<std::size_t>(i)] = *value;
        text.remove_prefix(i < 2 ? end + 1 : end);
    }
    return parts;
}

struct TDateTimePickerPlugin : qbw::TPluginBase<TDateTimePicker> {
    static constexpr std::string_view UiParts = "date-picker time-picker";
    static void Head(TDateTimePicker& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        const std::string common = "id=\"" + n + "\" class=\"qbc qbfill qbdate\" :style=\"" + n + "__sty\" v-model=\"" +
                                   n + "__val\" :clearable=\"false\" :editable=\"false\" :disabled=\"" + n +
                                   "__opt.dis\" @change=\"" + qbw::Send(x, "$event", "onchange") + "\"";
        // Days outside MinDate..MaxDate are greyed out and cannot be picked
        // (the page runtime's qbdays).
        l.push_back("<el-time-picker v-if=\"" + n + "__opt.time\" " + common +
                    " value-format=\"HH:mm:ss\"></el-time-picker>");
        l.push_back("<el-date-picker v-else type=\"date\" " + common +
                    " value-format=\"yyyy-MM-dd\" format=\"yyyy-MM-dd\" :picker-options=\"qbdays('" + n +
                    "')\"></el-date-picker>");
    }
    static void Members(TDateTimePicker& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.DefaultColor = clWindow}).Text());
        m.emplace_back("opt", qbw::TObj()
                                  .Bool("time", x.Kind() == dtkTime)
                                  .Bool("dis", !x.Enabled())
                                  .Int("min", DayNumber(x.MinDate()))
                                  .Int("max", DayNumber(x.MaxDate()))
                                  .Text());
        m.emplace_back("val", qbw::Js(PageValue(x)));
    }
    // SetDate and SetTime keep the other half, clamp to MinDate..MaxDate and
    // fire OnChange on a change; a value that is no date or time is ignored.
    static void Event(TDateTimePicker& x, const qbw::TEvent& e)
    {
        if (e.Kind != "onchange") return;
        const bool time = x.Kind() == dtkTime;
        const auto parts = Parts(e.Value, time ? ':' : '-');
        if (!parts) return;
        const auto [a, b, c] = *parts;
        TDateTime value = 0;
        if (a > 9999 || b > 9999 || c > 9999) return;
        const auto u = [](long long v) { return static_cast<std::uint16_t>(v); };
        if (time) {
            if (TryEncodeTime(u(a), u(b), u(c), 0, value)) x.SetTime(value);
        } else {
            if (TryEncodeDate(u(a), u(b), u(c), value)) x.SetDate(value);
        }
    }
};
}  // namespace

QB_COMPONENT(TDateTimePickerPlugin, "TDateTimePicker")
