#include "PluginText.h"

#include <stdexcept>

#include "JsonUtil.h"

namespace {
// Reads the common shape of update and page lines byte by byte; everything
// it is unsure of goes back to the general reader.
class TStringArrayReader {
public:
    explicit TStringArrayReader(std::string_view text) : FText(text) {}

    bool Read(TStringLineSink& sink)
    {
        SkipBlanks();
        if (!Take('[')) return false;
        SkipBlanks();
        if (!Take(']')) {
            for (;;) {
                std::string_view line;
                if (!ReadString(line)) return false;
                sink.Line(line);
                SkipBlanks();
                if (Take(']')) break;
                if (!Take(',')) return false;
                SkipBlanks();
            }
        }
        SkipBlanks();
        return FPos == FText.size();
    }

private:
    void SkipBlanks()
    {
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
            ++FPos;
        }
    }

    bool Take(char c)
    {
        if (FPos >= FText.size() || FText[FPos] != c) return false;
        ++FPos;
        return true;
    }

    // Bytes a run of plain string text stops at: controls, quote, backslash
    // and the start of any multi-byte sequence.
    static bool Plain(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

    bool ReadString(std::string_view& line)
    {
        if (!Take('"')) return false;
        const std::size_t start = FPos;
        bool escaped = false;
        const char* const text = FText.data();
        const std::size_t size = FText.size();
        for (;;) {
            const std::size_t runStart = FPos;
            while (FPos < size && Plain(static_cast<unsigned char>(text[FPos]))) ++FPos;
            if (escaped) FScratch.append(text + runStart, FPos - runStart);
            if (FPos >= size) return false;
            const auto c = static_cast<unsigned char>(text[FPos]);
            if (c == '"') {
                line = escaped ? std::string_view(FScratch) : FText.substr(start, FPos - start);
                ++FPos;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escaped) FScratch.assign(text + start, FPos - start);
                escaped = true;
                if (!ReadEscape()) return false;
                continue;
            }
            const std::size_t length = Utf8Length(FPos);
            if (length == 0) return false;
            if (escaped) FScratch.append(text + FPos, length);
            FPos += length;
        }
    }

    // The length of the well-formed UTF-8 sequence at pos, or 0.
    std::size_t Utf8Length(std::size_t pos) const
    {
        const auto at = [&](std::size_t i) {
            return pos + i < FText.size() ? static_cast<unsigned char>(FText[pos + i]) : 0u;
        };
        const auto tail = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
            const unsigned b = at(i);
            return b >= low && b <= high;
        };
        const unsigned lead = at(0);
        if (lead >= 0xC2 && lead <= 0xDF) return tail(1) ? 2 : 0;
        if (lead == 0xE0) return tail(1, 0xA0) && tail(2) ? 3 : 0;
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return tail(1) && tail(2) ? 3 : 0;
        if (lead == 0xED) return tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
        if (lead == 0xF0) return tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
        if (lead >= 0xF1 && lead <= 0xF3) return tail(1) && tail(2) && tail(3) ? 4 : 0;
        if (lead == 0xF4) return tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
        return 0;
    }

    bool ReadEscape()
    {
        ++FPos;  // the backslash
        if (FPos >= FText.size()) return false;
        const char c = FText[FPos++];
        switch (c) {
        case '"': FScratch += '"'; return true;
        case '\\': FScratch += '\\'; return true;
        case '/': FScratch += '/'; return true;
        case 'b': FScratch += '\b'; return true;
        case 'f': FScratch += '\f'; return true;
        case 'n': FScratch += '\n'; return true;
        case 'r': FScratch += '\r'; return true;
        case 't': FScratch += '\t'; return true;
        case 'u': return ReadCodePoint();
        default: return false;
        }
    }

    bool ReadHex4(unsigned& value)
    {
        if (FText.size() - FPos < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = FText[FPos++];
            unsigned digit;
            if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
            else return false;
            value = value * 16 + digit;
        }
        return true;
    }

    bool ReadCodePoint()
    {
        unsigned code;
        if (!ReadHex4(code)) return false;
        if (code >= 0xDC00 && code <= 0xDFFF) return false;
        if (code >= 0xD800 && code <= 0xDBFF) {
            unsigned low;
            if (!Take('\\') || !Take('u') || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        AppendUtf8(code);
        return true;
    }

    void AppendUtf8(unsigned code)
    {
        if (code < 0x80) {
            FScratch += static_cast<char>(code);
        } else if (code < 0x800) {
            FScratch += static_cast<char>(0xC0 | (code >> 6));
            FScratch += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            FScratch += static_cast<char>(0xE0 | (code >> 12));
            FScratch += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            FScratch += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            FScratch += static_cast<char>(0xF0 | (code >> 18));
            FScratch += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            FScratch += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            FScratch += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string_view FText;
    std::size_t FPos = 0;
    std::string FScratch;
};

class TVectorSink final : public TStringLineSink {
public:
    explicit TVectorSink(std::vector<std::string>& lines) : FLines(lines) {}
    void Line(std::string_view line) override { FLines.emplace_back(line); }

private:
    std::vector<std::string>& FLines;
};
}  // namespace

bool qbReadStringLines(std::string_view fragment, TStringLineSink& sink)
{
    return TStringArrayReader(fragment).Read(sink);
}

std::vector<std::string> qbFragmentLinesByDom(std::string_view fragment)
{
    const TJson lines = TJson::parse(fragment);
    if (!lines.is_array()) throw std::runtime_error("fragment is not a JSON array");
    std::vector<std::string> result;
    result.reserve(lines.size());
    for (const auto& line : lines) result.push_back(line.is_string() ? line.get<std::string>() : qbJsonAsText(line));
    return result;
}

std::vector<std::string> qbFragmentLines(std::string_view fragment)
{
    std::vector<std::string> lines;
    TVectorSink sink(lines);
    if (qbReadStringLines(fragment, sink)) return lines;
    return qbFragmentLinesByDom(fragment);
}
