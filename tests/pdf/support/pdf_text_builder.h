// Builders of small PDF files for the document tests: objects with their offsets, classic
// tables, cross-reference streams and object streams, written as text.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_object.h"

namespace pdftest {

// Writes a PDF body object by object and remembers where each one starts.
struct PdfText {
    std::string text = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
    std::map<int, size_t> at;

    size_t Object(int number, const std::string& body, int generation = 0)
    {
        at[number] = text.size();
        text += std::to_string(number) + " " + std::to_string(generation) + " obj\n" + body + "\nendobj\n";
        return at[number];
    }
};

struct Line {
    int number;
    size_t offset;
    int generation;
    char kind;  // 'n' or 'f'
};

// A classic table with one subsection per line, its trailer and "startxref" (the trailer's
// dictionary alone when not withStartXRef, as a hybrid update's first table ends).
inline size_t ClassicSection(PdfText& pdf, const std::vector<Line>& lines, const std::string& trailerKeys,
                             bool withStartXRef = true)
{
    const size_t start = pdf.text.size();
    pdf.text += "xref\n";
    for (const Line& line : lines) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%d 1\n%010zu %05d %c\r\n", line.number, line.offset, line.generation,
                      line.kind);
        pdf.text += buffer;
    }
    pdf.text += "trailer\n<<" + trailerKeys + ">>\n";
    if (withStartXRef)
        pdf.text += "startxref\n" + std::to_string(start) + "\n%%EOF\n";
    return start;
}

// A cross-reference stream object, /W [1 4 2], no filter; records of (type, field 2, field 3).
struct Record {
    int number;
    int type;
    size_t second;
    int third;
};

inline size_t StreamSection(PdfText& pdf, int number, const std::vector<Record>& records, const std::string& keys,
                            bool sameLine, bool withStartXRef)
{
    std::string data;
    std::string index;
    for (const Record& r : records) {
        data += static_cast<char>(r.type);
        for (int shift = 24; shift >= 0; shift -= 8)
            data += static_cast<char>((r.second >> shift) & 0xFF);
        data += static_cast<char>((r.third >> 8) & 0xFF);
        data += static_cast<char>(r.third & 0xFF);
        index += std::to_string(r.number) + " 1 ";
    }
    const size_t start = pdf.text.size();
    pdf.at[number] = start;
    pdf.text += std::to_string(number) + " 0 obj" + (sameLine ? "" : "\n") + "<</Type/XRef/W[1 4 2]/Index[" + index +
                "]/Length " + std::to_string(data.size()) + keys + ">>stream\n" + data + "\nendstream\nendobj\n";
    if (withStartXRef)
        pdf.text += "startxref\n" + std::to_string(start) + "\n%%EOF\n";
    return start;
}

inline std::string ObjectStreamBody(const std::vector<std::pair<int, std::string>>& members)
{
    std::string header;
    std::string bodies;
    for (const auto& [number, text] : members) {
        header += std::to_string(number) + " " + std::to_string(bodies.size()) + " ";
        bodies += text + " ";
    }
    const std::string data = header + bodies;
    return "<</Type/ObjStm/N " + std::to_string(members.size()) + "/First " + std::to_string(header.size()) +
           "/Length " + std::to_string(data.size()) + ">>stream\n" + data + "\nendstream";
}

// A three-object classic file: catalog 1, pages 2, a plain dictionary 3.
inline PdfText ClassicFile(const std::string& extraTrailer = "")
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    pdf.Object(3, "<</Value (first)>>");
    ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}, {3, pdf.at[3], 0, 'n'}},
                   "/Size 4/Root 1 0 R" + extraTrailer);
    return pdf;
}

// Catalog 1 and object stream 5 (holding pages 2 and "(packed)" object 3), listed by the
// cross-reference stream 8, which lists itself unless told not to. A direct stream 6 with empty
// data stands before the section when asked for.
inline PdfText ObjectStreamFile(bool streamListsItself = true, bool withEmptyStream = false)
{
    PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(5, ObjectStreamBody({{2, "<</Type/Pages/Kids[]/Count 0>>"}, {3, "<</Value (packed)>>"}}));
    std::vector<Record> records{
        {0, 0, 0, 65535}, {1, 1, pdf.at[1], 0}, {2, 2, 5, 0}, {3, 2, 5, 1}, {5, 1, pdf.at[5], 0}};
    if (withEmptyStream) {
        pdf.Object(6, "<</Value (direct)/Length 0>>stream\n\nendstream");
        records.push_back({6, 1, pdf.at[6], 0});
    }
    const size_t xref = pdf.text.size();
    if (streamListsItself)
        records.push_back({8, 1, xref, 0});
    StreamSection(pdf, 8, records, "/Size 9/Root 1 0 R", false, true);
    return pdf;
}

// Where the last classic table starts.
inline size_t TableStart(const std::string& text) { return text.rfind("\nxref\n") + 1; }

inline std::string ValueOf(IPdfObject* object, const char* key)
{
    IPdfDictionary* dictionary = object ? object->GetDictionary() : nullptr;
    ComPtr<IPdfPartBase> value;
    if (!dictionary || FAILED(dictionary->GetValue(key, value.Put(), nullptr, 0, false)) || !value ||
        !value->GetConstText())
        return {};
    return std::string(value->GetConstText(), value->GetDataLength());
}

}  // namespace pdftest
