// A PDF job as the viewer holds it: the document opened and checked once, its prepared copy
// and press profile in a private job directory for as long as the viewer runs, and any page
// separated by Ghostscript on demand, at the command line's resolution or a multiple of it
// (the viewer's zoom), exactly as a proof of that page would separate it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli_options.h"
#include "ghostscript_run.h"
#include "ink_definition.h"
#include "ink_source.h"
#include "job_directory.h"
#include "pdf_document.h"
#include "proof_run.h"

namespace tavproof {

// One page's plates, read into memory, with the definitions the file gives its spot inks.
struct PdfPagePlates {
    std::unique_ptr<ImageSource> image;
    std::vector<InkDefinition> fileInks;
    std::string where;  // "job.pdf: page 2", for messages
};

class ServePdf {
public:
    // Opens and checks the document, chooses the press profile (--process-profile, else the
    // file's CMYK output intent, else the default) and writes what Ghostscript reads into the
    // job directory. Throws the ToolErrors a proof of the file would.
    explicit ServePdf(const CliOptions& options);

    int PageCount() const { return pageCount_; }
    int FirstPage() const { return firstPage_; }
    const ProfileChoice& ProcessChoice() const { return processChoice_; }
    const std::string& ProcessSource() const { return processSource_; }
    // The largest zoom (1, 2 or 4) at which `page` stays within the resolution and size bounds.
    unsigned MaxScale(int page) const;

    // Separates one page at the command line's resolution times `scale`; throws a
    // RunError (Ghostscript failed, an ink got no plate) naming the file and the page.
    PdfPagePlates Separate(int page, unsigned scale) const;

private:
    CliOptions options_;
    PdfDocument document_;
    PdfPageBox box_ = PdfPageBox::Crop;
    int pageCount_ = 0;
    int firstPage_ = 1;
    ProfileChoice processChoice_;
    std::string processSource_;
    std::string ghostscript_;
    JobDirectory directory_;
    std::string copyPath_;
    std::string profilePath_;
};

}  // namespace tavproof
