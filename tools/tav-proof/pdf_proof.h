// The PDF input of tav-proof: pages read and checked with libqpdf, separated into plates by
// Ghostscript in a private job directory (pages side by side as separate processes), and
// each page's plates proofed with the inks the file defines, merged with --ink and --inks.
#pragma once

#include <string>
#include <vector>

#include "cli_options.h"
#include "ink_definition.h"
#include "pdf_document.h"
#include "plate_files.h"

namespace tavproof {

// Answers the exit code; failures are thrown as ToolError (a page the file does not have is
// a usage error, exit 2; everything else that goes wrong with the file or Ghostscript, 1).
int RunPdfProof(const CliOptions& options, const std::vector<InkDefinition>& commandLineInks);

// The pages to proof: --page, --pages or page 1. Throws a usage ToolError for a page the
// file does not have.
std::vector<int> ChosenPages(const CliOptions& options, const std::string& culprit, int pageCount);

// The definition the file gives each spot plate of a page: its own, evaluated from the file,
// or Ghostscript's CMYK equivalent where the file's cannot be evaluated (said on stderr).
// `where` names the page in messages.
std::vector<InkDefinition> FileDefinitions(const PagePlates& plates, const std::string& where);

}  // namespace tavproof
