// The repairs made in the private copy that Ghostscript renders: definitions it would drop
// without a word, and names too long for a plate file.
#pragma once

#include <qpdf/QPDF.hh>

#include <functional>
#include <string>
#include <vector>

#include "pdf_document.h"

namespace tavproof {

// True for a colorant name that cannot name a plate file (too long once escaped, or holding
// a NUL byte, which ends a file name).
bool NeedsPlateAlias(const std::string& name);
// The alias of such a name: short, plain ASCII, the same for the same name every run.
std::string PlateAlias(const std::string& name);

// Repairs the document in place: Lab spaces without a usable /Range get the default, type 4
// programs lose their exponents, colorant names that need an alias get it. Answers the
// aliases made and one line for each kind of repair.
PdfPreparedCopy RepairForGhostscript(QPDF& pdf);

}  // namespace tavproof
