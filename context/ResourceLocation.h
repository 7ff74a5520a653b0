#pragma once
// Where pages load vue.js, index.js, axios.min.js and theme-chalk/index.css
// from: the server's own dist/ folder, a public content server, or a base
// address chosen by the operator.
#include <array>
#include <string>

class TResourceLocation {
public:
    // The same four files, published as the package of web/.
    static constexpr const char* PublicPrefix = "https://cdn.jsdelivr.net/npm/quibo-web-resources@0.1.0/dist";

    int Mode() const { return FMode; }
    // 0 local, 1 public, anything else third.
    void SetModeFromConfig(int value) { FMode = value == 0 ? 0 : value == 1 ? 1 : 2; }
    void RadioButton_LocalClick() { FMode = 0; }
    void RadioButton_PublicClick() { FMode = 1; }
    void RadioButton_ThirdClick() { FMode = 2; }

    void SetThirdPrefix(const std::string& prefix) { FPrefixes[2] = prefix; }
    // The server's own dist/ folder, under the address of its current content.
    void SetLocalPrefix(const std::string& prefix) { FPrefixes[0] = prefix; }
    const std::string& Prefix() const { return FPrefixes[static_cast<std::size_t>(FMode)]; }
    // Where pages load the page runtime (quibo.js, quibo.css) from in every
    // mode: it belongs to this server, so it comes from its own dist/.
    const std::string& LocalPrefix() const { return FPrefixes[0]; }

private:
    int FMode = 0;
    std::array<std::string, 3> FPrefixes{"dist", PublicPrefix, PublicPrefix};
};
