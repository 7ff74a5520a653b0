// The whole page of a form with 200 controls: 20 panels of 3 buttons,
// 3 labels and 3 edits each, rendered through the test component plug-ins.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <quibo/Quibo.h>

#include "ComponentRegistry.h"
#include "PageBuilder.h"

namespace {
template <typename T>
T* Put(TForm& form, TWinControl* parent, const std::string& name)
{
    auto* control = new T(&form);
    control->SetName(name);
    control->SetCaption(name + " caption");
    control->SetParent(parent);
    return control;
}

void BuildForm(TForm& form)
{
    form.SetName("Form1");
    form.SetHint(R"({"head":["<style>body{margin:0}</style>"],"height":"720"})");
    for (int p = 0; p < 20; ++p) {
        auto* panel = Put<TPanel>(form, &form, "Panel" + std::to_string(p));
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(p * 3 + i);
            Put<TButton>(form, panel, "Button" + n);
            Put<TLabel>(form, panel, "Label" + n);
            Put<TEdit>(form, panel, "Edit" + n);
        }
    }
}

void FormToHtml200Controls(benchmark::State& state)
{
    qbLoadVclRegistry(std::filesystem::path(QUIBO_TEST_BASE_DIR) / "vcls");
    {
        TForm form(nullptr);
        BuildForm(form);
        std::size_t size = 0;
        for (auto _ : state) {
            std::string page = qbFormToHtml(&form);
            size = page.size();
            benchmark::DoNotOptimize(page);
        }
        if (size == 0) state.SkipWithError("empty page");
        state.counters["page_bytes"] = static_cast<double>(size);
    }
    qbReleaseVclRegistry();
}
}  // namespace

BENCHMARK(FormToHtml200Controls)->Unit(benchmark::kMicrosecond);
