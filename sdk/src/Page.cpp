#include <quibo/Page.h>

#include <nlohmann/json.hpp>

#include <quibo/Forms.h>
#include <quibo/HintJson.h>

namespace qb {
namespace {
using TJson = nlohmann::ordered_json;

// The form's bag as it was last parsed; an empty object unless Hint is one.
std::shared_ptr<const TJson> Bag(const TForm* form)
{
    static const auto empty = std::make_shared<const TJson>(TJson::object());
    auto bag = HintJson(*form);
    return bag->is_object() ? bag : empty;
}

std::string Text(const TJson& value)
{
    if (value.is_string()) return value.get<std::string>();
    if (value.is_null()) return {};
    return value.dump();
}
}  // namespace

std::string ScriptString(std::string_view text)
{
    // JSON is a script literal; "<" and the line separators are escaped as
    // well, so the text can also sit inside an HTML script element.
    std::string quoted = TJson(std::string(text)).dump(-1, ' ', false, TJson::error_handler_t::replace);
    std::string safe;
    for (std::size_t i = 0; i < quoted.size(); ++i) {
        if (quoted[i] == '<') safe += "\\u003C";
        else if (quoted.compare(i, 3, "\xE2\x80\xA8") == 0) safe += "\\u2028", i += 2;
        else if (quoted.compare(i, 3, "\xE2\x80\xA9") == 0) safe += "\\u2029", i += 2;
        else safe += quoted[i];
    }
    return safe;
}

void ShowForm(TForm* current, TForm* next)
{
    current->SetHelpKeyword("create");
    current->SetTag(next->Handle());
    if (current->ScreenSnap() && !next->ScreenSnap()) {
        next->SetSnapBuffer(current->SnapBuffer());
        next->SetScreenSnap(true);
    }
}

void RunScript(TForm* form, std::string_view script)
{
    form->SetHelpFile(form->HelpFile() + std::string(script));
}

void InputQuery(TForm* form, std::string_view caption, std::string_view prompt, std::string_view value,
                std::string_view method)
{
    RunScript(form, "this.input_query_caption=" + ScriptString(caption) + ";this.input_query_inputname=" +
                        ScriptString(prompt) + ";this.input_query_inputdefault=" + ScriptString(value) +
                        ";this.input_query_method=" + ScriptString(method) + ";this.input_query_visible=true;");
}

std::string InteractionMethod(const TForm* form) { return PageFact(form, "interactionmethod"); }
std::string InteractionValue(const TForm* form) { return PageFact(form, "interactionvalue"); }

void ShowMessage(TForm* form, std::string_view text, TMessageKind kind)
{
    static constexpr const char* Types[] = {"info", "success", "warning", "error"};
    RunScript(form, "this.$message({message:" + ScriptString(text) + ",type:\"" + Types[static_cast<int>(kind)] +
                        "\",showClose:true});");
}

void Notify(TForm* form, std::string_view title, std::string_view text)
{
    RunScript(form, "this.$notify({title:" + ScriptString(title) + ",message:" + ScriptString(text) + "});");
}

void SetCookie(TForm* form, std::string_view name, std::string_view value, int days)
{
    RunScript(form, "this.qbsetcookie(" + ScriptString(name) + "," + ScriptString(value) + "," + std::to_string(days) + ");");
}

std::string Cookie(const TForm* form, std::string_view name)
{
    const auto bag = Bag(form);
    const auto cookies = bag->find("_cookies");
    if (cookies == bag->end() || !cookies->is_object()) return {};
    const auto value = cookies->find(std::string(name));
    return value == cookies->end() ? std::string() : Text(*value);
}

std::string PageFact(const TForm* form, std::string_view name)
{
    const auto bag = Bag(form);
    const auto value = bag->find(std::string(name));
    return value == bag->end() ? std::string() : Text(*value);
}

std::string QueryParam(const TForm* form, std::string_view name)
{
    // The server hands the query on decoded ("a=1&b=x y").
    const std::string params = PageFact(form, "params");
    std::size_t pos = 0;
    while (pos <= params.size()) {
        const auto end = std::min(params.find('&', pos), params.size());
        const std::string_view pair = std::string_view(params).substr(pos, end - pos);
        const auto equals = pair.find('=');
        if (pair.substr(0, equals) == name) return std::string(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
        pos = end + 1;
    }
    return {};
}

bool IsPhone(const TForm* form)
{
    const std::string os = PageFact(form, "os");
    if (os == "2" || os == "3") return true;
    const std::string width = PageFact(form, "innerwidth");
    return !width.empty() && std::atoi(width.c_str()) > 0 && std::atoi(width.c_str()) < 600;
}

}  // namespace qb
