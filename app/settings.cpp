// Settings files "brnd.def": the reader, the tables it fills and the typed
// lookups through which every subsystem reads plain keys.
#include "app/brapp.h"

#include <fcntl.h>
#include <locale.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "forms/core/formreader.h"
#include "platform/env.h"
#include "platform/paths.h"
#include "platform/strutil.h"

namespace {

const char kGenericPrefix[] = "generic:";

// The C locale, for number conversions that must not follow the user's.
locale_t CLocale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

// The next run of non-blank characters from pos on ("%s"); empty when none.
std::string NextWord(const std::string& s, std::size_t& pos)
{
    while (pos < s.size() && IsTrimSpace(s[pos]))
        ++pos;
    std::size_t start = pos;
    while (pos < s.size() && !IsTrimSpace(s[pos]))
        ++pos;
    return s.substr(start, pos - start);
}

// One "%g" conversion from p on; p moves past it on success.
bool ScanFloat(const char*& p, float& out)
{
    char* end = nullptr;
    float v = strtof_l(p, &end, CLocale());
    if (end == p)
        return false;
    out = v;
    p = end;
    return true;
}

// `count` (at most 3) "%g" conversions of a setting's value into out, which
// is left alone unless all of them are there.
bool ScanFloats(const std::string& value, float* out, int count)
{
    const char* p = value.c_str();
    float v[3];
    for (int i = 0; i < count; ++i)
        if (!ScanFloat(p, v[i]))
            return false;
    std::copy(v, v + count, out);
    return true;
}

} // namespace

// The lines of a "datatype.add" clause, into the data-type table.
static void ReadDataTypeClause(CBrApp& app, CArchive& ar)
{
    std::string name, head, tail;
    std::string line;
    // The clause starts with the rest of the keyword's line.
    while (ar.ReadString(line)) {
        if (!line.empty() && line[0] == '}')
            break;
        std::size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        line = Trim(line);
        if (line.empty())
            continue;
        std::size_t pos = 0;
        std::string key = NextWord(line, pos);
        while (pos < line.size() && IsTrimSpace(line[pos]))
            ++pos;
        if (pos >= line.size())
            continue; // one word only ("{" among them)
        std::string value = line.substr(pos);
        CBrApp::Unquote(value);
        if (key == "name") {
            name = value;
        } else if (key == "declarehead") {
            head = value;
        } else if (key == "declaretail") {
            tail = value;
        } else {
            app.ParseError(ar, "%s", ("invalid keyword in datatype.add clause: " + key).c_str());
            break;
        }
    }
    app.m_dataTypes[name] = std::make_pair(head, tail);
}

void CBrApp::LoadSettings()
{
    m_settingsFilesRead.clear();
    std::vector<std::string> files;
    files.push_back(ResolvePath("brnd.def", m_libPath));
    if (auto home = ProcessEnv().Get("HOME"); home && !home->empty())
        files.push_back(ToSlashes(*home) + "/brnd.def");
    files.push_back("./brnd.def");

    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i];
        // One file reached twice (the current directory is the library
        // directory or the home directory) is read once.
        std::string key = path;
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            key = real;
            std::free(real);
        }
        if (!m_settingsFilesRead.insert(key).second)
            continue;
        if (i == 0) {
            ParseSettingsFile(path);
            continue;
        }
        // The folder the program was started in may be anyone's (a
        // downloaded project, a shared folder): its settings, like the
        // home folder's, are read only when they are the user's own.
        CArchive ar;
        if (ReadOwnSettingsFile(path, ar))
            ParseSettings(ar, false);
    }
}

bool CBrApp::ReadOwnSettingsFile(const std::string& path, CArchive& ar)
{
    // Looked at and read through one descriptor, so that what was looked
    // at is what is read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    const char* why = nullptr;
    bool readable = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (readable && st.st_uid != ::geteuid())
        why = "owned by another user";
    else if (readable && (st.st_mode & S_IWOTH))
        why = "writable by everyone";
    std::string bytes;
    readable = readable && !why && ReadWholeFd(fd, bytes);
    ::close(fd);
    if (why)
        LogLine("WARNING: settings file %s skipped: %s", FullPath(path, true).c_str(), why);
    if (!readable)
        return false;
    ar.OpenText(bytes, FullPath(path, true));
    return true;
}

void CBrApp::ParseSettingsFile(const std::string& path)
{
    CArchive ar;
    if (!ar.OpenRead(path))
        return;
    ParseSettings(ar, true);
}

void CBrApp::ParseSettings(CArchive& ar, bool fromLibrary)
{

    bool firstToolButton = true;
    std::string keyword;
    std::string rest;
    while (ReadToken(ar, keyword)) {
        if (keyword == "roe") {
            // Without a Render Options window the block is read and dropped.
            if (m_readFormHook)
                m_readFormHook(ar);
            else
                formreader::ReadFormBlock(ar);
        } else if (keyword == "taz") {
            ar.ReadString(rest);
            std::string line;
            while (ar.ReadString(line)) {
                if (!line.empty() && line[0] == '}')
                    break;
            }
        } else if (keyword == "toolbutton") {
            ar.ReadString(rest);
            if (firstToolButton) {
                m_toolButtons.clear();
                firstToolButton = false;
            }
            std::string name = ToolButtonName(rest);
            if (!name.empty())
                m_toolButtons.push_back(name);
        } else if (keyword == "wordtranslate.clear") {
            m_wordTranslations.clear();
        } else if (keyword == "exportoptions") {
            // A post-save script of a settings file other than the
            // library's asks before it runs, as a document's does.
            ExportKeysNamed named;
            ReadExportOptions(ar, &m_exportOptions, &named);
            if (named.path[5])
                m_exportOptions.m_postSaveScriptFromDocument = !fromLibrary && !m_exportOptions.m_postSaveScript.empty();
        } else if (keyword == "wordtranslate.add") {
            ar.ReadString(rest);
            std::size_t pos = 0;
            std::string word = NextWord(rest, pos);
            m_wordTranslations[word] = NextWord(rest, pos);
        } else if (keyword == "menudir.add") {
            ar.ReadString(rest);
            m_menuDirs.push_back(Trim(rest));
        } else if (StartsWith(keyword, "codegen.")) {
            std::string error;
            if (m_codeGen.ParseDirective(ar, keyword.substr(8), error) != 0) {
                ParseError(ar, "%s", error.c_str());
                return;
            }
        } else if (StartsWith(keyword, "codeformat.")) {
            ar.ReadString(rest);
        } else if (keyword == "datatype.clearall") {
            ResetDataTypes();
        } else if (keyword == "datatype.add") {
            ReadDataTypeClause(*this, ar);
        } else if (keyword == "ext.shaderiface") {
            ar.ReadString(rest);
            std::size_t pos = 0;
            std::string type = NextWord(rest, pos);
            std::string ext = NextWord(rest, pos);
            if (ext.empty()) {
                ParseError(ar, "%s", ("invalid shaderiface extension spec: " + rest).c_str());
                return;
            }
            m_shaderIfaceExts[type] = ext;
        } else if (!keyword.empty()) {
            ar.ReadString(rest);
            m_settings[keyword] = Trim(rest);
        }
    }
}

void CBrApp::ResetDataTypes()
{
    m_dataTypes.clear();
    m_dataTypes["rgb"] = {"color ", ";"};
    m_dataTypes["xyz"] = {"point ", ";"};
    m_dataTypes["float"] = {"float ", ";"};
    m_dataTypes["string"] = {"string ", ";"};
}

bool CBrApp::GetSettingRaw(const std::string& key, std::string& out) const
{
    auto it = m_settings.find(key);
    if (it == m_settings.end())
        return false;
    out = it->second;
    return true;
}

std::string CBrApp::ToolButtonName(const std::string& entry)
{
    std::size_t pos = 0;
    while (pos < entry.size() && IsTrimSpace(entry[pos]))
        ++pos;
    if (pos < entry.size() && (entry[pos] == '+' || entry[pos] == '-'))
        ++pos;
    std::size_t digits = pos;
    while (pos < entry.size() && entry[pos] >= '0' && entry[pos] <= '9')
        ++pos;
    if (pos == digits || pos >= entry.size() || entry[pos] != '=')
        return std::string();
    ++pos;
    return NextWord(entry, pos);
}

bool CBrApp::GetSetting(const std::string& key, std::string& out) const
{
    auto it = m_settings.find(key);
    if (it == m_settings.end())
        return false;
    // The first word by the token rules: quotes, escapes, "#" and blanks.
    CArchive ar;
    ar.OpenText(it->second);
    std::string word;
    ReadToken(ar, word);
    out = word;
    return true;
}

bool CBrApp::GetSettingFloat3(const std::string& key, float out[3]) const
{
    auto it = m_settings.find(key);
    return it != m_settings.end() && ScanFloats(it->second, out, 3);
}

bool CBrApp::GetSettingFloat(const std::string& key, float& out) const
{
    auto it = m_settings.find(key);
    return it != m_settings.end() && ScanFloats(it->second, &out, 1);
}

bool CBrApp::GetSettingInt(const std::string& key, int& out) const
{
    auto it = m_settings.find(key);
    if (it == m_settings.end())
        return false;
    const char* p = it->second.c_str();
    while (*p && IsTrimSpace(*p))
        ++p;
    // Decimal digits only, with an optional sign.
    const char* digits = p;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (*digits < '0' || *digits > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(p, &end, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

std::string CBrApp::TranslateWord(const std::string& word) const
{
    auto it = m_wordTranslations.find(word);
    return it == m_wordTranslations.end() ? word : it->second;
}

std::string CBrApp::TranslateTypeName(const std::string& typeName) const
{
    if (StartsWith(typeName, kGenericPrefix))
        return typeName.substr(sizeof kGenericPrefix - 1);
    return TranslateWord(typeName);
}

std::pair<std::string, std::string> CBrApp::LookupDataType(const std::string& typeName) const
{
    std::string name = typeName;
    if (StartsWith(name, kGenericPrefix))
        name.erase(0, sizeof kGenericPrefix - 1);
    auto it = m_dataTypes.find(name);
    if (it == m_dataTypes.end())
        return {std::string(), std::string()};
    return it->second;
}
