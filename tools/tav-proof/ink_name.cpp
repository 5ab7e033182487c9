/*
 * Reads ink names as users type them, spells names so that they can be read again, and finds the
 * channel a name stands for. ParseLeadingInkName does the reading for single names, comma lists
 * and definitions, which differ in the characters that may end a name. It yields a process ink, a
 * spot ink or a spot number, and quotes force a spot ink. SpellSpotName is its counterpart and
 * must quote whatever a plain name could not carry. FindInkChannel and ResolveInkChannel turn the
 * result into an index, counting on the process channels to come first.
 */
#include "ink_name.h"

#include "channel_image.h"
#include "ink_definition.h"
#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// The cast matters: isspace is undefined for negative values, which bytes from 0x80 up have where
// char is signed.
bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
// Bytes from 0x80 up are not control characters here, so UTF-8 names pass.
bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Counts bytes, not characters. For a quoted name it runs after the escapes are decoded, so \x2C
// counts as one.
void CheckLength(std::string_view name) {
    if (name.size() > kMaxInkNameLength)
        throw InkNameError("the ink name is longer than " + std::to_string(kMaxInkNameLength) + " bytes");
}

// The length of the UTF-8 sequence that starts at `at`, or 0 when the bytes there are no
// well-formed sequence (stray continuation bytes, overlong forms, surrogates, beyond U+10FFFF).
size_t Utf8SequenceLength(std::string_view text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    // Only the second byte has limits that depend on the lead byte. They rule out, for example, E0
    // 80 80 (overlong) and ED A0 80 (a surrogate); later bytes need only be continuation bytes.
    unsigned char low = 0x80, high = 0xbf;  // allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        if (lead == 0xe0) low = 0xa0;
        if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        if (lead == 0xf0) low = 0x90;
        if (lead == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    // Must come before the bytes after the lead are read, since a name may end in the middle of a
    // sequence.
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xbf) return 0;
    return length;
}

// Reads the quoted name that starts at text[0] == '"'; `end` is set past the closing quote.
std::string ReadQuoted(std::string_view text, size_t& end) {
    std::string name;
    size_t i = 1;
    for (;;) {
        if (i >= text.size()) throw InkNameError("the quoted name " + std::string(text) + " has no closing quote");
        const char c = text[i];
        if (c == '"') break;
        if (c != '\\') {
            name += c;
            ++i;
            continue;
        }
        // A backslash as the last character has nothing to escape, so the quote cannot have been
        // closed either.
        if (i + 1 >= text.size()) throw InkNameError("the quoted name " + std::string(text) + " has no closing quote");
        const char escaped = text[i + 1];
        if (escaped == '"' || escaped == '\\') {
            name += escaped;
            i += 2;
        } else if (escaped == 'x') {
            // A digit beyond the end of the text counts as a bad one, so "\x2 cut short gets the
            // same message as \xZZ.
            const int high = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            const int low = i + 3 < text.size() ? HexValue(text[i + 3]) : -1;
            if (high < 0 || low < 0)
                throw InkNameError("in a quoted name, \\x takes two hexadecimal digits (\\x2C is a comma)");
            // For \x2C this is 2 * 16 + 12 = 44, the comma. The four characters passed over are
            // the backslash, the x and the two digits.
            name += char(high * 16 + low);
            i += 4;
        } else {
            throw InkNameError(std::string("in a quoted name, \\") + escaped +
                               " is no escape (write \\\" for a quote, \\\\ for a backslash, \\xNN for any byte)");
        }
    }
    end = i + 1;
    if (name.empty()) throw InkNameError("the quoted name is empty");
    CheckLength(name);
    return name;
}

// The text of a plain name (already trimmed) made into a reference, or the reason it cannot be one.
InkNameRef PlainName(std::string_view name) {
    if (name.empty()) throw InkNameError("empty ink name");
    InkNameRef ref;
    ref.text = std::string(name);
    // Process inks are recognised first. For "k" the name becomes the channel's own name, while
    // text keeps the "k" for messages.
    ref.process = ProcessInkIndex(name);
    if (ref.process >= 0) {
        ref.kind = InkNameRef::Kind::Process;
        ref.name = kProcessChannelNames[size_t(ref.process)];
        return ref;
    }
    for (const char c : name) {
        // Commas and '=' are refused even where the caller does not stop at them, so ParseInkName
        // rejects a,b instead of taking it as one name. A '#' is allowed, as it is special only in
        // ink files.
        const char* what = IsControl(c) ? "a control character" : c == ',' ? "a comma" : c == '=' ? "'='" : nullptr;
        if (what)
            throw InkNameError("the ink name " + Quoted(name) + " contains " + what + " (write it in quotes: " +
                               SpellSpotName(name) + ")");
    }
    CheckLength(name);
    ref.kind = InkNameRef::Kind::Spot;
    ref.name = std::string(name);
    return ref;
}

InkNameRef SpotNumber(std::string_view text) {
    const auto number = ParseInteger<size_t>(text.substr(1));
    // Checked apart from the conversion, so that "@+1" is refused whatever ParseInteger accepts.
    // Zero is refused because FindInkChannel subtracts one and would land on the last process
    // channel.
    const bool digitsOnly = text.size() > 1 && text.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
    if (!digitsOnly || !number || *number == 0)
        throw InkNameError(std::string(text) +
                           ": @ takes the number of a spot ink as the ink list shows it (@1 is the first); "
                           "write a name that begins with @ in quotes");
    InkNameRef ref;
    ref.kind = InkNameRef::Kind::SpotNumber;
    ref.number = *number;
    ref.text = std::string(text);
    return ref;
}

}  // namespace

// On return, rest is either empty or begins with the stop character itself, which the caller has
// to step over.
LeadingName ParseLeadingInkName(std::string_view text, std::string_view stops) {
    size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    const std::string_view from = text.substr(start);
    const auto isStop = [&](char c) { return stops.find(c) != std::string_view::npos; };

    LeadingName result;
    size_t end = 0;  // just past the name in `from`
    if (!from.empty() && from.front() == '"') {
        // Quoted names never go through PlainName, which is how a spot ink called "Cyan" can be
        // named at all.
        result.ref.kind = InkNameRef::Kind::Spot;
        result.ref.name = ReadQuoted(from, end);
        result.ref.text = std::string(from.substr(0, end));
    } else {
        while (end < from.size() && !isStop(from[end])) ++end;
        // Blanks inside a plain name belong to it; those before the stop do not, so "Gold 2 ="
        // gives "Gold 2".
        const std::string_view name = Trim(from.substr(0, end));
        result.ref = !name.empty() && name.front() == '@' ? SpotNumber(name) : PlainName(name);
        result.rest = from.substr(end);
        return result;
    }
    size_t next = end;
    while (next < from.size() && IsBlank(from[next])) ++next;
    // After the closing quote only blanks may come before a stop or the end, so "Gold"x is refused
    // instead of losing the x.
    if (next < from.size() && !isStop(from[next]))
        throw InkNameError("unexpected text after the quoted name " + result.ref.text + ": " +
                           Quoted(Trim(from.substr(next))));
    result.rest = from.substr(next);
    return result;
}

InkNameRef ParseInkName(std::string_view text) {
    // Without stop characters the whole text has to be one name.
    const LeadingName leading = ParseLeadingInkName(text, "");
    return leading.ref;
}

std::vector<InkNameRef> ParseInkNameList(std::string_view text) {
    std::vector<InkNameRef> names;
    std::string_view rest = text;
    for (;;) {
        LeadingName leading = ParseLeadingInkName(rest, ",");
        names.push_back(std::move(leading.ref));
        // Ends only when no comma is left. After a trailing comma the loop runs once more on empty
        // text, so "Gold," fails with "empty ink name".
        if (leading.rest.empty()) return names;
        rest = leading.rest.substr(1);  // past the comma
    }
}

std::string SpellSpotName(std::string_view name) {
    // A name may stay plain only if every parser here would read it back unchanged: outer blanks
    // would be trimmed, a process name would change its kind, and a leading quote or @ would start
    // another form.
    bool plain = !name.empty() && Trim(name).size() == name.size() && !IsProcessInkName(name) &&
                 name.front() != '"' && name.front() != '@';
    for (size_t i = 0; plain && i < name.size();) {
        const char c = name[i];
        const size_t length = Utf8SequenceLength(name, i);
        // '#' is included because an ink file would end the name there, even though the command
        // line would not.
        if (length == 0 || IsControl(c) || c == ',' || c == '=' || c == '#') plain = false;
        i += length ? length : 1;
    }
    if (plain) return std::string(name);

    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string spelled = "\"";
    for (size_t i = 0; i < name.size();) {
        const char c = name[i];
        const size_t length = Utf8SequenceLength(name, i);
        if (c == '"' || c == '\\') {
            spelled += '\\';
            spelled += c;
        } else if (length == 0 || IsControl(c)) {
            // Unsigned, because a negative char would give a negative index into kHex. A line feed
            // comes out as \x0A.
            const auto byte = static_cast<unsigned char>(c);
            spelled += "\\x";
            spelled += kHex[byte >> 4];
            spelled += kHex[byte & 15];
        } else {
            // A well-formed character is copied whole. After an escaped byte the loop moves on by
            // one, so the byte behind a broken lead is judged afresh.
            spelled.append(name.substr(i, length));
            i += length;
            continue;
        }
        ++i;
    }
    return spelled + "\"";
}

std::string QuotedSpotName(std::string_view name) {
    const std::string spelled = SpellSpotName(name);
    // Avoids a second pair of quotes around a name that SpellSpotName has already quoted.
    return spelled.starts_with('"') ? spelled : Quoted(spelled);
}

std::optional<size_t> FindInkChannel(const InkNameRef& ref, const std::vector<std::string>& channelNames) {
    switch (ref.kind) {
        case InkNameRef::Kind::Process:
            // Returned without a look at channelNames, which must therefore hold the process
            // channels in front.
            return size_t(ref.process);
        case InkNameRef::Kind::SpotNumber:
            if (kProcessChannelCount + ref.number - 1 < channelNames.size()) return kProcessChannelCount + ref.number - 1;
            return std::nullopt;
        case InkNameRef::Kind::Spot:
            // Starting after the process channels keeps a quoted "Black" from matching the process
            // ink. The comparison is exact, byte for byte.
            for (size_t i = kProcessChannelCount; i < channelNames.size(); ++i)
                if (channelNames[i] == ref.name) return i;
            return std::nullopt;
    }
    return std::nullopt;
}

size_t ResolveInkChannel(const InkNameRef& ref, const std::vector<std::string>& channelNames, std::string_view option,
                         std::string_view inputKind) {
    // A process ink is always found, so the messages below concern spot names and numbers alone.
    if (const auto channel = FindInkChannel(ref, channelNames)) return *channel;
    const size_t spots = channelNames.size() > kProcessChannelCount ? channelNames.size() - kProcessChannelCount : 0;
    // Numbers and quoted names already stand out in the message and get no further quotes.
    const bool shownAsIs = ref.IsSpotNumber() || ref.text.starts_with('"');
    const std::string head =
        std::string(option) + " " + (shownAsIs ? ref.text : Quoted(ref.text)) + ": the " + std::string(inputKind);
    if (ref.IsSpotNumber()) {
        if (spots == 0) throw UsageError(head + " has no spot inks");
        // Gives "has 1 spot ink (@1)" or, for three, "has 3 spot inks (@1 to @3)".
        throw UsageError(head + " has " + std::to_string(spots) + (spots == 1 ? " spot ink (@1)" : " spot inks (@1 to @") +
                         (spots == 1 ? "" : std::to_string(spots) + ")"));
    }
    std::string hint;
    // Quoting a process name asks for a spot ink, so this explains the quotes instead of looking
    // for a similar name.
    if (ref.text.starts_with('"') && IsProcessInkName(ref.name)) {
        hint = " (a quoted name is a spot ink; write " + ref.name + " without quotes for the process ink)";
    } else {
        // A name that differs only in blanks or case is most likely the one meant.
        for (size_t i = kProcessChannelCount; i < channelNames.size() && hint.empty(); ++i)
            if (EqualsIgnoringCase(Trim(channelNames[i]), Trim(ref.name)))
                hint = " (it has " + SpellSpotName(channelNames[i]) + ", @" + std::to_string(i - kProcessChannelCount + 1) + ")";
    }
    throw UsageError(head + " has no such ink" + hint);
}

}  // namespace tavproof
