// The display fonts' glyph files (src/display/fonts/data/, format in
// tools/fontconv.py) as the tests read them, beside what the build compiled
// from them.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/source_dir.h"

struct GlyphFileEntry {
    int advance = 0, offx = 0, offy = 0;
    std::vector<std::string> rows;   // '#' ink, top row first
    int width() const { return rows.empty() ? 0 : int(rows[0].size()); }
    int height() const { return int(rows.size()); }
};

// The glyphs of font `font` by code.
inline std::map<int, GlyphFileEntry> readGlyphFile(int font) {
    char name[32];
    std::snprintf(name, sizeof name, "font%02d.glyphs", font);
    std::ifstream in(sourceDir() + "/src/display/fonts/data/" + name);
    std::map<int, GlyphFileEntry> glyphs;
    GlyphFileEntry* current = nullptr;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(';', 0) == 0) continue;
        if (line.rfind("char ", 0) == 0) {
            std::istringstream w(line);
            std::string word;
            int code = 0;
            GlyphFileEntry g;
            w >> word >> code >> word >> g.advance >> word >> g.offx >> g.offy;
            current = &(glyphs[code] = g);
        } else if (!line.empty() && current != nullptr) {
            current->rows.push_back(line);
        } else {
            current = nullptr;
        }
    }
    return glyphs;
}
