/*
 * Turns the command line into a CliOptions, or throws a UsageError that names the option at fault.
 * A cursor splits the arguments into options and values, one long chain of branches stores each
 * value after checking it alone, and checks that involve several options run after the loop, so
 * the order in which options are typed does not matter to them. Some values, such as ink
 * definitions and page lists, stay as text, while ink names, plates and numbers are stored parsed.
 * The help text is kept here too and repeats limits and keywords that the parsers enforce.
 */
#include "cli_options.h"

#include <algorithm>
#include <array>
#include <set>

#include "ink_definition.h"
#include "page_pattern.h"
#include "probe.h"
#include "text_util.h"
#include "tool_error.h"

namespace tavproof {

namespace {

// Walks the arguments, handing out option names and their values ("--opt VALUE" or "--opt=VALUE").
class ArgumentCursor {
public:
    // Keeps a reference to the vector, not a copy, so the vector must outlive the cursor;
    // ParseCommandLine passes a named local for that reason.
    explicit ArgumentCursor(const std::vector<std::string_view>& arguments) : arguments_(arguments) {}

    // Steps to the next argument and returns false at the end. An option's value must be fetched
    // with Value before the next call, or a separate value would be read as an option of its own.
    bool Next() {
        if (index_ >= arguments_.size()) return false;
        std::string_view argument = arguments_[index_++];
        // Clears the value of the option before, which Value and RefuseValue would otherwise take
        // for this one's.
        inlineValue_.reset();
        if (argument.starts_with("--")) {
            // Splits at the first '=' so that the value may hold more of them: --ink=Warm
            // Red=lab:48,68,48 gives the option --ink and the value Warm Red=lab:48,68,48. Short
            // options are not split, so -o=x.png stays whole and ends up as an unknown option.
            if (const size_t equals = argument.find('='); equals != std::string_view::npos) {
                inlineValue_ = argument.substr(equals + 1);
                argument = argument.substr(0, equals);
            }
        }
        option_ = argument;
        return true;
    }
    std::string_view Option() const { return option_; }
    // Prefers the value after '=', else consumes the next argument whatever it looks like, which
    // is what lets "--inks -" and "--out -" work. The result is a copy, so it does not depend on
    // the caller's argument strings. It may be empty, as in "--out=", and branches that cannot use
    // an empty value check for it themselves.
    std::string Value() {
        if (inlineValue_) return std::string(*inlineValue_);
        if (index_ >= arguments_.size()) throw UsageError(std::string(option_) + ": missing value");
        return std::string(arguments_[index_++]);
    }
    // For flags: "--quiet=1" is an error rather than a value silently dropped. A separate word
    // after a flag is left for the next step of the loop.
    void RefuseValue() const {
        if (inlineValue_) throw UsageError(std::string(option_) + ": takes no value");
    }

private:
    const std::vector<std::string_view>& arguments_;
    size_t index_ = 0;
    std::string_view option_;
    // Unset means that no '=' was given, which differs from an empty value: "--out=" holds an
    // empty string and must not make Value consume the next argument.
    std::optional<std::string_view> inlineValue_;
};

// Splits NAME=FILE with the ink name grammar, so a quoted name may itself hold '='. Errors from
// the name parser are rethrown as usage errors that quote the whole argument.
SeparationArgument ParseSeparation(const std::string& text) {
    const std::string usage = "--separation " + Quoted(text) + ": ";
    // Catches a missing '=' or a blank name first, so that "=c.tif" gets the hint about the form
    // instead of an error about ink names.
    if (text.find('=') == std::string::npos || Trim(std::string_view(text).substr(0, text.find('='))).empty())
        throw UsageError(usage + "write NAME=FILE");
    LeadingName leading;
    try {
        leading = ParseLeadingInkName(text, "=");
    } catch (const InkNameError& error) {
        throw UsageError(usage + error.what());
    }
    if (leading.ref.IsSpotNumber())
        throw UsageError(usage + "a separation brings its ink, so it names it (@N numbers the inks of an input)");
    // What follows the name must be '=' and at least one more character; a size of 1 means "NAME="
    // with no file.
    if (!leading.rest.starts_with('=') || leading.rest.size() == 1) throw UsageError(usage + "write NAME=FILE");
    // A process ink keeps the spelling that was typed and a spot ink its parsed name. The last
    // value records that a spot name was quoted: '"K"=k.tif' then stays a spot ink, where
    // 'K=k.tif' is the process black. Without it the two could not be told apart later, since the
    // quotes are gone from the name.
    return {leading.ref.IsProcess() ? leading.ref.text : leading.ref.name, std::string(leading.rest.substr(1)),
            !leading.ref.IsProcess() && leading.ref.text.starts_with('"')};
}

// Parses a single ink name and adds the option and the typed text to the parser's error, so the
// user sees which argument was meant.
InkNameRef ParseOneName(const std::string& option, const std::string& text) {
    try {
        return ParseInkName(text);
    } catch (const InkNameError& error) {
        throw UsageError(option + " " + Quoted(text) + ": " + error.what());
    }
}

std::vector<InkNameRef> ParseNameList(const std::string& option, const std::string& text) {
    try {
        return ParseInkNameList(text);
    } catch (const InkNameError& error) {
        throw UsageError(option + " " + Quoted(text) + ": " + error.what());
    }
}

// Every ink may have one separation; process inks match whatever spelling names them.
void CheckSeparationNames(const std::vector<SeparationArgument>& separations) {
    std::set<std::string> seen;
    for (const SeparationArgument& separation : separations) {
        const int process = separation.ProcessIndex();
        // The prefix keeps the two kinds of ink apart: C and Cyan share one process key and clash,
        // while the process ink K and a spot ink quoted as "K" get different keys and may both be
        // given.
        const std::string key = process >= 0 ? "process " + std::to_string(process) : "spot " + separation.inkName;
        if (!seen.insert(key).second)
            throw UsageError("--separation " + Quoted(separation.inkName) + ": a second separation for this ink");
    }
}

// Parsed as a signed number so that a negative port can be refused by the same message as one
// above 65535. Port 0 is allowed and asks for any free port.
int ParsePort(const std::string& text) {
    const auto port = ParseInteger<int>(text);
    if (!port || *port < 0 || *port > 65535) throw UsageError("--port " + Quoted(text) + ": give a port from 0 to 65535");
    return *port;
}

// What `serve` cannot be combined with: it makes no files, and --port and --listen mean nothing without it.
void CheckServeOptions(const CliOptions& options) {
    // Without serve the rest does not apply, so the function returns early once --port and
    // --listen are ruled out.
    if (!options.serve) {
        if (options.port) throw UsageError("--port: only with serve (tav-proof serve ...)");
        if (options.listenAddress) throw UsageError("--listen: only with serve (tav-proof serve ...)");
        return;
    }
    // Tests the flag rather than the path, because the path has a default and cannot show whether
    // the user typed --out.
    if (options.outputPathGiven) throw UsageError("--out: serve makes no files (download the proof from the page)");
    if (options.sampleSeparationsDirectory) throw UsageError("--write-sample-separations: not with serve");
    // One check for three options; the message names the first one found in the order
    // --report-json, --tac-map, --plate, even when several were given.
    if (options.reportJsonPath || options.tacMapPath || !options.plates.empty())
        throw UsageError(std::string(options.reportJsonPath ? "--report-json" : options.tacMapPath ? "--tac-map" : "--plate") +
                         ": serve makes no files");
    if (options.samplePdfPath) throw UsageError("--write-sample-pdf: not with serve");
    // What they print would be lost among the viewer's own lines; the page shows it instead.
    if (options.report) throw UsageError("--report: not with serve (the page's densitometer reads the inks)");
    if (!options.probes.empty()) throw UsageError("--probe: not with serve (point at the proof in the page)");
    if (options.pageList) throw UsageError("--pages: serve shows one page at a time (choose it in the page, or start at --page N)");
}

// NAME=FILE.png, NAME in the name grammar (a quoted name may hold '=').
PlateArgument ParsePlate(const std::string& text) {
    // Works like ParseSeparation but stores the parsed reference itself, and does not refuse @N: a
    // plate only picks an ink that the input already has, so '@2=red.png' is accepted here.
    const std::string usage = "--plate " + Quoted(text) + ": ";
    LeadingName leading;
    try {
        leading = ParseLeadingInkName(text, "=");
    } catch (const InkNameError& error) {
        throw UsageError(usage + error.what());
    }
    if (!leading.rest.starts_with('=') || leading.rest.size() == 1) throw UsageError(usage + "write NAME=FILE.png");
    return {leading.ref, std::string(leading.rest.substr(1))};
}

double ParseTacLimit(const std::string& text) {
    // Only the lower bound can be checked here. The upper one, 100 times the number of plates,
    // depends on the inks of the input, which the command line alone does not tell.
    const auto limit = ParseFiniteNumber(text);
    if (!limit || *limit < 0)
        throw UsageError("--tac-limit " + Quoted(text) + ": give a percentage from 0 to 100 x the number of plates");
    return *limit;
}

unsigned ParseThreads(const std::string& text) {
    // Text that is not a whole number and a number out of range are handled alike, with one
    // message that states the range.
    const auto threads = ParseInteger<unsigned>(text);
    if (!threads || *threads < 1 || *threads > 1024)
        throw UsageError("--threads " + Quoted(text) + ": give a whole number from 1 to 1024");
    return *threads;
}

// A whole number in [low, high] for `option`, or a usage error saying so.
unsigned ParseBounded(const std::string& option, const std::string& text, unsigned low, unsigned high) {
    const auto value = ParseInteger<unsigned>(text);
    if (!value || *value < low || *value > high)
        throw UsageError(option + " " + Quoted(text) + ": give a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high));
    return *value;
}

// The PDF options make sense only together with --pdf, and one page or a page pattern.
void CheckPdfOptions(const CliOptions& options, const std::vector<std::string>& pdfOnlyGiven) {
    // pdfOnlyGiven lists the PDF options in the order they were typed, so the message names the
    // first of them. The list is needed because options with defaults, such as the resolution, do
    // not show by their value that they were given.
    if (!options.pdfPath) {
        if (!pdfOnlyGiven.empty()) throw UsageError(pdfOnlyGiven.front() + ": works only with --pdf");
        return;
    }
    if (options.imagePath || !options.separations.empty())
        throw UsageError("--pdf: give one kind of input, not --pdf with --image or --separation");
    if (options.page && options.pageList) throw UsageError("--page and --pages: give one of them");
    if (options.pageList) {
        // The list is parsed here to check it and to see whether it can mean several pages; the
        // options keep the text as typed.
        const auto list = ParsePageList(*options.pageList);
        if (!list) throw UsageError("--pages " + Quoted(*options.pageList) + ": write page numbers and ranges like 1-3,5, or all");
        // "all" counts as several pages even if the document turns out to have one, since the page
        // count is not known here. "3" is one range with equal ends and so a single page, while
        // "1-3" and "1,5" are several. The first range is read only when the list is not "all", so
        // an accepted list must then hold at least one.
        const bool several = list->all || list->ranges.size() > 1 || list->ranges.front().first != list->ranges.front().second;
        // Without a page number in the name, each page would be written to the same file.
        if (several && !HasPageNumber(options.outputPath))
            throw UsageError("--pages " + Quoted(*options.pageList) + ": more than one page needs %d in --out (e.g. proof-%d.png)");
    }
}

// Returns the path so that the check can wrap the value in the assignment itself; it is for
// options that have nothing else to test.
std::string NonEmptyPath(std::string_view option, std::string path) {
    if (path.empty()) throw UsageError(std::string(option) + ": empty file name");
    return path;
}

}  // namespace

// Gives the index of a process ink, or a negative number for a spot ink. A quoted name is a spot
// ink even when it spells a process ink, so it never reaches the lookup.
int SeparationArgument::ProcessIndex() const { return quotedName ? -1 : ProcessInkIndex(inkName); }

// The result is the keyword's position in the array, 0 for perceptual to 3 for absolute, which
// matches the ICC numbering of rendering intents. Reordering the array would change the intent
// that is used. Case is ignored, and an unknown keyword gives no value, so the caller words the
// error.
std::optional<int> ParseIntent(std::string_view keyword) {
    static constexpr std::array<std::string_view, 4> kIntents = {"perceptual", "relative", "saturation", "absolute"};
    for (size_t i = 0; i < kIntents.size(); ++i)
        if (EqualsIgnoringCase(keyword, kIntents[i])) return int(i);
    return std::nullopt;
}

// Reads the arguments after the optional command in one pass, then runs the checks that need the
// whole line. Errors are thrown at the first problem, so no half-filled options reach the caller.
// Options that may be repeated append to a list, some single ones refuse a second use, and the
// others, such as --threads or --out, keep the last value.
CliOptions ParseCommandLine(const std::vector<std::string_view>& arguments) {
    CliOptions options;
    std::vector<std::string> pdfOnlyGiven;  // PDF options seen, for the check without --pdf
    // `serve` is a command, so it comes first.
    const bool serve = !arguments.empty() && arguments.front() == "serve";
    // Drops the command word, so a "serve" anywhere else is reported as an unexpected argument.
    // The copy holds views, not strings, and is the vector the cursor refers to.
    const std::vector<std::string_view> rest(arguments.begin() + (serve ? 1 : 0), arguments.end());
    options.serve = serve;
    ArgumentCursor cursor(rest);
    while (cursor.Next()) {
        const std::string_view option = cursor.Option();
        // Asking for help does not end the loop: the rest of the line is still checked, so "--help
        // --bogus" is a usage error.
        if (option == "--help" || option == "-h") {
            cursor.RefuseValue();
            options.help = true;
        } else if (option == "--version") {
            cursor.RefuseValue();
            options.version = true;
        } else if (option == "--quiet" || option == "-q") {
            cursor.RefuseValue();
            options.quiet = true;
        } else if (option == "--plugin") {
            options.pluginPath = cursor.Value();
        } else if (option == "--ink") {
            // Stored as typed, not parsed here, so a malformed definition is not reported by this
            // loop.
            options.inkDefinitions.push_back(cursor.Value());
        } else if (option == "--inks") {
            options.inkFiles.push_back(cursor.Value());
        } else if (option == "--process-profile") {
            options.processProfilePath = cursor.Value();
        } else if (option == "--output-profile") {
            options.outputProfilePath = cursor.Value();
        } else if (option == "--intent") {
            const std::string value = cursor.Value();
            const auto intent = ParseIntent(value);
            if (!intent)
                throw UsageError("--intent " + Quoted(value) + ": use perceptual, relative, saturation or absolute");
            options.intent = *intent;
        } else if (option == "--image") {
            if (options.imagePath) throw UsageError("--image: given twice");
            options.imagePath = cursor.Value();
        } else if (option == "--separation") {
            options.separations.push_back(ParseSeparation(cursor.Value()));
        } else if (option == "--ink-off") {
            options.inksOff.push_back(ParseOneName("--ink-off", cursor.Value()));
        } else if (option == "--only") {
            // A second list could mean a union or a replacement, so it is refused; --ink-off has
            // no such doubt and adds one ink at a time.
            if (options.onlyInks) throw UsageError("--only: given twice (list all inks in one --only)");
            options.onlyInks = ParseNameList("--only", cursor.Value());
        } else if (option == "--out" || option == "-o") {
            options.outputPath = cursor.Value();
            // Lets the serve check tell a typed path from the default one, even if both are the
            // same text.
            options.outputPathGiven = true;
            if (options.outputPath.empty()) throw UsageError(std::string(option) + ": empty file name");
        } else if (option == "--threads") {
            options.threads = ParseThreads(cursor.Value());
        } else if (option == "--write-sample-separations") {
            options.sampleSeparationsDirectory = cursor.Value();
        } else if (option == "--pdf") {
            if (options.pdfPath) throw UsageError("--pdf: given twice");
            options.pdfPath = cursor.Value();
            if (options.pdfPath->empty()) throw UsageError("--pdf: empty file name");
        } else if (option == "--page") {
            if (options.page) throw UsageError("--page: given twice");
            // The bound of 1000000 also keeps the conversion from unsigned to int from
            // overflowing.
            options.page = int(ParseBounded("--page", cursor.Value(), 1, 1000000));
            // Each option that needs --pdf adds itself to this list. A new PDF option must do the
            // same, or it would be accepted without --pdf and have no complaint raised.
            pdfOnlyGiven.emplace_back(option);
        } else if (option == "--pages") {
            if (options.pageList) throw UsageError("--pages: given twice (list all pages in one --pages)");
            options.pageList = cursor.Value();
            pdfOnlyGiven.emplace_back(option);
        } else if (option == "--resolution") {
            options.resolution = ParseBounded("--resolution", cursor.Value(), 1, 2400);
            pdfOnlyGiven.emplace_back(option);
        } else if (option == "--page-box") {
            // Compared exactly, so "Crop" is refused, unlike the keywords of --intent, which match
            // in any case.
            const std::string value = cursor.Value();
            if (value != "media" && value != "crop" && value != "trim" && value != "bleed")
                throw UsageError("--page-box " + Quoted(value) + ": use media, crop, trim or bleed");
            options.pageBox = value;
            pdfOnlyGiven.emplace_back(option);
        } else if (option == "--ghostscript") {
            options.ghostscriptPath = cursor.Value();
            if (options.ghostscriptPath->empty()) throw UsageError("--ghostscript: empty file name");
            pdfOnlyGiven.emplace_back(option);
        } else if (option == "--timeout") {
            options.timeoutSeconds = ParseBounded("--timeout", cursor.Value(), 1, 86400);
            pdfOnlyGiven.emplace_back(option);
        } else if (option == "--write-sample-pdf") {
            options.samplePdfPath = cursor.Value();
            if (options.samplePdfPath->empty()) throw UsageError("--write-sample-pdf: empty file name");
        } else if (option == "--port") {
            options.port = ParsePort(cursor.Value());
        } else if (option == "--listen") {
            options.listenAddress = cursor.Value();
            if (options.listenAddress->empty()) throw UsageError("--listen: empty address");
        } else if (option == "--report") {
            cursor.RefuseValue();
            options.report = true;
        } else if (option == "--report-json") {
            options.reportJsonPath = NonEmptyPath(option, cursor.Value());
        } else if (option == "--tac-limit") {
            options.tacLimit = ParseTacLimit(cursor.Value());
        } else if (option == "--tac-map") {
            options.tacMapPath = NonEmptyPath(option, cursor.Value());
        } else if (option == "--probe") {
            // The text is what gets stored. The result of ParseProbe is dropped, so the call
            // serves to reject a malformed probe before any work starts.
            options.probes.push_back(cursor.Value());
            ParseProbe(options.probes.back());
        } else if (option == "--plate") {
            options.plates.push_back(ParsePlate(cursor.Value()));
        } else if (option.starts_with("-")) {
            // Must stay below the known options, since it matches anything that starts with a
            // dash. A lone "-" in an option's place ends here too; as a value it has already been
            // consumed by Value.
            throw UsageError(std::string(option) + ": unknown option (see --help)");
        } else {
            throw UsageError(Quoted(option) + ": unexpected argument (inputs are given with --pdf, --image or --separation)");
        }
    }
    // The checks from here on wait for the end of the loop because a conflict may come from
    // options in either order.
    if (options.imagePath && !options.separations.empty())
        throw UsageError("--image and --separation: give one kind of input, not both");
    CheckSeparationNames(options.separations);
    // Standard input is used up by the first read, so a second "-" would find nothing left.
    if (std::count(options.inkFiles.begin(), options.inkFiles.end(), "-") > 1)
        throw UsageError("--inks -: standard input given twice; it can be read only once");
    // Runs before the PDF check so that serve with --pages 1-3 is told that it shows one page at a
    // time, not asked for a %d in an --out that serve refuses anyway.
    CheckServeOptions(options);
    CheckPdfOptions(options, pdfOnlyGiven);
    return options;
}

// A raw string, so quotes, backslashes and %d print as they stand and line breaks are part of the
// output; a closing parenthesis followed directly by a double quote would end it early. Nothing
// ties the text to the parsers: a changed limit, such as 2400 for --resolution, a keyword or a new
// option must be edited here by hand as well.
std::string HelpText() {
    return R"(Usage: tav-proof [options]
       tav-proof serve [input, ink, colour and work options] [--port N] [--listen ADDR]

Previews on screen how process and spot inks print over one another, through the libtav
overprint plug-in, and writes the preview as a PNG.

Input (one of):
  --pdf FILE.pdf              a PDF page, separated into plates by Ghostscript; its spot
                              inks are defined by the file
  --image FILE.tif            CMYK TIFF with extra ink channels named by its InkNames tag
  --separation NAME=FILE      one grayscale TIFF per ink (repeat); NAME is Cyan, Magenta,
                              Yellow, Black (C, M, Y, K) or a spot ink's name
  (none)                      a built-in chart: paper, process solids and tints, tint ramps
                              of every ink over paper and the process solids, ink pairs

PDF:
  --page N                    the page to proof (default 1)
  --pages LIST                pages such as 1-3,5 or all; --out must hold %d (the page
                              number; %% is a literal %)
  --resolution DPI            pixels per inch, 1..2400 (default 150)
  --page-box BOX              media, crop (default: what viewers show), trim or bleed
  --ghostscript PATH          the Ghostscript program (default gs from PATH)
  --timeout SECONDS           longest time one Ghostscript process may take (default 300)
  --write-sample-pdf FILE     writes a small sample label PDF with two spot inks and exits

Inks:
  --ink 'NAME=SPACE:V1,V2,...[@SOLIDITY]'
                              defines a spot ink (repeat). SPACE is lab, cmyk, rgb, gray or
                              xyz; L*a*b* as numbers (L 0..100, a and b -128..127), the others
                              in percent 0..100 (gray: 0 black, 100 white); SOLIDITY 0
                              (transparent, default) to 1 (opaque)
  --ink 'NAME=@SOLIDITY'      sets only the solidity of an ink whose colour is defined
                              elsewhere (by --inks, or by the input: a PDF's colour)
  --inks FILE                 reads definitions from FILE, one a line ('#' comments);
                              '-' reads them from standard input
  --ink-off NAME              previews without this ink (repeat)
  --only NAME,...             previews with just these inks (process inks C, M, Y, K too)

Ink names (in every option that names an ink, and in ink files):
  Warm Red                    as typed, blanks around it trimmed; C, M, Y, K, Cyan, Magenta,
                              Yellow, Black in any case are the process inks. No commas,
                              no '=', no control characters, not starting with " or @
  "Gold, metallic"            in quotes: exactly these bytes, a spot ink even if it spells
                              a process ink ("K"); \" is a quote, \\ a backslash, \xNN any byte
  @2                          the second spot ink, as the ink list after a proof numbers them

Colour:
  --process-profile FILE      CMYK profile of the press
                              (default: a PDF's CMYK output intent, else
                              /usr/share/color/icc/ghostscript/default_cmyk.icc)
  --output-profile FILE       RGB or gray profile of the preview (default sRGB)
  --intent NAME               perceptual, relative (default), saturation or absolute;
                              for a PDF also Ghostscript's intent for RGB, Lab and ICC content

Output preview (after the proof; --report and --probe print even with --quiet):
  --report                    prints every ink's coverage (share of the page it touches,
                              mean, maximum) and the total area coverage (TAC)
  --report-json FILE          writes the same as JSON (see the README for its shape)
  --tac-limit PCT             the ink limit for the TAC (default 300; 0 to 100 x plates)
  --tac-map FILE.png          the proof faded to gray, every pixel above the limit magenta
  --probe X,Y                 reads every plate, the TAC, L*a*b* (D50) and the output values
                              at a pixel from the top-left (repeat); on PDF pages also in
                              mm or pt from the top-left of the page box (10mm,25mm)
  --plate NAME=FILE.png       one ink's plate as a gray picture, black is ink (repeat)

Output and work:
  --out FILE.png              the preview (default proof.png), with the output profile embedded;
                              replaced whole once complete; a device or FIFO is written
                              directly; '-' writes it to stdout (texts then go to stderr)
  --threads N                 worker threads and Ghostscript processes at once (default:
                              one per hardware thread)
  --write-sample-separations DIR
                              writes a small set of sample separations into DIR and exits
  --plugin PATH               the plug-in to load (default ../lib/libtav.so beside the program)
  --quiet                     prints no ink list, no legend and no progress
  --version                   prints the versions of the tool and of the plug-in
  --help                      prints this text

Live viewer (tav-proof serve ..., serve first):
  serve                       renders the job and shows it in a web page instead of writing
                              a file: inks on and off, spot inks' solidity, the ink-limit
                              overlay, a densitometer under the pointer, a PDF's pages and a
                              200 % zoom separated at twice the resolution, the view as PNG.
                              Prints the page's address with its access token and serves
                              until interrupted (Ctrl-C). Options that write files, --pages,
                              --report and --probe cannot be given with it
  --port N                    the port to listen on (default 0: any free port)
  --listen ADDR               a numeric address of this machine to listen on (default
                              127.0.0.1, this machine only; another address lets other
                              machines connect: a warning)

Examples:
  tav-proof --pdf label.pdf --ink 'Silver Opaque=@0.9' --out label.png
  tav-proof --pdf job.pdf --pages all --resolution 300 --out job-%d.png
  tav-proof --out chart.png
  tav-proof --ink 'Warm Red=lab:48,68,48' --ink 'Silver=lab:70,0,2@0.9' --out chart.png
  tav-proof --image job.tif --inks job-inks.txt --out job.png
  tav-proof --separation Cyan=c.tif --separation Black=k.tif --separation 'Warm Red=red.tif' \
            --ink 'Warm Red=lab:48,68,48' --ink-off Black --out no-black.png
  tav-proof --image job.tif --inks job-inks.txt --only 'K,Warm Red' --out red-and-black.png
  tav-proof --image job.tif --ink '"Gold, metallic"=lab:70,5,60@0.9' --ink '@2=lab:48,68,48' \
            --ink-off '" Warm Red"' --out gold.png
  tav-proof serve --image job.tif --inks job-inks.txt
  tav-proof --image job.tif --inks job-inks.txt --report --tac-limit 280 --tac-map tac.png \
            --probe 120,40 --plate 'Warm Red=red-plate.png' --out job.png

Exit status: 0 done, 1 a run that failed (files, profiles, plug-in), 2 a command line that
cannot be used. A failed run leaves no output file.
)";
}

}  // namespace tavproof
