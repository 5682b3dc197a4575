#pragma once
// CCodeGen: named blocks of generated lines, merged, indented and expanded.
// (Placeholder until the code generator lands.)
#include <string>

class CCodeGen {
public:
    virtual ~CCodeGen() = default;
};
