/*
 * Follows what one page paints and gathers the inks it selects through Separation and DeviceN
 * colour spaces, one entry per name. CollectPageInks makes a Collector, whose Page runs the page's
 * content and then its annotations. Content joins the streams and a ContentScanner reads them;
 * operators go back to Operator, which looks up the resources they name and leads to Space and on
 * to Colorant. Forms, tiling patterns and glyphs return to Content one level deeper. The counters
 * and the sets of things already seen live in the Collector, so they span the whole page.
 */
#include "pdf_inks.h"

#include <qpdf/BufferInputSource.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFTokenizer.hh>

#include <map>
#include <memory>
#include <set>
#include <utility>

#include "pdf_colour_space.h"
#include "pdf_stream.h"
#include "tool_error.h"

namespace tavproof {
namespace {

// Forms, patterns, glyphs and appearances inside one another; deeper content is not followed.
constexpr int kMaxContentDepth = 32;
// Decoded content read for one page, over all its forms, patterns and glyphs.
constexpr size_t kMaxPageContentBytes = size_t(1) << 30;
// Objects looked at for one page (resources, spaces, streams).
constexpr size_t kMaxVisits = 200000;
// Glyphs of one Type 3 font and annotations of one page that are followed.
constexpr int kMaxGlyphs = 4096;
constexpr int kMaxAnnotations = 10000;
// Operands kept before an operator (more is a damaged stream; the last ones count).
constexpr size_t kMaxOperands = 4096;

// A key for "this object in these resources": content inherits resources, so the same form
// may select other spaces under other resources.
using VisitKey = std::pair<QPDFObjGen, QPDFObjGen>;

// Direct objects have no number, so they all share the default id. Form therefore consults its
// sets only when the form is indirect.
QPDFObjGen Id(QPDFObjectHandle object) { return object.isIndirect() ? object.getObjGen() : QPDFObjGen(); }

// Gives null for a missing category or name, so callers need only test the type of the result.
// `name` keeps its leading slash, as qpdf's dictionary keys do.
QPDFObjectHandle Lookup(QPDFObjectHandle resources, const char* category, const std::string& name) {
    if (!resources.isDictionary()) return QPDFObjectHandle::newNull();
    QPDFObjectHandle group = resources.getKey(category);
    if (!group.isDictionary()) return QPDFObjectHandle::newNull();
    return group.getKey(name);
}

// An exact match, case included, on a name without its slash.
bool IsProcessName(const std::string& name) {
    return name == "Cyan" || name == "Magenta" || name == "Yellow" || name == "Black";
}

// qpdf's names begin with a slash: /Cyan becomes Cyan.
std::string NameBytes(QPDFObjectHandle name) { return name.getName().substr(1); }

class Collector {
public:
    Collector(std::string fileName, std::function<std::string(const std::string&)> plateName,
              std::function<std::string(const std::string&)> originalName)
        : fileName_(std::move(fileName)), plateName_(std::move(plateName)), originalName_(std::move(originalName)) {
    }

    void Page(QPDFObjectHandle page) {
        QPDFObjectHandle resources = InheritedResources(page);
        Content(page.getKey("/Contents"), resources, 0, true);
        QPDFObjectHandle annotations = page.getKey("/Annots");
        if (!annotations.isArray()) return;
        const int count = std::min(annotations.getArrayNItems(), kMaxAnnotations);
        for (int i = 0; i < count; ++i) Annotation(annotations.getArrayItem(i));
    }

    // Moves the list out, so it is called once, after Page.
    std::vector<PdfInk> TakeInks() { return std::move(inks_); }

    // Called by the content parser for each operator with its operands.
    void Operator(const std::string& op, std::vector<QPDFObjectHandle>& operands, QPDFObjectHandle resources,
                  QPDFObjectHandle& font, int depth);

private:
    // The nearest /Resources on the way up the page tree is used whole; those further up are not
    // merged in. The set ends a /Parent chain that comes back to an indirect node, and the level
    // limit ends any other.
    QPDFObjectHandle InheritedResources(QPDFObjectHandle page) {
        std::set<QPDFObjGen> seen;
        for (int level = 0; level < 64 && page.isDictionary(); ++level) {
            if (page.isIndirect() && !seen.insert(page.getObjGen()).second) break;
            QPDFObjectHandle resources = page.getKey("/Resources");
            if (resources.isDictionary()) return resources;
            page = page.getKey("/Parent");
        }
        return QPDFObjectHandle::newDictionary();
    }

    // Counts one object looked at. Past the limit it keeps returning false and the callers return
    // without an error, so the inks found until then stand.
    bool Visit() { return ++visits_ <= kMaxVisits; }

    // Runs a content stream (or array of them, as a page's /Contents may be).
    void Content(QPDFObjectHandle contents, QPDFObjectHandle resources, int depth, bool isPage);
    void Space(QPDFObjectHandle space, QPDFObjectHandle resources, int depth);
    void SpaceByName(const std::string& name, QPDFObjectHandle resources, int depth);
    void DefaultSpace(const char* key, QPDFObjectHandle resources, int depth);
    void Colorant(const std::string& name, QPDFObjectHandle alternate, QPDFObjectHandle tint, std::vector<double> tints);
    void XObject(QPDFObjectHandle object, QPDFObjectHandle resources, int depth);
    void Form(QPDFObjectHandle form, QPDFObjectHandle resources, int depth);
    void Pattern(QPDFObjectHandle pattern, QPDFObjectHandle resources, int depth);
    void Shading(QPDFObjectHandle shading, QPDFObjectHandle resources, int depth);
    void Type3Glyphs(QPDFObjectHandle font, QPDFObjectHandle resources, int depth);
    void Annotation(QPDFObjectHandle annotation);

    std::string fileName_;
    std::function<std::string(const std::string&)> plateName_, originalName_;
    std::vector<PdfInk> inks_;
    // Ink names already recorded; the first definition found for a name is the one kept.
    std::set<std::string> named_;
    // Forms already read under given resources, kept for the whole page. walking_ holds only the
    // forms being read at the moment.
    std::set<VisitKey> walked_;
    std::set<QPDFObjGen> walking_;
    std::set<QPDFObjGen> fontsWalked_;
    size_t visits_ = 0;
    size_t contentBytes_ = 0;
};

// Reads content token by token with qpdf's tokenizer and hands each operator its operands:
// names as name objects, arrays and dictionaries as objects only inside an inline image's
// dictionary (where a colour space may be one), everything else as null. Making an object of
// every number and text array would cost several times the reading.
class ContentScanner {
public:
    // `data` is kept by reference for the substrings Composite cuts out, so it must outlive the
    // scanner; Content holds both as locals.
    ContentScanner(Collector& collector, const std::string& data, QPDFObjectHandle resources, int depth)
        : collector_(collector), data_(data), input_(std::make_shared<BufferInputSource>("content", data)),
          resources_(resources), depth_(depth) {
        // Makes the end of the data a token of its own, which ends Run, rather than an error.
        tokenizer_.allowEOF();
    }

    void Run() {
        for (;;) {
            // The last argument lets a malformed token come back as a token instead of an
            // exception; it then takes the default branch.
            const QPDFTokenizer::Token token = tokenizer_.readToken(input_, "content", true);
            switch (token.getType()) {
            case QPDFTokenizer::tt_eof:
                return;
            case QPDFTokenizer::tt_word:
                Word(token.getValue());
                break;
            case QPDFTokenizer::tt_name:
                Push(QPDFObjectHandle::newName(token.getValue()));
                break;
            case QPDFTokenizer::tt_array_open:
            case QPDFTokenizer::tt_dict_open:
                Composite();
                break;
            default:
                // The null holds the operand's place. Tf looks for its font name second from the
                // end, and an inline image's keys and values must stay paired: /W 8 /CS /RGB
                // arrives as name, null, name, name.
                Push(null_);
                break;
            }
        }
    }

private:
    void Push(QPDFObjectHandle operand) {
        if (operands_.size() >= kMaxOperands) operands_.erase(operands_.begin());
        operands_.push_back(std::move(operand));
    }

    void Word(const std::string& op) {
        // A glyph that starts with d1 has no colour of its own: what it sets is ignored, as
        // renderers ignore it, and it paints no ink.
        if (op == "d1") uncoloured_ = true;
        // The flag stays set to the end of this content, so forms that such a glyph paints are not
        // followed either.
        if (uncoloured_) {
            operands_.clear();
            return;
        }
        if (op == "BI") {
            // The operands are cleared below, so what has gathered when ID comes is the image's
            // dictionary alone.
            inImage_ = true;
        } else if (op == "ID") {
            collector_.Operator(op, operands_, resources_, font_, depth_);
            inImage_ = false;
            // The character after ID ends it; the image's data runs to EI.
            char space;
            input_->read(&space, 1);
            // The next token is then everything up to EI. It is dropped, so that image bytes are
            // not read as operators; EI itself follows as an ordinary word, which Operator
            // ignores.
            tokenizer_.expectInlineImage(input_);
            tokenizer_.readToken(input_, "content", true);
        } else {
            collector_.Operator(op, operands_, resources_, font_, depth_);
        }
        operands_.clear();
    }

    // An array or dictionary, to its matching end; parsed only inside an inline image.
    void Composite() {
        // The start of the opening bracket. It has to be taken before the loop, because each token
        // read moves the last offset.
        const qpdf_offset_t start = input_->getLastOffset();
        int depth = 1;
        // Arrays and dictionaries share one count: in [ << /A 1 >> ] it goes 1, 2, 1, 0.
        while (depth > 0) {
            const QPDFTokenizer::Token token = tokenizer_.readToken(input_, "content", true);
            const auto type = token.getType();
            if (type == QPDFTokenizer::tt_eof) break;
            if (type == QPDFTokenizer::tt_array_open || type == QPDFTokenizer::tt_dict_open) ++depth;
            if (type == QPDFTokenizer::tt_array_close || type == QPDFTokenizer::tt_dict_close) --depth;
        }
        // Data that ends inside the brackets leaves the count above 0, and there is nothing whole
        // to parse.
        if (!inImage_ || depth != 0) {
            Push(null_);
            return;
        }
        const qpdf_offset_t end = input_->tell();
        try {
            // The offsets come from input_ but fit data_, since both hold the same bytes.
            Push(QPDFObjectHandle::parse(data_.substr(size_t(start), size_t(end - start)), "inline image"));
        } catch (const std::exception&) {
            Push(null_);
        }
    }

    Collector& collector_;
    const std::string& data_;
    std::shared_ptr<BufferInputSource> input_;
    QPDFTokenizer tokenizer_;
    QPDFObjectHandle resources_;
    QPDFObjectHandle font_ = QPDFObjectHandle::newNull();
    QPDFObjectHandle null_ = QPDFObjectHandle::newNull();
    std::vector<QPDFObjectHandle> operands_;
    bool inImage_ = false;
    bool uncoloured_ = false;
    int depth_;
};

void Collector::Content(QPDFObjectHandle contents, QPDFObjectHandle resources, int depth, bool isPage) {
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
        for (int i = 0; i < contents.getArrayNItems() && i < 10000; ++i) streams.push_back(contents.getArrayItem(i));
    } else {
        streams.push_back(contents);
    }
    // The streams of an array are one content: an operator's operands may lie in the one before.
    std::string data;
    for (QPDFObjectHandle stream : streams) {
        if (!stream.isStream()) continue;
        std::optional<std::string> part;
        try {
            // Each stream may use only what earlier content, nested or not, has left of the page's
            // limit.
            part = ReadPdfStream(stream, kMaxPageContentBytes - contentBytes_);
        } catch (const PdfStreamTooLarge&) {
            throw RunError(fileName_ + ": a page's content decodes to more than 1 GiB");
        }
        if (!part) {
            // A page stream that cannot be decoded is an error, while a form or glyph in that
            // state is passed over.
            if (isPage) throw RunError(fileName_ + ": a page's content cannot be decoded");
            continue;
        }
        contentBytes_ += part->size();
        data += *part;
        // Keeps the last token of one stream apart from the first of the next: a 1 followed by k
        // must not become 1k.
        data += '\n';
    }
    if (data.empty()) return;
    ContentScanner scanner(*this, data, resources, depth);
    try {
        scanner.Run();
    } catch (const ToolError&) {
        // This passes up through every nested Content. Other exceptions end only the scan they
        // arise in, so the page goes on after a damaged form.
        throw;
    } catch (const std::exception&) {
        // Content damaged beyond some point: what came before it counts, as a renderer draws it.
    }
}

// Operators that set a colour lead to its space, and those that paint lead to the object painted;
// others have no effect. Names are looked up in the resources of the content the operator stands
// in.
void Collector::Operator(const std::string& op, std::vector<QPDFObjectHandle>& operands, QPDFObjectHandle resources,
                         QPDFObjectHandle& font, int depth) {
    const auto lastName = [&]() -> std::optional<std::string> {
        if (operands.empty() || !operands.back().isName()) return std::nullopt;
        return operands.back().getName();
    };
    if (op == "cs" || op == "CS") {
        if (const auto name = lastName()) SpaceByName(*name, resources, depth);
    } else if (op == "scn" || op == "SCN") {
        // A pattern's name is the last operand, after any tints. With numbers alone the last
        // operand is null and nothing happens, as the space was already followed at cs.
        if (const auto name = lastName()) Pattern(Lookup(resources, "/Pattern", *name), resources, depth);
    } else if (op == "sh") {
        if (const auto name = lastName()) Shading(Lookup(resources, "/Shading", *name), resources, depth);
    } else if (op == "Do") {
        if (const auto name = lastName()) XObject(Lookup(resources, "/XObject", *name), resources, depth);
    } else if (op == "k" || op == "K") {
        // A device colour adds no ink by itself; it matters only where the resources put another
        // space in its place.
        DefaultSpace("/DefaultCMYK", resources, depth);
    } else if (op == "rg" || op == "RG") {
        DefaultSpace("/DefaultRGB", resources, depth);
    } else if (op == "g" || op == "G") {
        DefaultSpace("/DefaultGray", resources, depth);
    } else if (op == "Tf") {
        // In /F1 12 Tf the name is second from the end. `font` belongs to the scanner, so the text
        // operators that follow see what is set here.
        if (operands.size() >= 2 && operands[operands.size() - 2].isName())
            font = Lookup(resources, "/Font", operands[operands.size() - 2].getName());
    } else if (op == "Tj" || op == "TJ" || op == "'" || op == "\"") {
        Type3Glyphs(font, resources, depth);
    } else if (op == "ID") {
        // The inline image's dictionary comes as key, value pairs before ID.
        for (size_t i = 0; i + 1 < operands.size(); i += 2) {
            if (!operands[i].isName()) continue;
            const std::string key = operands[i].getName();
            if (key != "/CS" && key != "/ColorSpace") continue;
            QPDFObjectHandle value = operands[i + 1];
            if (value.isName()) {
                // Inline images abbreviate the device spaces; those come before resource names.
                const std::string name = value.getName();
                // An indexed space needs a base and a table, which a bare name does not give.
                if (name == "/I" || name == "/Indexed") continue;
                SpaceByName(name == "/G" ? "/DeviceGray" : name == "/RGB" ? "/DeviceRGB" : name == "/CMYK" ? "/DeviceCMYK" : name,
                            resources, depth);
            } else {
                Space(value, resources, depth);
            }
        }
    }
}

// For names given by operators, images and shadings. Device names go on to the default spaces
// here, whereas Space takes a device name as final.
void Collector::SpaceByName(const std::string& name, QPDFObjectHandle resources, int depth) {
    if (name == "/DeviceGray") return DefaultSpace("/DefaultGray", resources, depth);
    if (name == "/DeviceRGB") return DefaultSpace("/DefaultRGB", resources, depth);
    if (name == "/DeviceCMYK") return DefaultSpace("/DefaultCMYK", resources, depth);
    // The bare pattern space names no ink; the pattern itself is followed when scn selects it.
    if (name == "/Pattern") return;
    Space(Lookup(resources, "/ColorSpace", name), resources, depth);
}

void Collector::DefaultSpace(const char* key, QPDFObjectHandle resources, int depth) {
    QPDFObjectHandle space = Lookup(resources, "/ColorSpace", key);
    // A name or a missing entry needs no following, as only an array can name colorants.
    if (space.isArray()) Space(space, resources, depth);
}

void Collector::Space(QPDFObjectHandle space, QPDFObjectHandle resources, int depth) {
    // The depth goes on from that of the content using the space, so nested spaces and nested
    // content share one limit. An indexed space that is its own base ends here.
    if (depth > kMaxContentDepth || !Visit()) return;
    if (space.isName()) {
        const std::string name = space.getName();
        // A base space given by name; device names end here.
        if (name.rfind("/Device", 0) == 0 || name == "/Pattern") return;
        QPDFObjectHandle named = Lookup(resources, "/ColorSpace", name);
        // Passing null resources means a name inside the named space finds nothing, so a chain of
        // names ends after one step.
        if (named.isArray()) Space(named, QPDFObjectHandle::newNull(), depth + 1);
        return;
    }
    if (!space.isArray() || space.getArrayNItems() < 1) return;
    const std::string family = SpaceFamily(space);
    if (family == "Separation" && space.getArrayNItems() >= 4) {
        QPDFObjectHandle name = space.getArrayItem(1);
        // A tint of 1.0 is the full ink, the colour it is defined by.
        if (name.isName()) Colorant(NameBytes(name), space.getArrayItem(2), space.getArrayItem(3), {1.0});
    } else if (family == "DeviceN" && space.getArrayNItems() >= 4) {
        QPDFObjectHandle names = space.getArrayItem(1);
        if (!names.isArray()) return;
        const int count = std::min(names.getArrayNItems(), 64);
        QPDFObjectHandle attributes = space.getArrayNItems() >= 5 ? space.getArrayItem(4) : QPDFObjectHandle::newNull();
        QPDFObjectHandle colorants =
            attributes.isDictionary() ? attributes.getKey("/Colorants") : QPDFObjectHandle::newNull();
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle name = names.getArrayItem(i);
            if (!name.isName()) continue;
            // A colorant's own Separation, where the attributes give one, defines it.
            QPDFObjectHandle own = colorants.isDictionary() ? colorants.getKey(name.getName()) : QPDFObjectHandle::newNull();
            if (own.isArray() && SpaceFamily(own) == "Separation" && own.getArrayNItems() >= 4) {
                Colorant(NameBytes(name), own.getArrayItem(2), own.getArrayItem(3), {1.0});
            } else {
                // Full tint for this colorant and none for the others: the second of three names
                // gets 0, 1, 0. An entry that is not a name is skipped above but keeps its slot,
                // so positions still match the tint transform's inputs.
                std::vector<double> tints(size_t(count), 0.0);
                tints[size_t(i)] = 1.0;
                Colorant(NameBytes(name), space.getArrayItem(2), space.getArrayItem(3), tints);
            }
        }
    } else if ((family == "Indexed" || family == "I") && space.getArrayNItems() >= 2) {
        // Colorants can only come from the base space; the table merely holds values in it.
        Space(space.getArrayItem(1), resources, depth + 1);
    } else if (family == "Pattern" && space.getArrayNItems() >= 2) {
        // The second entry is the space in which an uncoloured pattern is given its colour.
        Space(space.getArrayItem(1), resources, depth + 1);
    }
}

// `fileName` is here the colorant's name as the PDF spells it. originalName_ maps it first, and
// everything after that, plateName_ included, works with the result.
void Collector::Colorant(const std::string& fileName, QPDFObjectHandle alternate, QPDFObjectHandle tint,
                         std::vector<double> tints) {
    const std::string name = originalName_(fileName);
    // All addresses every plate and None paints nothing, so neither is an ink of its own.
    if (name == "All" || name == "None" || name.empty()) return;
    // The name is recorded before its colour is evaluated, so a later space with the same name
    // changes nothing, whatever the first evaluation gave.
    if (!named_.insert(name).second) return;
    PdfInk ink;
    ink.name = name;
    ink.plateName = plateName_(name);
    ink.process = IsProcessName(name);
    ColorantColour colour = EvaluateColorant(name, alternate, tint, tints);
    ink.alternate = colour.alternate;
    ink.definition = std::move(colour.definition);
    ink.noDefinitionReason = std::move(colour.reason);
    inks_.push_back(std::move(ink));
}

void Collector::XObject(QPDFObjectHandle object, QPDFObjectHandle resources, int depth) {
    if (!object.isStream() || !Visit()) return;
    QPDFObjectHandle dict = object.getDict();
    QPDFObjectHandle subtype = dict.getKey("/Subtype");
    if (!subtype.isName()) return;
    if (subtype.getName() == "/Image") {
        QPDFObjectHandle mask = dict.getKey("/ImageMask");
        // A stencil mask has no colours of its own. It is painted in the current colour, whose
        // space was followed when it was set.
        if (mask.isBool() && mask.getBoolValue()) return;
        QPDFObjectHandle space = dict.getKey("/ColorSpace");
        if (space.isName()) SpaceByName(space.getName(), resources, depth);
        else Space(space, resources, depth);
    } else if (subtype.getName() == "/Form") {
        Form(object, resources, depth);
    }
}

void Collector::Form(QPDFObjectHandle form, QPDFObjectHandle resources, int depth) {
    // Tested before the form is recorded below, so one refused for its depth can still be read
    // when a shallower place paints it.
    if (!form.isStream() || depth >= kMaxContentDepth) return;
    QPDFObjectHandle own = form.getDict().getKey("/Resources");
    // A form without resources of its own uses those of the content that paints it.
    QPDFObjectHandle used = own.isDictionary() ? own : resources;
    const VisitKey key{Id(form), Id(used)};
    if (form.isIndirect()) {
        if (!walked_.insert(key).second) return;  // the same form under the same resources selects nothing new
        // walked_ alone would not stop this, since a form without resources of its own has a new
        // key when it is reached again under others.
        if (!walking_.insert(Id(form)).second) return;  // a form that paints itself
    }
    Content(form, used, depth + 1, false);
    // From here on the form may be read again under other resources.
    if (form.isIndirect()) walking_.erase(Id(form));
}

void Collector::Pattern(QPDFObjectHandle pattern, QPDFObjectHandle resources, int depth) {
    if (!Visit()) return;
    QPDFObjectHandle dict = pattern.isStream() ? pattern.getDict() : pattern;
    if (!dict.isDictionary()) return;
    QPDFObjectHandle type = dict.getKey("/PatternType");
    if (!type.isInteger()) return;
    // Type 1 is a tiling pattern, a content stream that is read like a form. Type 2 is a
    // dictionary that points to a shading, where only the colour space matters.
    if (type.getIntValue() == 1) {
        Form(pattern, resources, depth);
    } else if (type.getIntValue() == 2) {
        Shading(dict.getKey("/Shading"), resources, depth);
    }
}

void Collector::Shading(QPDFObjectHandle shading, QPDFObjectHandle resources, int depth) {
    if (!Visit()) return;
    // Mesh shadings are streams; their dictionary alone gives the space.
    QPDFObjectHandle dict = shading.isStream() ? shading.getDict() : shading;
    if (!dict.isDictionary()) return;
    QPDFObjectHandle space = dict.getKey("/ColorSpace");
    if (space.isName()) SpaceByName(space.getName(), resources, depth);
    else Space(space, resources, depth);
}

void Collector::Type3Glyphs(QPDFObjectHandle font, QPDFObjectHandle resources, int depth) {
    if (!font.isDictionary() || !Visit()) return;
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    if (!subtype.isName() || subtype.getName() != "/Type3") return;
    // Every glyph is followed at the font's first use: what a glyph selects is known only once
    // the text's bytes are mapped, and the glyphs of one font are few.
    if (font.isIndirect() && !fontsWalked_.insert(font.getObjGen()).second) return;
    QPDFObjectHandle own = font.getKey("/Resources");
    // Handed to Form as the fallback for a glyph stream that has no resources of its own.
    QPDFObjectHandle used = own.isDictionary() ? own : resources;
    QPDFObjectHandle procs = font.getKey("/CharProcs");
    if (!procs.isDictionary()) return;
    int glyphs = 0;
    for (const std::string& key : procs.getKeys()) {
        if (++glyphs > kMaxGlyphs) break;
        // Form passes over an entry that is not a stream, and a glyph that begins with d1 is read
        // without yielding any ink.
        Form(procs.getKey(key), used, depth);
    }
}

void Collector::Annotation(QPDFObjectHandle annotation) {
    if (!annotation.isDictionary() || !Visit()) return;
    // Only annotations that print: the Print flag set, Hidden not.
    QPDFObjectHandle flags = annotation.getKey("/F");
    const long long value = flags.isInteger() ? flags.getIntValue() : 0;
    // Print has the value 4 and Hidden 2: flags of 4 or 36 pass, while 6 and a missing /F do not.
    if ((value & 4) == 0 || (value & 2) != 0) return;
    QPDFObjectHandle appearances = annotation.getKey("/AP");
    if (!appearances.isDictionary()) return;
    QPDFObjectHandle normal = appearances.getKey("/N");
    // /N is either the appearance itself or a dictionary of appearances by state, as for a check
    // box, where /AS picks one. Without /AS or a matching state the result is null, which Form
    // ignores.
    if (normal.isDictionary() && !normal.isStream()) {
        QPDFObjectHandle state = annotation.getKey("/AS");
        normal = state.isName() ? normal.getKey(state.getName()) : QPDFObjectHandle::newNull();
    }
    // An appearance does not inherit the page's resources, so its fallback is an empty dictionary.
    // The depth starts again at 0, but forms already read for the page are still remembered.
    Form(normal, QPDFObjectHandle::newDictionary(), 0);
}

}  // namespace

std::vector<PdfInk> CollectPageInks(const std::string& fileName, QPDFObjectHandle page,
                                    const std::function<std::string(const std::string&)>& plateName,
                                    const std::function<std::string(const std::string&)>& originalName) {
    // A new Collector for each call starts the limits and the recorded names afresh, so an ink
    // used on two pages is in both lists.
    Collector collector(fileName, plateName, originalName);
    try {
        collector.Page(page);
    } catch (const ToolError&) {
        throw;
    } catch (const std::exception& error) {
        // Reached by errors outside a content scan, such as those met while following an
        // annotation. The library's message is cut to 200 characters.
        throw RunError(fileName + ": damaged PDF (" + std::string(error.what()).substr(0, 200) + ")");
    }
    return collector.TakeInks();
}

}  // namespace tavproof
