#pragma once
// The standard component plug-ins as the server loads them: the built
// vcls/ folder, loaded once per suite, and a form to put controls on.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <quibo/Quibo.h>

#include "ComponentRegistry.h"

class Components : public ::testing::Test {
protected:
    static void SetUpTestSuite() { qbLoadVclRegistry(std::filesystem::path(QUIBO_BASE_DIR) / "vcls"); }
    static void TearDownTestSuite()
    {
        qbReleaseVclRegistry();
        VclRegistry.clear();
    }

    template <class T>
    T* Add(const std::string& name, TWinControl* parent = nullptr)
    {
        auto* control = new T(FForm.get());
        control->SetName(name);
        if constexpr (std::is_base_of_v<TControl, T>) control->SetParent(parent ? parent : FForm.get());
        return control;
    }

    static const TQBVclLibrary& Plugin(const TComponent* component)
    {
        const TQBVclLibrary* plugin = qbFindVclForRender(component->ClassName());
        if (!plugin) throw std::runtime_error("no plug-in for " + component->ClassName());
        return *plugin;
    }

    // The event message as the server hands it on: the page's members, "v"
    // escaped by the page.
    static void Event(TComponent* component, const std::string& kind, const std::string& value)
    {
        nlohmann::json message{{"m", "event"}, {"i", 1}, {"c", component->Name()}, {"v", value}, {"e", kind}};
        qbFreeText(Plugin(component).GetEvent(component, message.dump().c_str()));
    }

    // The lines of one export's fragment; the fragment must be a JSON array
    // of strings.
    static std::vector<std::string> Lines(char* (*export_)(TComponent*), TComponent* component)
    {
        char* text = export_(component);
        const auto fragment = nlohmann::json::parse(text);
        qbFreeText(text);
        return fragment.get<std::vector<std::string>>();
    }

    std::unique_ptr<TForm> FForm = std::make_unique<TForm>(nullptr);
};
