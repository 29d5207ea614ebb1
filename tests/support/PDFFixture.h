#pragma once

// Small PDF documents written byte by byte: each page a filled background
// rectangle and a diagonal band in page-specific colours, with a correct
// cross-reference table.

#include <cstdio>
#include <string>
#include <vector>

namespace pdffixture {

struct Page {
    double width = 200, height = 100;
    /// Fill colours (0..1) of the background and the band.
    double background[3] = {0.9, 0.8, 0.2};
    double band[3] = {0.1, 0.3, 0.8};
    /// Without it the page is bare outside the band.
    bool fillBackground = true;
};

inline std::string document(const std::vector<Page>& pages)
{
    std::vector<std::string> objects;
    std::string kids;
    const int first = 3; // 1 catalog, 2 pages, then page and content pairs
    for (std::size_t i = 0; i < pages.size(); ++i)
        kids += std::to_string(first + 2 * static_cast<int>(i)) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const Page& p = pages[i];
        char content[512];
        std::snprintf(content, sizeof content,
            "%.3f %.3f %.3f rg 0 0 %.2f %.2f re f\n%.3f %.3f %.3f rg %.2f 0 m %.2f 0 l %.2f %.2f l %.2f %.2f l h f\n",
            p.background[0], p.background[1], p.background[2], p.width, p.height, p.band[0], p.band[1], p.band[2],
            p.width * 0.2, p.width * 0.4, p.width * 0.8, p.height, p.width * 0.6, p.height);
        std::string stream = content;
        if (!p.fillBackground)
            stream = stream.substr(stream.find('\n') + 1);
        char page[256];
        std::snprintf(page, sizeof page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.2f %.2f] /Contents %d 0 R >>",
            p.width, p.height, first + 2 * static_cast<int>(i) + 1);
        objects.push_back(page);
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace pdffixture
