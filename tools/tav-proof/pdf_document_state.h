// What a PdfDocument holds behind its interface (shared by the files that implement it).
#pragma once

#include <qpdf/Buffer.hh>
#include <qpdf/InputSource.hh>
#include <qpdf/QPDF.hh>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "pdf_document.h"

namespace tavproof {

struct PdfDocument::State {
    std::string name;
    mutable std::mutex mutex;
    std::shared_ptr<Buffer> memory;  // the bytes of OpenBytes, alive as long as qpdf reads them
    std::unique_ptr<QPDF> qpdf;
    std::vector<QPDFObjectHandle> pages;
    std::vector<std::string> warnings;
    std::map<std::string, std::string> aliasToOriginal;
    std::optional<PdfPreparedCopy> prepared;  // the repairs made, once

    void Load(std::shared_ptr<InputSource> input);
    void TakeWarnings();
    // The page object; throws ToolError for a page the file does not have.
    QPDFObjectHandle Page(int page) const;
};

}  // namespace tavproof
