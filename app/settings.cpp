// Settings files (stub until the settings reader lands).
#include "app/brapp.h"

void CBrApp::LoadSettings() {}
void CBrApp::ParseSettingsFile(const std::string&) {}
void CBrApp::ResetDataTypes() { m_dataTypes.clear(); }
bool CBrApp::GetSettingRaw(const std::string&, std::string&) const { return false; }
bool CBrApp::GetSetting(const std::string&, std::string&) const { return false; }
bool CBrApp::GetSettingFloat3(const std::string&, float[3]) const { return false; }
bool CBrApp::GetSettingFloat(const std::string&, float&) const { return false; }
bool CBrApp::GetSettingInt(const std::string&, int&) const { return false; }
std::string CBrApp::TranslateWord(const std::string& w) const { return w; }
std::string CBrApp::TranslateTypeName(const std::string& w) const { return w; }
std::pair<std::string, std::string> CBrApp::LookupDataType(const std::string&) const { return {}; }
