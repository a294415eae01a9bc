// make-many-objects COUNT OUT: writes a valid PDF of exactly COUNT indirect objects with one
// classic cross-reference table. A catalog, a page tree of three pages with small content
// streams, and small item dictionaries; every item is reachable from the catalog (through
// arrays of at most 1000 references), so a rewriter that keeps only reachable objects keeps
// them all.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Equals 3 + 2 * kPages. Build also spells out the numbers 1 to 4, so a change to either constant
// must keep them in step.
constexpr long kFixedObjects = 9;  // catalog, pages, item index, 3 pages, 3 contents
constexpr long kItemsPerGroup = 1000;
constexpr long kPages = 3;
// Room for one group and one item: COUNT 11 gives groups = 1002 / 1001 = 1 and items = 1.
constexpr long kFewestObjects = kFixedObjects + 2;
constexpr long kMostObjects = 9'000'000;

// Builds the file in memory and notes where each object starts, so that Finish can write the table
// from those offsets. Finish comes last and lists each number from 1 to the highest as in use, so
// none may be left out.
class PdfWriter {
public:
    void Raw(const std::string& text) { m_text += text; }
    void Object(long number, const std::string& body)
    {
        if (static_cast<long>(m_offsets.size()) <= number)
            m_offsets.resize(static_cast<size_t>(number) + 1, 0);
        // Taken before the append, so the offset points at the first digit of the object's number.
        m_offsets[static_cast<size_t>(number)] = m_text.size();
        m_text += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
    }
    void Stream(long number, const std::string& data)
    {
        // /Length counts only data; the line break before endstream stays outside it.
        Object(number, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    }
    void Finish(long rootNumber)
    {
        const size_t xref = m_text.size();
        const size_t size = m_offsets.size();
        m_text += "xref\n0 " + std::to_string(size) + "\n";
        char line[32];
        // Entry 0 heads the free list. Each entry takes exactly 20 bytes, line end included,
        // because readers may compute an entry's position from its number.
        std::snprintf(line, sizeof line, "%010d %05d f\r\n", 0, 65535);
        m_text += line;
        for (size_t i = 1; i < size; ++i) {
            std::snprintf(line, sizeof line, "%010zu %05d n\r\n", m_offsets[i], 0);
            m_text += line;
        }
        m_text += "trailer\n<< /Size " + std::to_string(size) + " /Root " + std::to_string(rootNumber) +
                  " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    }
    const std::string& Text() const noexcept { return m_text; }

private:
    std::string m_text;
    std::vector<size_t> m_offsets;
};

std::string Ref(long number) { return std::to_string(number) + " 0 R"; }

std::string Build(long count)
{
    // count = fixed + groups + items, with groups = ceil(items / kItemsPerGroup).
    const long groups = (count - kFixedObjects + kItemsPerGroup) / (kItemsPerGroup + 1);
    // COUNT 1012 gives groups = 2003 / 1001 = 2 and items = 1001, so the groups are objects 10 and
    // 11 and the items 12 to 1012.
    const long items = count - kFixedObjects - groups;
    const long firstPage = 4;
    const long firstContents = firstPage + kPages;
    const long firstGroup = kFixedObjects + 1;
    const long firstItem = firstGroup + groups;

    PdfWriter pdf;
    pdf.Raw("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    pdf.Object(1, "<< /Type /Catalog /Pages 2 0 R /Items 3 0 R >>");
    std::string kids;
    for (long p = 0; p < kPages; ++p)
        kids += (p ? " " : "") + Ref(firstPage + p);
    pdf.Object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    std::string groupRefs;
    for (long g = 0; g < groups; ++g)
        groupRefs += (g ? " " : "") + Ref(firstGroup + g);
    pdf.Object(3, "<< /Groups [" + groupRefs + "] >>");
    for (long p = 0; p < kPages; ++p)
        pdf.Object(firstPage + p,
                   "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + Ref(firstContents + p) + " >>");
    for (long p = 0; p < kPages; ++p) {
        const std::string gray = p == 0 ? "0.2" : p == 1 ? "0.5" : "0.8";
        pdf.Stream(firstContents + p, gray + " g 20 20 160 " + std::to_string(40 + 50 * p) + " re f");
    }
    for (long g = 0; g < groups; ++g) {
        std::string refs;
        const long begin = firstItem + g * kItemsPerGroup;
        // The last group takes what is left: with 1001 items the second has begin 1012 and end
        // 1013, one reference.
        const long end = std::min(begin + kItemsPerGroup, firstItem + items);
        for (long n = begin; n < end; ++n)
            refs += (n > begin ? " " : "") + Ref(n);
        pdf.Object(firstGroup + g, "[" + refs + "]");
    }
    for (long i = 0; i < items; ++i) {
        const std::string n = std::to_string(i);
        pdf.Object(firstItem + i, "<< /Type /Item /N " + n + " /Name (item " + n + ") /Box [0 0 10 10] >>");
    }
    pdf.Finish(1);
    return pdf.Text();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: make-many-objects COUNT OUT\n", stderr);
        return 2;
    }
    char* end = nullptr;
    const long count = std::strtol(argv[1], &end, 10);
    // An empty argument also leaves *end at the terminator, hence the first test. A number too
    // large for long is clamped by strtol and fails the range test.
    if (*argv[1] == '\0' || *end != '\0' || count < kFewestObjects || count > kMostObjects) {
        std::fprintf(stderr, "make-many-objects: COUNT must be a number from %ld to %ld\n", kFewestObjects,
                     kMostObjects);
        return 2;
    }
    const std::string text = Build(count);
    // Binary mode keeps the bytes as the offsets counted them.
    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::perror(argv[2]);
        return 1;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // fclose is called first, so the file is closed even after a short write; it can also report
    // buffered data that could not be written.
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
