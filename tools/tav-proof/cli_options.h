// The command line of tav-proof, parsed into plain values; nothing here touches a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ink_name.h"

namespace tavproof {

// One --separation NAME=FILE.
struct SeparationArgument {
    std::string inkName;
    std::string path;
    bool quotedName = false;  // a quoted name is a spot ink even when it spells a process ink

    // 0..3 for a process ink, -1 for a spot ink.
    int ProcessIndex() const;
};

// One --plate NAME=FILE.png: the name as written (in the tool's name grammar) and the file.
struct PlateArgument {
    InkNameRef ink;
    std::string path;
};

struct CliOptions {
    std::optional<std::string> pluginPath;
    std::vector<std::string> inkDefinitions;  // --ink texts, in order
    std::vector<std::string> inkFiles;        // --inks files, in order
    std::optional<std::string> processProfilePath;
    std::optional<std::string> outputProfilePath;
    int intent = 1;  // relative colorimetric
    std::optional<std::string> imagePath;
    std::vector<SeparationArgument> separations;
    std::vector<InkNameRef> inksOff;
    std::optional<std::vector<InkNameRef>> onlyInks;
    std::string outputPath = "proof.png";
    unsigned threads = 0;  // 0: one per hardware thread
    bool quiet = false;
    bool help = false;
    bool version = false;
    std::optional<std::string> sampleSeparationsDirectory;

    // The PDF input: a page or a list of pages, rendered by Ghostscript.
    std::optional<std::string> pdfPath;
    std::optional<int> page;              // --page N
    std::optional<std::string> pageList;  // --pages LIST, checked against the file later
    unsigned resolution = 150;            // dots per inch
    std::string pageBox = "crop";         // media, crop, trim or bleed
    std::optional<std::string> ghostscriptPath;
    unsigned timeoutSeconds = 300;        // per Ghostscript process
    std::optional<std::string> samplePdfPath;
    bool outputPathGiven = false;  // --out given, not the default

    // `tav-proof serve`: the live viewer in the browser instead of a file.
    bool serve = false;
    std::optional<int> port;                   // --port; 0 or none: a free port
    std::optional<std::string> listenAddress;  // --listen; none: 127.0.0.1

    // Output preview: ink statistics, the ink limit, the densitometer, plates.
    bool report = false;
    std::optional<std::string> reportJsonPath;
    std::optional<double> tacLimit;  // percent; checked against the job's plates once read
    std::optional<std::string> tacMapPath;
    std::vector<std::string> probes;  // --probe texts, syntax checked
    std::vector<PlateArgument> plates;
};

// The TAC limit when none is given, in percent.
constexpr double kDefaultTacLimit = 300;

// Parses the arguments after the program name; throws a usage ToolError.
CliOptions ParseCommandLine(const std::vector<std::string_view>& arguments);

// Parses an intent keyword (perceptual, relative, saturation, absolute) into the ICC number.
std::optional<int> ParseIntent(std::string_view keyword);

// The text --help prints.
std::string HelpText();

}  // namespace tavproof
