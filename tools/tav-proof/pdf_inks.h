// The inks a PDF page paints: every Separation and DeviceN colorant that the page's content
// selects, followed through forms, patterns, shadings, images, Type 3 glyphs (coloured ones,
// d0) and the appearances of annotations that print, in the order they are first selected.
// A soft mask's content is no ink: it makes a mask, and Ghostscript makes no plate for it.
#pragma once

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <functional>
#include <string>
#include <vector>

#include "pdf_document.h"

namespace tavproof {

// The page's inks; `plateName` answers the name Ghostscript sees for a colorant (its alias or
// itself), `originalName` the file's name for a name met in the document (undoing an alias).
// Throws ToolError when the page's content cannot be read at all.
std::vector<PdfInk> CollectPageInks(const std::string& fileName, QPDFObjectHandle page,
                                    const std::function<std::string(const std::string&)>& plateName,
                                    const std::function<std::string(const std::string&)>& originalName);

}  // namespace tavproof
