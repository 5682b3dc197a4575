// The "exportoptions" block: reader (settings files and documents) and
// writer (documents).
#include "document/exportoptions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "app/brapp.h"
#include "platform/strutil.h"

namespace {

// One row per key of the block: the key, member pointers to the option's on/off flag and its path,
// and whether the path is a directory that must end in "/". A row's index in kExportKeys is also
// its index in ExportKeysNamed::path and, for the first five rows, in m_pathFromDocument.
struct ExportKey {
    const char* key;
    int CExportOptions::*flag;
    std::string CExportOptions::*path;
    bool isDirectory;
};

// In the order the block is written.
constexpr ExportKey kExportKeys[] = {
    {"brnddir", &CExportOptions::m_documentOn, &CExportOptions::m_documentPath, true},
    {"shadersourcedir", &CExportOptions::m_shaderSourceOn, &CExportOptions::m_shaderSourcePath, true},
    {"compiledshaderdir", &CExportOptions::m_compiledShaderOn, &CExportOptions::m_compiledShaderPath, true},
    {"shaderinterfacedir", &CExportOptions::m_shaderInterfaceOn, &CExportOptions::m_shaderInterfacePath, true},
    {"renderinterfacedir", &CExportOptions::m_renderInterfaceOn, &CExportOptions::m_renderInterfacePath, true},
    {"postsavescript", &CExportOptions::m_postSaveScriptOn, &CExportOptions::m_postSaveScript, false},
};

// Blanks, tabs and line-end characters.
bool IsValueSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A key's value: a decimal flag, blanks, then the path to the end of the
// line. FALSE when no integer leads the value; path is empty when nothing
// follows the flag.
bool ParseValue(const std::string& value, int& flag, std::string& path)
{
    // strtol skips leading blanks itself, so " 1 out" still yields flag 1. When no digits lead the
    // value, flag and path are left untouched.
    const char* start = value.c_str();
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(start, &end, 10);
    if (end == start)
        return false;
    // Out-of-range flags clamp by sign: "99999999999 dir" gives INT_MAX, whether long itself
    // overflowed (ERANGE) or only int did.
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN)
        v = v < 0 ? INT_MIN : INT_MAX;
    flag = static_cast<int>(v);
    std::size_t pos = static_cast<std::size_t>(end - start);
    while (pos < value.size() && IsValueSpace(value[pos]))
        ++pos;
    // The path stops at a line feed if the value holds one; trailing blanks stay here and are
    // removed by the caller's TrimValue.
    std::size_t stop = value.find('\n', pos);
    path = value.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos);
    return true;
}

std::string TrimValue(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && IsValueSpace(s[b]))
        ++b;
    while (e > b && IsValueSpace(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

// Reads a key token, then the rest of its line, until a "}" token. A failed token read ends the
// block early with no message. A key's flag is overwritten whenever its value starts with an
// integer, its path only when the value names one.
void CBrApp::ReadExportOptions(CArchive& ar, CExportOptions* opts, ExportKeysNamed* named)
{
    std::string token;
    // The opening brace; taken as it stands.
    if (!ReadToken(ar, token))
        return;
    if (!ReadToken(ar, token))
        return;
    while (token != "}") {
        std::string rest;
        // Saved before the rest is read, so an unknown key is reported against its own line.
        const std::size_t keyLine = ar.GetPosition();
        ar.ReadString(rest);
        const ExportKey* entry = nullptr;
        for (const ExportKey& k : kExportKeys)
            if (token == k.key)
                entry = &k;
        if (!entry) {
            // The message names the key's own line; the rest of that line
            // stays consumed.
            std::string msg = "unknown export option: " + token;
            const std::size_t after = ar.GetPosition();
            ar.SetPosition(keyLine);
            ParseError(ar, "%s", msg.c_str());
            ar.SetPosition(after);
            return;
        }
        int flag = 0;
        std::string newPath;
        if (ParseValue(rest, flag, newPath)) {
            opts->*entry->flag = flag;
            if (!newPath.empty()) {
                opts->*entry->path = newPath;
                // entry - kExportKeys is the row index, so named->path follows the block's key
                // order.
                if (named)
                    named->path[entry - kExportKeys] = true;
            }
        }
        // Normalises the stored path even when the value failed to parse. Example:
        // "shadersourcedir 1  out  " stores "out", then a trailing "/" gives "out/"; an empty
        // directory path becomes "/".
        std::string& path = opts->*entry->path;
        path = ToSlashes(TrimValue(path));
        if (entry->isDirectory && (path.empty() || path.back() != '/'))
            path += '/';
        if (!ReadToken(ar, token))
            return;
    }
}

// Only entries flagged in named change; the others keep their value. Rows 0-4 are the directories,
// compared by GetPathDir: a document naming "./" when the defaults are "./" clears the entry, and
// a different folder sets it. Row 5 is the script, which counts as the document's only when
// non-empty.
void MarkNamedByDocument(CExportOptions& opts, const ExportKeysNamed& named, const CExportOptions& defaults)
{
    for (std::size_t i = 0; i < 5; ++i) {
        if (!named.path[i])
            continue;
        const ExportKey& k = kExportKeys[i];
        opts.m_pathFromDocument[i] = CBrApp::GetPathDir(opts.*k.path) != CBrApp::GetPathDir(defaults.*k.path);
    }
    if (named.path[5])
        opts.m_postSaveScriptFromDocument = !opts.m_postSaveScript.empty();
}

void WriteExportOptionsBlock(CArchive& ar, const CExportOptions& opts)
{
    // The block is built in full and written with one WriteString call.
    std::string out = "exportoptions\r\n{\r\n";
    for (const ExportKey& k : kExportKeys) {
        const std::string& path = opts.*k.path;
        out += "    ";
        out += k.key;
        out += ' ';
        // Each key line reads "    key flag path", e.g. "    brnddir 1 ./out/"; an empty script
        // leaves a blank after the flag.
        out += std::to_string(opts.*k.flag);
        out += ' ';
        out += k.isDirectory ? CBrApp::GetPathDir(path) : path;
        out += '\n';
    }
    out += "}\r\n\r\n";
    ar.WriteString(out);
}
