// The whole page of a form with 200 controls: 20 panels of 3 buttons,
// 3 labels and 3 edits each, rendered through the test component plug-ins
// and through the standard ones; and the same form's update lines.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <quibo/Quibo.h>

#include "ComponentRegistry.h"
#include "PageBuilder.h"
#include "Snapshot.h"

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

// Runs body over the 200-control form with the plug-ins of folder loaded.
template <typename F>
void WithForm(const std::filesystem::path& folder, F body)
{
    qbLoadVclRegistry(folder);
    {
        TForm form(nullptr);
        BuildForm(form);
        body(form);
    }
    qbReleaseVclRegistry();
}

void PageOf(benchmark::State& state, const std::filesystem::path& folder)
{
    WithForm(folder, [&](TForm& form) {
        std::size_t size = 0;
        for (auto _ : state) {
            std::string page = qbFormToHtml(&form);
            size = page.size();
            benchmark::DoNotOptimize(page);
        }
        if (size == 0) state.SkipWithError("empty page");
        state.counters["page_bytes"] = static_cast<double>(size);
    });
}

void FormToHtml200Controls(benchmark::State& state)
{
    PageOf(state, std::filesystem::path(QUIBO_TEST_BASE_DIR) / "vcls");
}

void FormToHtml200StandardControls(benchmark::State& state)
{
    PageOf(state, std::filesystem::path(QUIBO_BASE_DIR) / "vcls");
}

// The update lines of every control, as an event reads them before and after.
void FormToSnapshot200StandardControls(benchmark::State& state)
{
    WithForm(std::filesystem::path(QUIBO_BASE_DIR) / "vcls", [&](TForm& form) {
        std::size_t lines = 0;
        for (auto _ : state) {
            TSnapshot snapshot = qbFormToSnapshot(&form);
            lines = snapshot.size();
            benchmark::DoNotOptimize(snapshot);
        }
        if (lines <= 3) state.SkipWithError("no update lines");
        state.counters["lines"] = static_cast<double>(lines);
    });
}
}  // namespace

BENCHMARK(FormToHtml200Controls)->Unit(benchmark::kMicrosecond);
BENCHMARK(FormToHtml200StandardControls)->Unit(benchmark::kMicrosecond);
BENCHMARK(FormToSnapshot200StandardControls)->Unit(benchmark::kMicrosecond);
