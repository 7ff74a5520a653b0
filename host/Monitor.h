#pragma once
// The monitor channel: a copy of a text for an external monitor program
// (quibo-monitor) listening on a Unix socket named TMsgMonitor. The message
// is a data word 0 (8 bytes), the byte count 2n+1 (4 bytes) for a text of n
// UTF-16 code units, then that many bytes of the text in UTF-16LE with its
// zero terminator; the sender waits for the monitor's one-byte receipt.
#include <filesystem>
#include <string>
#include <string_view>

// $XDG_RUNTIME_DIR/TMsgMonitor, or TMsgMonitor in a private folder of the
// user under the temporary folder.
std::filesystem::path qbMonitorSocketPath();

// The bytes sent for a text.
std::string qbMonitorMessage(std::string_view text);

// Hands the text to a running monitor of the same user; does nothing when
// there is none. Waits at most a second for it.
void qbSendToMonitor(std::string_view text);
