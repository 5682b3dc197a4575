// Export options blocks (placeholder until the reader lands).
#include "app/brapp.h"

void CBrApp::ReadExportOptions(CArchive& ar, CExportOptions* opts)
{
    std::string tok;
    while (ReadToken(ar, tok) && tok != "}") {
    }
}
