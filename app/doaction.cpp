// The action dispatcher's answer to an action no one knows.
#include "app/brapp.h"

bool CBrApp::DoAction(const std::string& target, const std::string& message, const std::string& argument)
{
    LogLine("%s", ("unknown action: " + target + " " + message + " " + argument).c_str());
    return false;
}
