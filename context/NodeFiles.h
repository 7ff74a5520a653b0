#pragma once
// Several servers may run from one base folder, each a node with its own
// number. What one server writes for itself (its config write-back, uploads,
// form posts, access log, trace copy, monitor channel) then carries the node
// in its name, so no two servers ever write the same file. Without a node
// every name stays as it is.
#include <cstdint>
#include <filesystem>
#include <optional>

// ".node<N>" before the extension of the last part: config.json ->
// config.node2.json, logs/access.log -> logs/access.node2.log, upload ->
// upload.node2; the file itself without a node.
std::filesystem::path qbNodeFile(const std::filesystem::path& file, std::optional<std::uint32_t> node);
