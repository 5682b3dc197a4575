#pragma once
// CCodeGen: named blocks of generated lines, merged, indented and expanded.
// (Placeholder until the code generator lands.)
#include <string>

class CArchive;

class CCodeGen {
public:
    virtual ~CCodeGen() = default;
    // Applies one "codegen." directive (key without the prefix) read from ar;
    // 0 when applied, -1 with the message in error.
    int ParseDirective(CArchive& ar, const std::string& key, std::string& error);
};
