#pragma once
// Shared set-up of the fuzz targets: a private scratch folder, theApp put
// back to a known state before each input, and message boxes that never
// block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace brfuzz {

// A folder of this process's own, made on first use and removed at exit.
const std::string& ScratchDir();

// theApp as after start-up with the inherited environment; its library
// folder is an empty folder in the scratch area, its work directory another;
// no pending alert; log text and message boxes go nowhere.
void ResetApp();

// The input as text.
inline std::string Text(const uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// File-form directives read the file they name: a device, process or pipe
// file would be read forever or block, which is the user's own choice in a
// settings file and no fault of the reader. Inputs that name such places
// are passed over.
bool NamesSpecialFiles(const std::string& text);

// A broken invariant: report it the way libFuzzer records a crash.
[[noreturn]] void Fail(const char* what, const std::string& detail = std::string());

} // namespace brfuzz
