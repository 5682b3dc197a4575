// The SGI image reader on any bytes, read from memory. Images whose header
// asks for more than 4096 x 4096 pixels are passed over: their buffer alone
// would exceed the fuzzer's memory limit, which is no fault of the reader.
#include <cstdint>

#include "desk/sgiimage.h"
#include "fuzz/fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = false;
    if (!ready) {
        brfuzz::ResetApp();
        ready = true;
    }
    if (size >= 10) {
        const int xsize = static_cast<int16_t>((data[6] << 8) | data[7]);
        const int ysize = static_cast<int16_t>((data[8] << 8) | data[9]);
        if (xsize > 4096 || ysize > 4096)
            return 0;
    }
    CSgiImage img("fuzz", data, size);
    const bool failed = !img.GetError().empty();
    if (failed && (img.m_pixels || img.m_width || img.m_height))
        brfuzz::Fail("a failed image keeps pixels or a size");
    if (!failed && img.m_width > 0 && img.m_height > 0 && !img.HasPixels())
        brfuzz::Fail("a loaded image with a size has no pixels");
    if (img.HasPixels()) {
        // Touch every byte, so a short buffer shows under the sanitizer.
        unsigned sum = 0;
        const size_t n = static_cast<size_t>(img.m_width) * img.m_height * 4;
        for (size_t i = 0; i < n; ++i)
            sum += img.m_pixels[i];
        img.Composite(0.25f, 2.0f, -1.0f);
        (void)sum;
    }
    return 0;
}
