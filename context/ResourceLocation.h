#pragma once
// Where pages load vue.js, the UI library and axios.min.js from: the
// server's own dist/ folder, a public content server, or a base address
// chosen by the operator. Only the server's own dist/ has the UI library in
// parts; the others serve it whole.
#include <array>
#include <memory>
#include <string>

#include "UiLibrary.h"

enum class EResourceSource { Local, Public, Third };

// config.json "resource": 0 local, 1 public, anything else third.
constexpr EResourceSource qbResourceSourceFromConfig(int value)
{
    return value == 0 ? EResourceSource::Local : value == 1 ? EResourceSource::Public : EResourceSource::Third;
}
// The number config.json keeps for a source.
constexpr int qbResourceSourceConfigNumber(EResourceSource source)
{
    return source == EResourceSource::Local ? 0 : source == EResourceSource::Public ? 1 : 2;
}

class TResourceLocation {
public:
    // The same four files, published as the package of web/.
    static constexpr const char* PublicPrefix = "https://cdn.jsdelivr.net/npm/quibo-web-resources@0.1.0/dist";

    EResourceSource Source() const { return FSource; }
    void SetSource(EResourceSource source) { FSource = source; }

    void SetThirdPrefix(const std::string& prefix) { FPrefixes[Index(EResourceSource::Third)] = prefix; }
    // The server's own dist/ folder, under the address of its current content.
    void SetLocalPrefix(const std::string& prefix) { FPrefixes[Index(EResourceSource::Local)] = prefix; }
    const std::string& Prefix() const { return FPrefixes[Index(FSource)]; }
    // Where pages load the page runtime (quibo.js, quibo.css) from in every
    // source: it belongs to this server, so it comes from its own dist/.
    const std::string& LocalPrefix() const { return FPrefixes[Index(EResourceSource::Local)]; }

    // The UI library in parts that the server's own dist/ holds, if any.
    void SetLocalParts(std::shared_ptr<const TUiLibrary> parts) { FLocalParts = std::move(parts); }
    const TUiLibrary* LocalParts() const { return FLocalParts.get(); }
    // The parts pages load from where they load resources now; none when
    // that place serves the library whole.
    const TUiLibrary* Parts() const { return FSource == EResourceSource::Local ? FLocalParts.get() : nullptr; }

private:
    static constexpr std::size_t Index(EResourceSource source) { return static_cast<std::size_t>(source); }

    EResourceSource FSource = EResourceSource::Local;
    // By source, in the enum's order.
    std::array<std::string, 3> FPrefixes{"dist", PublicPrefix, PublicPrefix};
    std::shared_ptr<const TUiLibrary> FLocalParts;
};
