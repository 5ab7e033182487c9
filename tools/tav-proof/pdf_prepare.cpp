/*
 * Walks every object of a qpdf document once and edits it in place: Lab ranges, calculator
 * function programs and overlong colorant names. Run feeds each stream to the program rewrite
 * first, then walks its dictionary; other objects go straight to the walk, which hands each array
 * it meets to the colour space step. Counters and the alias map fill up on the way, and Run turns
 * them into the result only after the last object. Aliases depend on the name's bytes alone, so
 * separate mentions of one ink agree without a second pass.
 */
#include "pdf_prepare.h"

#include <qpdf/QPDFObjectHandle.hh>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <set>

#include "pdf_colour_space.h"
#include "pdf_function.h"
#include "pdf_stream.h"

namespace tavproof {
namespace {

// Direct objects inside one indirect object that are looked into.
constexpr int kMaxDirectDepth = 32;

// A missing key arrives here as null and fails the array test, so absent and malformed ranges are
// treated alike. Equal bounds pass: [0 0 -100 100] is usable, [10 -10 -100 100] is not.
bool UsableLabRange(QPDFObjectHandle range) {
    if (!range.isArray() || range.getArrayNItems() != 4) return false;
    for (int i = 0; i < 4; ++i)
        if (!range.getArrayItem(i).isNumber()) return false;
    return range.getArrayItem(0).getNumericValue() <= range.getArrayItem(1).getNumericValue() &&
           range.getArrayItem(2).getNumericValue() <= range.getArrayItem(3).getNumericValue();
}

class Repairer {
public:
    explicit Repairer(QPDF& pdf) : pdf_(pdf) {}

    PdfPreparedCopy Run() {
        for (QPDFObjectHandle object : pdf_.getAllObjects()) {
            if (object.isStream()) {
                Stream(object);
                Walk(object.getDict(), 0);
            } else {
                Walk(object, 0);
            }
        }
        PdfPreparedCopy result;
        // The map runs original to alias; the result wants the pair the other way round.
        for (const auto& [original, alias] : aliases_) result.aliases.emplace_back(alias, original);
        if (labRanges_)
            result.repairs.push_back("gave " + Count(labRanges_, "Lab colour space") +
                                     " without /Range the default range -100..100");
        if (programs_)
            result.repairs.push_back("rewrote the numbers with exponents in " + Count(programs_, "calculator function") +
                                     " as plain decimals");
        if (!aliases_.empty())
            result.repairs.push_back("renamed " + Count(aliases_.size(), "ink") +
                                     " whose names are too long for a plate file to short aliases");
        return result;
    }

private:
    static std::string Count(size_t count, const std::string& thing) {
        return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
    }

    void Stream(QPDFObjectHandle stream) {
        QPDFObjectHandle type = stream.getDict().getKey("/FunctionType");
        if (!type.isInteger() || type.getIntValue() != 4) return;
        std::optional<std::string> program;
        try {
            program = ReadPdfStream(stream, kMaxCalculatorProgramBytes);
        } catch (const PdfStreamTooLarge&) {
            return;
        }
        if (!program) return;
        const auto plain = PlainDecimalProgram(*program);
        if (!plain) return;
        // The null filter and decode parameters mark the new data as unencoded; keeping the old
        // filter would make readers decode plain text.
        stream.replaceStreamData(*plain, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
        ++programs_;
    }

    // Looks into the direct objects of one indirect object (indirect ones have their own turn).
    void Walk(QPDFObjectHandle object, int depth) {
        // The outermost object has depth 0, so depth 32 is still looked into and 33 is not.
        if (depth > kMaxDirectDepth) return;
        if (object.isArray()) {
            // Runs before the descent, which then reaches nested spaces, such as a Lab alternate
            // inside a Separation array. Items are replaced but never added or removed, so the
            // count taken next holds.
            ColourSpace(object);
            const int count = object.getArrayNItems();
            for (int i = 0; i < count; ++i) {
                QPDFObjectHandle item = object.getArrayItem(i);
                if (!item.isIndirect()) Walk(item, depth + 1);
            }
        } else if (object.isDictionary()) {
            for (const std::string& key : object.getKeys()) {
                QPDFObjectHandle item = object.getKey(key);
                if (!item.isIndirect()) Walk(item, depth + 1);
            }
        }
    }

    void ColourSpace(QPDFObjectHandle array) {
        const std::string family = SpaceFamily(array);
        if (family == "Lab" && array.getArrayNItems() >= 2) {
            // The dictionary may be indirect and shared by several arrays. The first visit repairs
            // it and later ones find a usable range, so it is counted once.
            QPDFObjectHandle dict = array.getArrayItem(1);
            if (dict.isDictionary() && !UsableLabRange(dict.getKey("/Range"))) {
                dict.replaceKey("/Range", QPDFObjectHandle::parse("[-100 100 -100 100]"));
                ++labRanges_;
            }
        } else if (family == "Separation" && array.getArrayNItems() >= 2) {
            QPDFObjectHandle name = array.getArrayItem(1);
            if (name.isName()) {
                if (const auto alias = Alias(name)) array.setArrayItem(1, *alias);
            }
        } else if (family == "DeviceN" && array.getArrayNItems() >= 2) {
            QPDFObjectHandle names = array.getArrayItem(1);
            if (names.isArray()) {
                for (int i = 0; i < names.getArrayNItems(); ++i) {
                    QPDFObjectHandle name = names.getArrayItem(i);
                    if (!name.isName()) continue;
                    if (const auto alias = Alias(name)) names.setArrayItem(i, *alias);
                }
            }
            // The attributes are the optional fifth element of a DeviceN array.
            QPDFObjectHandle attributes = array.getArrayNItems() >= 5 ? array.getArrayItem(4) : QPDFObjectHandle::newNull();
            QPDFObjectHandle colorants =
                attributes.isDictionary() ? attributes.getKey("/Colorants") : QPDFObjectHandle::newNull();
            if (colorants.isDictionary()) {
                // The keys must change along with the names array, or an aliased colorant would no
                // longer find its entry. getKeys returns a copy, so removing keys inside the loop
                // is fine.
                for (const std::string& key : colorants.getKeys()) {
                    const std::string bytes = key.substr(1);
                    if (!NeedsPlateAlias(bytes)) continue;
                    QPDFObjectHandle value = colorants.getKey(key);
                    colorants.removeKey(key);
                    colorants.replaceKey("/" + Remember(bytes), value);
                }
            }
        }
    }

    std::optional<QPDFObjectHandle> Alias(QPDFObjectHandle name) {
        const std::string bytes = name.getName().substr(1);
        if (!NeedsPlateAlias(bytes)) return std::nullopt;
        return QPDFObjectHandle::newName("/" + Remember(bytes));
    }

    std::string Remember(const std::string& original) {
        const std::string alias = PlateAlias(original);
        // A repeated name leaves the map unchanged, so its size counts distinct inks, not
        // mentions.
        aliases_.emplace(original, alias);
        return alias;
    }

    QPDF& pdf_;
    std::map<std::string, std::string> aliases_;  // original -> alias
    size_t labRanges_ = 0;
    size_t programs_ = 0;
};

}  // namespace

// The length is measured after escaping, so a name within the limit as written can still need an
// alias.
bool NeedsPlateAlias(const std::string& name) {
    return name.find('\0') != std::string::npos || EscapePlateInkName(name).size() > kMaxPlateInkNameBytes;
}

std::string PlateAlias(const std::string& name) {
    // FNV-1a: the same alias for the same name, whichever page or run meets it first.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : name) {
        // Without the cast, a byte such as 0xE9 would sign-extend where char is signed and change
        // the alias between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char alias[32];
    // Zero padding gives 11 + 16 = 27 characters every time, which fits the buffer with its
    // terminator.
    std::snprintf(alias, sizeof alias, "TavLongInk-%016" PRIx64, hash);
    return alias;
}

PdfPreparedCopy RepairForGhostscript(QPDF& pdf) { return Repairer(pdf).Run(); }

}  // namespace tavproof
