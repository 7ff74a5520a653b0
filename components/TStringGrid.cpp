// TStringGrid: an Element table. The first fixed row gives the column
// headings, fixed columns stay at the left; a click on a cell sends
// "col,row" in grid coordinates and makes that cell (with goRowSelect, its
// row) current. Columns the app gave a width of their own keep it; the
// others start at the default width and share whatever room is left, so
// the table fills the width it is given. A cell too long for its column
// shows in full on hover.
#include "common/QbWeb.h"

namespace {
std::string Columns(const TStringGrid& grid)
{
    std::string list = "[";
    for (int c = 0; c < grid.ColCount(); ++c) {
        if (c) list += ',';
        qbw::TObj column;
        column.Str("p", "c" + std::to_string(c)).Str("l", grid.FixedRows() > 0 ? grid.Cells(c, 0) : std::string());
        // Element spreads the free room over the columns with only a least width.
        column.Int(grid.ColWidths(c) == grid.DefaultColWidth() ? "mw" : "w", grid.ColWidths(c));
        if (c < grid.FixedCols()) column.Str("f", "left");
        else column.Bool("f", false);
        list += column.Text();
    }
    return list + "]";
}

std::string Rows(const TStringGrid& grid)
{
    std::string list = "[";
    for (int r = grid.FixedRows() > 0 ? 1 : 0; r < grid.RowCount(); ++r) {
        if (list.size() > 1) list += ',';
        qbw::TObj row;
        row.Int("_r", r);
        for (int c = 0; c < grid.ColCount(); ++c) row.Str("c" + std::to_string(c), grid.Cells(c, r));
        list += row.Text();
    }
    return list + "]";
}

struct TStringGridPlugin : qbw::TPluginBase<TStringGrid> {
    static constexpr std::string_view UiParts = "table table-column";
    static void Head(TStringGrid& x, qbw::TLines& l)
    {
        const std::string& n = x.Name();
        l.push_back("<el-table id=\"" + n + "\" class=\"qbc qbgrid\" :style=\"" + n + "__sty\" :data=\"" + n +
                    "__rows\" border size=\"mini\" :height=\"" + n + "__opt.h\" :show-header=\"" + n +
                    "__opt.fr>0\" :cell-class-name=\"qbgridcell('" + n + "')\" @cell-click=\"function(r,c){" +
                    qbw::Send(x, "c.property.slice(1)+','+r._r", "onclick") + "}\">");
        l.push_back("<el-table-column v-for=\"c in " + n +
                    "__cols\" :key=\"c.p\" :prop=\"c.p\" :label=\"c.l\" :width=\"c.w\" :min-width=\"c.mw\" "
                    ":fixed=\"c.f\" show-overflow-tooltip><template slot=\"header\"><span :title=\"c.l\">{{c.l}}</span>"
                    "</template></el-table-column>");
        l.push_back("</el-table>");
    }
    static void Members(TStringGrid& x, qbw::TMembers& m)
    {
        m.emplace_back("sty", qbw::Style(x, {.DefaultColor = clWindow}).Text());
        m.emplace_back("opt",
                       qbw::TObj()
                           .Raw("h", qbw::HeightOption(x))
                           .Int("fc", x.FixedCols())
                           .Int("fr", x.FixedRows())
                           .Bool("rs", x.Options().Contains(goRowSelect))
                           .Text());
        m.emplace_back("cols", Columns(x));
        m.emplace_back("rows", Rows(x));
        m.emplace_back("cur", "[" + std::to_string(x.Col()) + "," + std::to_string(x.Row()) + "]");
    }
    // Only cells outside the fixed rows and columns can become current;
    // OnSelectCell may refuse, and OnClick follows an accepted move.
    static void Event(TStringGrid& x, const qbw::TEvent& e)
    {
        if (e.Kind != "onclick") return;
        const auto comma = e.Value.find(',');
        if (comma == std::string::npos) return;
        const auto col = qbw::ParseInt(std::string_view(e.Value).substr(0, comma));
        const auto row = qbw::ParseInt(std::string_view(e.Value).substr(comma + 1));
        if (!col || !row || *col < x.FixedCols() || *col >= x.ColCount() || *row < x.FixedRows() ||
            *row >= x.RowCount())
            return;
        if (x.FocusCell(static_cast<int>(*col), static_cast<int>(*row))) x.Click();
    }
};
}  // namespace

QB_COMPONENT(TStringGridPlugin, "TStringGrid")
