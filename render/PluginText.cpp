/*
 * Turns the text a plug-in returns, one JSON array, into lines. A byte-level reader handles only
 * arrays of plain strings, and anything else goes to the general JSON reader. TStringArrayReader
 * walks the fragment once with a single cursor and hands each decoded string to a TStringLineSink.
 * A string without escapes is a view into the fragment, while an escaped one is rebuilt in one
 * reused scratch buffer. qbFragmentLines collects through TVectorSink and calls
 * qbFragmentLinesByDom whenever the fast reader gives up.
 */
#include "PluginText.h"

#include <stdexcept>

#include <quibo/TextCoding.h>

#include "JsonUtil.h"

namespace {
// Reads the common shape of update and page lines byte by byte; everything
// it is unsure of goes back to the general reader.
class TStringArrayReader {
public:
    explicit TStringArrayReader(std::string_view text) : FText(text) {}

    // Accepts only "[", then zero or more strings separated by commas, then "]", with blanks
    // allowed around each, and nothing after. An empty array such as " [ ] " returns true without
    // calling sink. A false return may come after some lines were already handed on.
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
        // Trailing text fails here, so "[\"a\"] x" returns false even though "a" already went to
        // sink.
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

    // Scans runs of plain bytes, and until a backslash appears the line is a substring view of
    // FText with FScratch untouched. At the first backslash the text so far is copied into
    // FScratch, and from then on every run, escape and multi-byte character is appended there. For
    // example, "ab\ncd" builds "ab", then a newline, then "cd".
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
            // A string that runs to the end of the fragment without its closing quote fails the
            // whole read.
            if (FPos >= size) return false;
            const auto c = static_cast<unsigned char>(text[FPos]);
            if (c == '"') {
                line = escaped ? std::string_view(FScratch) : FText.substr(start, FPos - start);
                ++FPos;
                return true;
            }
            // Raw control bytes inside a string are not accepted here and are left to the general
            // reader.
            if (c < 0x20) return false;
            if (c == '\\') {
                if (!escaped) FScratch.assign(text + start, FPos - start);
                escaped = true;
                if (!ReadEscape()) return false;
                continue;
            }
            // A zero length from DecodeUtf8Char rejects the string; otherwise the whole multi-byte
            // sequence is taken at once.
            const std::size_t length = DecodeUtf8Char(FText, FPos).Length;
            if (length == 0) return false;
            if (escaped) FScratch.append(text + FPos, length);
            FPos += length;
        }
    }

    // Called with FPos on the backslash; consumes it and the escape letter and appends the decoded
    // character to FScratch. Any letter not listed fails.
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

    // Needs four bytes left and reads exactly four hex digits; a negative HexDigitValue fails, and
    // that false ends the array read.
    bool ReadHex4(unsigned& value)
    {
        if (FText.size() - FPos < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = HexDigitValue(static_cast<unsigned char>(FText[FPos++]));
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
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
        AppendUtf8(FScratch, code);
        return true;
    }

    std::string_view FText;
    std::size_t FPos = 0;
    // Reused for every escaped string, so a view of it handed to a sink holds only until the next
    // escaped string reassigns it.
    std::string FScratch;
};

// Copies each line into its own string, since a line may be a view into the reader's scratch.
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

// Parses the whole fragment with TJson and turns non-string elements into text through
// qbJsonAsText; parse errors come from TJson::parse.
std::vector<std::string> qbFragmentLinesByDom(std::string_view fragment)
{
    const TJson lines = TJson::parse(fragment);
    if (!lines.is_array()) throw std::runtime_error("fragment is not a JSON array");
    std::vector<std::string> result;
    result.reserve(lines.size());
    for (const auto& line : lines) result.push_back(line.is_string() ? line.get<std::string>() : qbJsonAsText(line));
    return result;
}

// Lines pushed before a failed fast read are dropped along with lines, and the DOM reader starts
// over from the fragment.
std::vector<std::string> qbFragmentLines(std::string_view fragment)
{
    std::vector<std::string> lines;
    TVectorSink sink(lines);
    if (qbReadStringLines(fragment, sink)) return lines;
    return qbFragmentLinesByDom(fragment);
}
