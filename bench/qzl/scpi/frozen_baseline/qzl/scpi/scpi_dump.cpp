// Keyword listings (SYSTem:HELP:HEADers?, DIAGnostic:HELP:HEADers?) and the
// learn block of *LRN?.  A listing is far larger than the work area, so the
// tree is walked twice: once counting bytes for the block header, once writing.
#include <cctype>
#include <cstring>

#include "qzl/drivers/stream.h"
#include "qzl/scpi/scpi_conv.h"
#include "qzl/scpi/scpi_parser.h"

namespace {

constexpr int NAME_TEXT = 64;  // a node's text with brackets, marker and line feed
constexpr const char lrn_string[] = ":SYST:SET ";
constexpr const char pruneSpec[] = "PRIVATE";

struct Header {
    char headerName[NAME_TEXT];
    Header* previousHeader;
    Header* nextHeader;
};

struct Walk {
    const Scpi_Language* lang;
    bool writeFlag;
    STREAM* out;
    char** pruneList;
    bool prune;

    Qzl_UInt32 emit(const char* text) {
        size_t n = std::strlen(text);
        if (writeFlag && n) out->vectors->putBlock(out, reinterpret_cast<const Qzl_UInt8*>(text), Qzl_Int32(n));
        return Qzl_UInt32(n);
    }
};

bool isLetter(char c) { return static_cast<unsigned char>(c) > 0x40; }
int letters(const char* name) {
    int n = 0;
    while (isLetter(name[n])) ++n;
    return n;
}
bool hasLongForm(const char* name) { return name[std::strlen(name) + 1] != 0; }
bool match(const char* name1, const char* name2) {
    for (int i = 0;; ++i) {
        if (name1[i] == 0 || !isLetter(name1[i])) return true;
        if (name1[i] != name2[i]) return false;
    }
}
const char* trailerOf(const char* name) { return name + letters(name); }
bool starred(const char* name) { return name[letters(name)] == '*'; }

// Node text: [ : SHORT rest ] with the rest in lower case and '*' as {?:?}.
void nodeText(const char* name, bool isDefault, char* text) {
    int n = 0;
    auto add = [&](const char* s) {
        while (*s && n < NAME_TEXT - 12) text[n++] = *s++;
    };
    auto addChar = [&](char c, bool lower) {
        char one[2] = {c, 0};
        if (c == '*')
            add("{?:?}");
        else if (std::isdigit(static_cast<unsigned char>(c)))
            add(one);
        else if (std::isalpha(static_cast<unsigned char>(c))) {
            one[0] = lower ? char(c + 32) : c;
            add(one);
        }
    };
    if (isDefault) add("[");
    add(":");
    const char* p = name;
    for (; *p; ++p) addChar(*p, false);
    for (++p; *p; ++p) addChar(*p, std::isupper(static_cast<unsigned char>(*p)) != 0);
    if (isDefault) add("]");
    text[n] = 0;
}

const char* formMarker(const Scpi_InfoNode* info) {
    bool cmd = info->infonode_param_info[0].terminal_node != 0;
    bool qry = info->infonode_param_info[1].terminal_node != 0;
    if (cmd && !qry) return "/nquery/";
    if (qry && !cmd) return "?/qonly/";
    return "";
}

Qzl_UInt32 sendBranches(const Scpi_TreeStruct* tree, Walk& w, int depth, Header* path);

Qzl_UInt32 sendNode(const char* name, const Scpi_TreeNodeStruct* node, bool isDefault, Walk& w, int depth,
                    Header* path) {
    Header hdr{};
    nodeText(name, isDefault, hdr.headerName);
    Qzl_UInt32 length = 0;
    const Scpi_InfoNode* info = node->treenode_info;
    if (info->infonode_param_info[0].terminal_node || info->infonode_param_info[1].terminal_node) {
        Header* root = path;
        while (root->previousHeader) root = root->previousHeader;
        for (Header* h = root->nextHeader; h; h = h->nextHeader) length += w.emit(h->headerName);
        size_t end = std::strlen(hdr.headerName);
        std::strcat(hdr.headerName, formMarker(info));
        std::strcat(hdr.headerName, "\n");
        length += w.emit(hdr.headerName);
        hdr.headerName[end] = 0;
    }
    if (node->next_level) {
        hdr.previousHeader = path;
        hdr.nextHeader = nullptr;
        path->nextHeader = &hdr;
        length += sendBranches(scpi_xlateTree(w.lang, node->next_level), w, depth + 1, &hdr);
        path->nextHeader = nullptr;
    }
    return length;
}

// Skip (true) an entry by the selection list.
bool skipped(const char* name, Walk& w, int depth) {
    if (w.pruneList == nullptr) return false;
    bool named = false;
    for (char** p = w.pruneList; *p && !named; ++p) {
        const char* s = *p;
        if (*s == ':') {
            if (depth != 0) continue;
            ++s;
        }
        named = std::strcmp(s, name) == 0;
    }
    if (named) return w.prune;
    return !w.prune && depth == 0;
}

Qzl_UInt32 sendBranches(const Scpi_TreeStruct* tree, Walk& w, int depth, Header* path) {
    if (tree == nullptr) return 0;
    Qzl_UInt32 length = 0;
    Qzl_UInt32 bit_flags = 0;
    const Scpi_TreeEntry* e = tree->treeEntry;
    int size = tree->size;
    for (int i = 0; i < size; ++i) {
        path->nextHeader = nullptr;
        bit_flags >>= 1;
        if (bit_flags & 1) continue;
        const char* name = e[i].entryName;
        if (skipped(name, w, depth)) continue;
        bool alone = i == size - 1 || hasLongForm(name) || !isLetter(name[0]) || !isLetter(name[1]) ||
                     !isLetter(name[2]) || !match(name, e[i + 1].entryName);
        if (alone) {
            length += sendNode(name, e[i].entryNode, i == tree->def, w, depth, path);
            continue;
        }
        const char* trailer = trailerOf(name);
        auto nameAt = [&](int k) { return e[k].entryName; };
        char combined[2 * NAME_TEXT];
        auto combine = [&](int j) {
            int n = letters(name);
            std::memcpy(combined, name, size_t(n));
            combined[n] = 0;
            const char* rest = nameAt(j) + n;
            size_t r = std::strlen(rest);
            if (r > NAME_TEXT - 2) r = NAME_TEXT - 2;
            std::memcpy(combined + n + 1, rest, r);
            combined[n + 1 + r] = 0;
            return combined;
        };
        if (i + 3 < size && match(name, nameAt(i + 2)) && match(name, nameAt(i + 3)) && *trailer == 0 &&
            *trailerOf(nameAt(i + 2)) == 0 && starred(nameAt(i + 1)) && starred(nameAt(i + 3))) {
            bool def = tree->def >= i && tree->def <= i + 3;
            length += sendNode(combine(i + 3), e[i].entryNode, def, w, depth, path);
            bit_flags |= 14;
            continue;
        }
        if (*trailer == 0 && starred(nameAt(i + 1))) {
            bool def = tree->def == i || tree->def == i + 1;
            length += sendNode(nameAt(i + 1), e[i + 1].entryNode, def, w, depth, path);
            bit_flags |= 2;
            continue;
        }
        int partner = -1;
        for (int j = i + 1; j < size; ++j) {
            if (j - i < 32 && (bit_flags & (1u << (j - i)))) continue;
            if (!match(name, nameAt(j))) break;
            if (letters(name) == 3 && letters(nameAt(j)) == 4) continue;
            const Scpi_TreeNodeStruct* a = e[i].entryNode;
            const Scpi_TreeNodeStruct* b = e[j].entryNode;
            if (a->next_level == b->next_level && a->fcod == b->fcod && std::strcmp(trailerOf(nameAt(j)), trailer) == 0) {
                partner = j;
                break;
            }
        }
        if (partner < 0) {
            length += sendNode(name, e[i].entryNode, i == tree->def, w, depth, path);
            continue;
        }
        bool def = tree->def == i || tree->def == partner;
        length += sendNode(combine(partner), e[i].entryNode, def, w, depth, path);
        if (partner - i < 32) bit_flags |= 1u << (partner - i);
    }
    return length;
}

Qzl_UInt32 sendCommon(const Scpi_TreeStruct* tree, Walk& w) {
    if (tree == nullptr) return 0;
    Qzl_UInt32 length = 0;
    for (int i = 0; i < tree->size; ++i) {
        const char* name = tree->treeEntry[i].entryName;
        if (name[0] == '_') continue;
        char line[NAME_TEXT] = "*";
        std::strncat(line, name, 20);
        std::strcat(line, formMarker(tree->treeEntry[i].entryNode->treenode_info));
        std::strcat(line, "\n");
        length += w.emit(line);
    }
    return length;
}

Qzl_Happening selectionList(const char* text, Scpi_MemoryPool* pool, char*** list) {
    auto* copy = static_cast<char*>(scpi_memAlloc(Qzl_UInt32(std::strlen(text) + 1), pool));
    if (copy == nullptr) return hap_outOfMemory;
    Qzl_UInt32 space = 0;
    auto** names = static_cast<char**>(scpi_memAllocMax(&space, pool));
    Qzl_UInt32 count = 0;
    const char* p = text;
    char* wr = copy;
    while (*p) {
        if ((count + 1) * sizeof(char*) > space) return hap_outOfMemory;
        names[count++] = wr;
        if (*p == ':') *wr++ = *p++;
        while (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_' || *p == '*') *wr++ = *p++;
        *wr++ = 0;
        if (names[count - 1][0] == 0) return hap_systemError;
        if (*p == ',') {
            ++p;
            while (std::isspace(static_cast<unsigned char>(*p))) ++p;
        }
    }
    if ((count + 1) * sizeof(char*) > space) return hap_outOfMemory;
    names[count] = nullptr;
    if (scpi_memReAlloc(names, Qzl_UInt32((count + 1) * sizeof(char*)), pool) == nullptr) return hap_outOfMemory;
    *list = names;
    return hap_OK;
}

Qzl_Happening dump(STREAM* out, void* slot, Scpi_OpInfo* info, bool pruned) {
    if (info == nullptr || info->scpi_handle == nullptr || info->scpi_handle->languageHandle == nullptr)
        return hap_systemError;
    Header root{};
    Scpi_MemoryPool* pool = info->pool;
    char* mark = scpi_memMark(pool);
    const Qzl_Block& sel = static_cast<Se_Parm*>(slot)->block.value;
    char** list = nullptr;
    if (sel.blockPtr && sel.blockPtr[0]) {
        Qzl_Happening h = selectionList(reinterpret_cast<const char*>(sel.blockPtr), pool, &list);
        if (h != hap_OK) {
            scpi_memRelease(mark, pool);
            return h;
        }
    }
    Scpi_LanguageHandle* lh = info->scpi_handle->languageHandle;
    Walk w{lh->language, false, out, list, pruned};
    auto walk = [&]() {
        Qzl_UInt32 n = sendBranches(scpi_xlateTree(lh->language, info->currentScpiTree), w, 0, &root);
        if (pruned && info->ieeeTree) n += sendCommon(scpi_xlateTree(lh->commonLanguage, info->ieeeTree), w);
        return n;
    };
    Qzl_UInt32 length = walk() + 1;
    char head[12];
    head[11] = '\n';
    Qzl_Index16 start = 11;
    if (length >= 1000000000u || scpi_formIntToAscii(length, head, &start) != hap_OK) {
        scpi_memRelease(mark, pool);
        return hap_formatterError;
    }
    int digits = 11 - start;
    head[--start] = char('0' + digits);
    head[--start] = '#';
    out->vectors->putBlock(out, reinterpret_cast<const Qzl_UInt8*>(head + start), Qzl_Int32(12 - start));
    w.writeFlag = true;
    walk();
    scpi_memRelease(mark, pool);
    return hap_OK;
}

}  // namespace

Qzl_Happening scpi_formDptFullPrunedBlock(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo* info,
                                          const Scpi_SuffixElement*) {
    return dump(out, slot, info, true);
}

Qzl_Happening scpi_formDptSelectedBlock(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo* info,
                                        const Scpi_SuffixElement*) {
    return dump(out, slot, info, false);
}

Qzl_Happening scpi_formDptFullBlock(STREAM* out, void* slot, const Scpi_EnumTable* t, Scpi_OpInfo* info,
                                    const Scpi_SuffixElement* s) {
    Se_ParmOpBlock& b = static_cast<Se_Parm*>(slot)->block;
    b.value.count = 7;
    b.value.blockPtr = reinterpret_cast<Qzl_UInt8*>(const_cast<char*>(pruneSpec));
    return scpi_formDptFullPrunedBlock(out, slot, t, info, s);
}

Qzl_Happening scpi_formQzlLrnDefBlock(STREAM* out, void* slot, const Scpi_EnumTable*, Scpi_OpInfo*,
                                      const Scpi_SuffixElement*) {
    const Qzl_Block& b = static_cast<Se_Parm*>(slot)->block.value;
    char head[11];
    Qzl_Index16 start = 11;
    Qzl_UInt32 count = b.count < 0 ? 0 : Qzl_UInt32(b.count);
    if (scpi_formIntToAscii(count, head, &start) != hap_OK || start < 2) return hap_formatterError;
    int digits = 11 - start;
    head[--start] = char('0' + digits);
    head[--start] = '#';
    out->vectors->putBlock(out, reinterpret_cast<const Qzl_UInt8*>(lrn_string), Qzl_Int32(sizeof lrn_string - 1));
    out->vectors->putBlock(out, reinterpret_cast<const Qzl_UInt8*>(head + start), Qzl_Int32(11 - start));
    if (count) out->vectors->putBlock(out, b.blockPtr, Qzl_Int32(count));
    return hap_OK;
}
