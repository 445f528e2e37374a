// Sectioned ini files: the whole file is held in memory while a handle is open and
// written back in one piece when a writing handle closes. Rules in hlvlib.h.
#include "platform/hlvlib/hlvlib.h"

#include "base/codepage.h"
#include "base/num.h"
#include "base/str.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The form under which section and key names are found: folded as iStrCmpNoCase
// folds (Windows-1252, never the locale), up to the first NUL.
std::string foldedName(const char* name) {
    std::string out;
    for (const char* p = name ? name : ""; *p; ++p)
        out += static_cast<char>(cCpAnsiToLower(static_cast<unsigned char>(*p)));
    return out;
}

// One line of a section: a key=value entry, or any other text kept as it was read.
struct IniLine {
    bool isEntry = true;
    std::string key;    // the whole line when !isEntry
    std::string value;
};

struct IniSection {
    std::string name;
    std::vector<IniLine> lines;
    // The first entry line of each folded key: lookups and writes of a section of many
    // entries do not walk its lines.
    std::unordered_map<std::string, size_t> keyIndex;
    // Set by vHlvInifClearSection and by creation: such a section is not written
    // while it holds no line, so a removed profile does not come back as "[name]".
    bool dropIfEmpty = false;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Bounded copy into a caller's buffer; size <= 0 leaves it untouched.
void copyOut(char* buffer, int size, std::string_view text) {
    if (!buffer || size <= 0) return;
    size_t n = text.size();
    if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
    if (n) std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

bool validSectionName(const char* name) {
    if (!name || !*name) return false;
    return std::strpbrk(name, "]\r\n") == nullptr;
}

bool validKey(const char* key) {
    if (!key || !*key || *key == '[') return false;
    return std::strpbrk(key, "=\r\n") == nullptr;
}

// A value never carries a line break into the file.
std::string cleanValue(const char* value) {
    std::string v = value ? value : "";
    for (char& c : v)
        if (c == '\r' || c == '\n') c = ' ';
    return v;
}

// Blanks, an optional sign and at least one digit (32-bit saturation); anything else
// leaves out unchanged.
bool parseInt(const std::string& s, int& out) {
    const char* end = nullptr;
    int32_t v = iNumParseInt(s.c_str(), &end);
    if (!end || end == s.c_str() || !std::isdigit(static_cast<unsigned char>(end[-1]))) return false;
    out = v;
    return true;
}

bool parseDouble(std::string_view s, double& out) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || p == s.data() || !std::isfinite(v)) return false;
    out = v;
    return true;
}

} // namespace

struct Inif {
    std::string path;
    bool forWriting = false;
    bool dirty = false;
    std::vector<std::string> preamble; // lines before the first section, kept as read
    std::vector<IniSection> sections;
    int current = -1;       // index into sections, -1 when none is current
    size_t entryCursor = 0; // next line of the current section for the entry walk

    IniSection* currentSection() {
        return current >= 0 && static_cast<size_t>(current) < sections.size() ? &sections[current] : nullptr;
    }

    // The first section of each folded name: a file of many sections is read without
    // comparing each new name with every section before it.
    std::unordered_map<std::string, int> sectionIndex;

    int find(const char* name) const {
        const auto it = sectionIndex.find(foldedName(name));
        return it == sectionIndex.end() ? -1 : it->second;
    }

    int addSection(std::string name, bool dropIfEmpty) {
        const int i = static_cast<int>(sections.size());
        IniSection s;
        s.name = std::move(name);
        s.dropIfEmpty = dropIfEmpty;
        sections.push_back(std::move(s));
        sectionIndex.emplace(foldedName(sections.back().name.c_str()), i);
        return i;
    }

    void clearSections() {
        sections.clear();
        sectionIndex.clear();
    }

    int findOrCreate(const char* name) {
        int i = find(name);
        if (i >= 0) return i;
        dirty = true;
        return addSection(name, true);
    }

    void select(int index) {
        current = index;
        entryCursor = 0;
    }

    static const IniLine* findEntry(const IniSection& s, const char* key) {
        if (!key) return nullptr;
        const auto it = s.keyIndex.find(foldedName(key));
        return it == s.keyIndex.end() ? nullptr : &s.lines[it->second];
    }

    static void appendEntry(IniSection& s, std::string key, std::string value) {
        s.keyIndex.emplace(foldedName(key.c_str()), s.lines.size());
        s.lines.push_back(IniLine{true, std::move(key), std::move(value)});
    }

    void put(IniSection& s, const char* key, std::string value) {
        const auto it = s.keyIndex.find(foldedName(key));
        if (it != s.keyIndex.end()) {
            s.lines[it->second].value = std::move(value);
        } else {
            appendEntry(s, key, std::move(value));
        }
        dirty = true;
    }

    void parse(std::string_view text);
    std::string render() const;
    bool save() const;
};

// Lines end with CR LF, LF or a lone CR. A name found twice joins the first section
// of that name, so no entry is lost when the file is written back.
void Inif::parse(std::string_view text) {
    IniSection* section = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size()) pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;

        std::string_view body = trimBlanks(line);
        if (body.empty()) continue;
        if (body.front() == '[') {
            body.remove_prefix(1);
            size_t close = body.find(']');
            std::string name(trimBlanks(body.substr(0, close)));
            int i = find(name.c_str());
            if (i < 0) i = addSection(std::move(name), false);
            section = &sections[i];
            continue;
        }
        size_t eq = line.find('=');
        std::string_view key = eq == std::string_view::npos ? std::string_view() : trimBlanks(line.substr(0, eq));
        if (!section) {
            preamble.emplace_back(line);
        } else if (key.empty()) {
            section->lines.push_back(IniLine{false, std::string(line), {}});
        } else {
            appendEntry(*section, std::string(key), std::string(line.substr(eq + 1)));
        }
    }
}

std::string Inif::render() const {
    std::string out;
    for (const std::string& l : preamble) out.append(l).append("\r\n");
    for (const IniSection& s : sections) {
        if (s.lines.empty() && s.dropIfEmpty) continue;
        out.append("[").append(s.name).append("]\r\n");
        for (const IniLine& l : s.lines) {
            out.append(l.key);
            if (l.isEntry) out.append("=").append(l.value);
            out.append("\r\n");
        }
    }
    return out;
}

namespace {

// Whether text can be an ini file: no byte-order mark of UTF-16, and no control
// character but TAB, CR, LF, form feed and the end-of-file mark of old editors (a NUL or
// other control byte is a damaged file, half written or binary).
bool isIniText(std::string_view text) {
    if (text.size() >= 2 && ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
        return false;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 && b != '\t' && b != '\r' && b != '\n' && b != '\f' && b != 0x1A) return false;
    }
    return true;
}

// Only a regular file is an ini file: a device such as /dev/zero never ends, a FIFO
// may never open, a folder holds no text. The descriptor is opened without waiting (a
// FIFO without a writer would block the open) and refused unless it is a regular
// file, with errno EISDIR for a folder and EINVAL for anything else.
int openRegular(const char* path, int flags) {
    int fd = open(path, flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool readWhole(const char* path, std::string& out) {
    const int fd = openRegular(path, O_RDONLY);
    if (fd < 0) return false;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) out.append(buf, static_cast<size_t>(n));
    const int error = n < 0 ? errno : 0;
    close(fd);
    errno = error;
    return n == 0;
}

} // namespace

// The text goes to a temporary file in the target's folder (same file system, so
// rename replaces the target atomically); the target changes only once the whole text
// is on disk. A file that already holds the text is left alone: changes that come back
// to what the file says (a setting stored again with its old value) cost no write.
bool Inif::save() const {
    std::string text = render();
    if (std::string onDisk; readWhole(path.c_str(), onDisk) && onDisk == text) return true;
    std::string tmp = path + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    struct stat st {};
    mode_t mode = stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) ok = false;
        else done += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) unlink(tmp.c_str());
    return ok;
}

namespace {

// The key's line in the current section, null when there is none.
const IniLine* currentEntry(Inif* ini, const char* key) {
    const IniSection* s = ini ? ini->currentSection() : nullptr;
    return s ? Inif::findEntry(*s, key) : nullptr;
}

// A found entry's value, or the default, into the caller's buffer; 1 when found.
int giveEntry(const IniLine* line, const char* def, char* buffer, int size) {
    copyOut(buffer, size, line ? std::string_view(line->value) : std::string_view(def ? def : ""));
    return line ? 1 : 0;
}

// Runs body and turns any exception into fallback: nothing C++ leaves the library.
template <class T, class F>
T guarded(T fallback, F body) {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

template <class F>
void guardedVoid(F body) {
    try {
        body();
    } catch (...) {
    }
}

} // namespace

extern "C" {

Inif* pHlvInifOpen(const char* path, int forWriting) {
    return guarded<Inif*>(nullptr, [&]() -> Inif* {
        if (!path || !*path) return nullptr;
        if (forWriting) {
            // Opening to append creates a missing file and proves an existing one
            // writable without changing a byte of it.
            const int fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT);
            if (fd < 0) return nullptr;
            close(fd);
        }
        std::string text;
        if (!readWhole(path, text)) return nullptr;
        if (!isIniText(text)) {
            errno = EILSEQ;
            return nullptr;
        }
        // A UTF-8 byte-order mark is no part of the first line.
        if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
        auto* ini = new Inif;
        ini->path = path;
        ini->forWriting = forWriting != 0;
        try {
            ini->parse(text);
        } catch (...) {
            delete ini;
            throw;
        }
        return ini;
    });
}

void vHlvInifClose(Inif* ini) {
    if (!ini) return;
    guardedVoid([&] {
        if (ini->forWriting && ini->dirty) ini->save();
    });
    delete ini;
}

int boHlvInifSave(Inif* ini) {
    return guarded(0, [&] {
        if (!ini) return 0;
        if (!ini->forWriting || !ini->dirty) return 1;
        if (!ini->save()) return 0;
        ini->dirty = false;
        return 1;
    });
}

int boHlvInifSetSection(Inif* ini, const char* section) {
    return guarded(0, [&] {
        if (!ini) return 0;
        if (!validSectionName(section)) {
            ini->select(-1);
            return 0;
        }
        int i = ini->forWriting ? ini->findOrCreate(section) : ini->find(section);
        ini->select(i);
        return i >= 0 ? 1 : 0;
    });
}

int boHlvInifGetFirstSection(Inif* ini) {
    if (!ini || ini->sections.empty()) return 0;
    ini->select(0);
    return 1;
}

int boHlvInifGetNextSection(Inif* ini) {
    if (!ini || ini->current < 0 || static_cast<size_t>(ini->current) + 1 >= ini->sections.size()) return 0;
    ini->select(ini->current + 1);
    return 1;
}

void vHlvInifGetSectionName(Inif* ini, char* buffer, int size) {
    const IniSection* s = ini ? ini->currentSection() : nullptr;
    copyOut(buffer, size, s ? std::string_view(s->name) : std::string_view());
}

int boHlvInifGetEntry(Inif* ini, const char* key, const char* def, char* buffer, int size) {
    return giveEntry(currentEntry(ini, key), def, buffer, size);
}

int boHlvInifGetStr(Inif* ini, const char* section, const char* key, const char* def, char* buffer, int size) {
    int i = ini && validSectionName(section) ? ini->find(section) : -1;
    return giveEntry(i >= 0 ? Inif::findEntry(ini->sections[i], key) : nullptr, def, buffer, size);
}

int iHlvInifGetInt(Inif* ini, const char* key, int def) {
    const IniLine* l = currentEntry(ini, key);
    int v = def;
    return l && parseInt(l->value, v) ? v : def;
}

double dHlvInifGetDouble(Inif* ini, const char* key, double def) {
    const IniLine* l = currentEntry(ini, key);
    double v = def;
    return l && parseDouble(l->value, v) ? v : def;
}

int boHlvInifGetFirstEntry(Inif* ini, char* key, int keySize, char* value, int valueSize) {
    if (!ini) return 0;
    ini->entryCursor = 0;
    return boHlvInifGetNextEntry(ini, key, keySize, value, valueSize);
}

int boHlvInifGetNextEntry(Inif* ini, char* key, int keySize, char* value, int valueSize) {
    const IniSection* s = ini ? ini->currentSection() : nullptr;
    if (!s) return 0;
    while (ini->entryCursor < s->lines.size()) {
        const IniLine& l = s->lines[ini->entryCursor++];
        if (!l.isEntry) continue;
        copyOut(key, keySize, l.key);
        copyOut(value, valueSize, l.value);
        return 1;
    }
    return 0;
}

void vHlvInifPutEntry(Inif* ini, const char* key, const char* value) {
    guardedVoid([&] {
        IniSection* s = ini ? ini->currentSection() : nullptr;
        if (s && validKey(key)) ini->put(*s, key, cleanValue(value));
    });
}

void vHlvInifPutInt(Inif* ini, const char* key, int value) {
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, value);
    *r.ptr = '\0';
    vHlvInifPutEntry(ini, key, buf);
}

void vHlvInifPutDouble(Inif* ini, const char* key, double value) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf - 1, value);
    *r.ptr = '\0';
    vHlvInifPutEntry(ini, key, buf);
}

void vHlvInifPutStr(Inif* ini, const char* section, const char* key, const char* value) {
    guardedVoid([&] {
        if (!ini || !validSectionName(section) || !validKey(key)) return;
        int i = ini->findOrCreate(section);
        ini->put(ini->sections[i], key, cleanValue(value));
    });
}

void vHlvInifClearSection(Inif* ini) {
    IniSection* s = ini ? ini->currentSection() : nullptr;
    if (!s) return;
    s->lines.clear();
    s->keyIndex.clear();
    s->dropIfEmpty = true;
    ini->entryCursor = 0;
    ini->dirty = true;
}

void vHlvInifClearAll(Inif* ini) {
    if (!ini) return;
    ini->preamble.clear();
    ini->clearSections();
    ini->select(-1);
    ini->dirty = true;
}

} // extern "C"
