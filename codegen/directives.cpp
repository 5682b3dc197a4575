// Code-generation directives (placeholder until the code generator lands).
#include "app/brapp.h"
#include "codegen/codegen.h"

int CCodeGen::ParseDirective(CArchive& ar, const std::string& key, std::string& error)
{
    std::string rest;
    ar.ReadString(rest);
    return 0;
}
